/*
 * Turns engine callbacks into an ordered text trace: the overrides append their tag and the
 * callback's name to a Journal that several recorders can share, so one string comparison checks
 * the order across components. The Journal is held by reference and has to outlive its recorders.
 */
#pragma once
// A component that writes every callback it receives into a shared journal.
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace testing_support {

struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    std::string Joined() const {
        std::string out;
        for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
        return out;
    }
    void Clear() { lines.clear(); }
};

class Recorder : public engine::Component {
  public:
    Recorder(Journal& j, std::string tag_) : journal(j), tag(std::move(tag_)) {}
    void OnCreate() override { journal.Add(tag + ".create"); }
    void OnEnable() override { journal.Add(tag + ".enable"); }
    void Start() override { journal.Add(tag + ".start"); }
    void Update() override {
        if (logUpdates) journal.Add(tag + ".update");
    }
    void FixedUpdate() override {
        if (logUpdates) journal.Add(tag + ".fixed");
    }
    void OnDisable() override { journal.Add(tag + ".disable"); }
    void OnDestroy() override { journal.Add(tag + ".destroy"); }
    // Switches off only the repeating update lines; the lifecycle callbacks are still recorded.
    bool logUpdates = true;

  private:
    Journal& journal;
    std::string tag;
};

}  // namespace testing_support
