// The simulator's input script: any text either gives actions or one located error, and the
// pointer plays every action it gives (on an empty scene) without tripping over its times,
// coordinates or names.
#include <limits>

#include "engine/core/core.h"
#include "engine/systems/systems.h"
#include "fuzz_support.h"
#include "sim_events.h"
#include "sim_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<sim::Action> actions;
    std::string error;
    if (!sim::ParseScript(std::string(fuzz::AsText(data, size)), "fuzz.txt", actions, error)) {
        fuzz::Check(error.rfind("fuzz.txt:", 0) == 0, "a script error names the file and line");
        return 0;
    }
    static engine::Engine* e = [] {
        auto* made = new engine::Engine();
        engine::AddSystems(*made);
        return made;
    }();
    sim::EventLog log(nullptr, "");
    sim::Pointer pointer(*e, log, 60);
    for (sim::Action& a : actions) {
        fuzz::Check(a.time >= 0, "script times are not negative");
        pointer.Queue(std::move(a));
    }
    // The first frames one by one, then far apart, so that late actions come too.
    uint64_t frame = 0;
    for (size_t i = 0; i < 2 * actions.size() + 4; ++i) {
        (void)pointer.FreeFor("bot", static_cast<double>(frame) / 60);
        pointer.BeforeFrame(frame);
        frame = i < 120 ? frame + 1 : frame + std::numeric_limits<uint64_t>::max() / 1024;
    }
    e->Frame(0);
    return 0;
}
