#pragma once
// Scenes for the extra-vehicle scenarios: the car scenes' engine, level and audio director, plus
// a record of the director's vehicle events with the game time they came at, straight movers
// and level crossings built in code, and the real vehicle templates.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../traffic_cars/traffic_fixture.h"
#include "Game/ExtraVehicles/ControlExtraVehicleSpawn.h"
#include "Game/ExtraVehicles/StraightMovingVehicles.h"
#include "Game/ExtraVehicles/TrainSystem.h"
#include "Game/ExtraVehicles/Tram.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/scene/scene.h"

namespace vehicles_test {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using Range = ViruVeveva::Helper::Range;
using Veloran::ControlExtraVehicleSpawn;
using Veloran::VehicleUtilites::StraightMovingVehicles;
using Veloran::VehicleUtilites::TrainSystem;
using Veloran::VehicleUtilites::Tram;

/// A straight mover from (-5, 0) to (5, 0) in its parent's space, with a body child.
inline StraightMovingVehicles& AddMover(engine::Engine& e, GameObject* parent, std::string name,
                                        float complete, Range delay) {
    GameObject* o = e.CreateObject(std::move(name), parent);
    GameObject* body = e.CreateObject("Body", o);
    auto* m = o->AddComponent<StraightMovingVehicles>();
    m->Vehicle = engine::ObjectRef(body);
    m->StartPos = {-5, 0};
    m->EndPos = {5, 0};
    m->CompleteInSeconds = complete;
    m->TimeDelayRange = delay;
    return *m;
}

/// Builds a straight mover, as a scheduler's copy source.
class MoverTemplate final : public engine::Template {
  public:
    GameObject* Build(engine::Engine& e, GameObject* parent) const override {
        return &AddMover(e, parent, "MoverCopy", 1, {1, 1}).Object();
    }
    const std::string& Name() const override { return name; }

  private:
    std::string name = "MoverCopy";
};

class VehicleScene : public traffic_test::TrafficScene {
  protected:
    struct Heard {
        std::string name;
        double time;
    };

    void SetUp() override {
        TrafficScene::SetUp();
        EnterLevel(3);
        TrainSystem::Speed = 5;
        ViruVeveva::GameEvents::SetListener([this](const ViruVeveva::GameEvent& ev) {
            if (ev.kind == "sound") heard.push_back({std::string(ev.name), e.Time().time});
        });
    }
    void TearDown() override {
        ViruVeveva::GameEvents::SetListener({});
        TrafficScene::TearDown();
    }

    size_t HeardCount(const std::string& name) const {
        size_t n = 0;
        for (const Heard& h : heard) n += h.name == name;
        return n;
    }
    std::vector<double> HeardAt(const std::string& name) const {
        std::vector<double> out;
        for (const Heard& h : heard)
            if (h.name == name) out.push_back(h.time);
        return out;
    }
    double Now() const { return e.Time().time; }

    /// A copy of a real template from the content folder.
    GameObject* FromContent(const std::string& path, Vec3 position, float rotation) {
        engine::scene::RegisterBuiltinComponents();
        if (!content) content = std::make_shared<engine::scene::Content>(VELORAN_CONTENT_DIR);
        engine::scene::ProblemList problems;
        auto tpl = content->LoadTemplate(path, &problems);
        EXPECT_TRUE(tpl) << path;
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0].ToString());
        if (!tpl) return nullptr;
        templates.push_back(tpl);
        return e.Instantiate(*tpl, position, rotation);
    }

    std::vector<Heard> heard;
    std::shared_ptr<engine::scene::Content> content;
    std::vector<std::shared_ptr<const engine::Template>> templates;
};

}  // namespace vehicles_test
