// The city levels of the build: each loads cleanly from the real content, carries what a level
// needs (one level controller with its data, scoring lanes with end areas at both ends, lights)
// and, once its goal screen is started, spawns cars and plays without error lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "Game/Level/RandomiseCarType.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/TrafficLight.h"
#include "Process/ProcessState.h"
#include "UI/GoalScreen.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "boot.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"

namespace {

namespace fs = std::filesystem;

/// The first level scene: build index 2 is the tutorial, every later one a city.
constexpr int FirstLevelScene = 3;

class Levels : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        dataDir =
            fs::temp_directory_path() /
            ("veloran-levels-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(GetParam()));
        fs::create_directories(dataDir);
        engine::platform::SetDataFolder(dataDir.string());
        veloran_boot::BootOptions o;
        o.contentRoot = VELORAN_CONTENT_DIR;
        o.display = veloran_boot::Display::None;
        o.audioDevice = false;
        // The music and ambiance slots outlive a scene on purpose; each test boots a new game.
        Veloran::ProcessState::Reset();
        game = veloran_boot::Boot(o);
        ASSERT_TRUE(game);
    }
    void TearDown() override {
        game.reset();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    engine::Engine& E() { return *game->engine; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) E().Frame(1.0f / 60.0f);
    }
    /// Error lines, without the missing save files of a fresh data folder.
    static std::vector<std::string> Errors(const engine::LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& l : log.Lines())
            if (l.level == engine::LogLevel::Error) out.push_back(l.text);
        return out;
    }

    fs::path dataDir;
    std::unique_ptr<veloran_boot::Game> game;
};

/// One level end area ("RoadEnd") near a point.
bool RoadEndNear(engine::Engine& e, engine::Vec2 p) {
    for (engine::physics::BoxCollider2D* box : e.FindAll<engine::physics::BoxCollider2D>())
        if (box->Object().CompareTag("RoadEnd") &&
            engine::Vec2::Distance(box->Object().Position().XY(), p) < 3.0f)
            return true;
    return false;
}

TEST_P(Levels, LoadsWithWhatALevelNeeds) {
    const int scene = GetParam();
    ASSERT_LT(scene, E().SceneCount());
    engine::LogCapture log;
    E().LoadSceneNow(scene);
    Frames(2);
    EXPECT_EQ(Errors(log), std::vector<std::string>{}) << E().ActiveScenePath();

    std::vector<Veloran::GameManager*> managers = E().FindAll<Veloran::GameManager>();
    ASSERT_EQ(managers.size(), 1u);
    const Veloran::LevelData* data = managers[0]->CurrentLevelData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Location,
              "City_" + std::string(scene - 2 < 10 ? "0" : "") + std::to_string(scene - 2));
    EXPECT_GT(data->CarNeeded, 0);

    // The goal screen holds the actors off until the player starts: look at every lane.
    int counting = 0;
    for (Veloran::Path* p : E().FindAll<Veloran::Path>(true)) {
        if (!p->CountPoint) continue;
        ++counting;
        engine::spline::Spline* s = p->Object().GetComponent<engine::spline::Spline>();
        ASSERT_NE(s, nullptr) << p->Object().Name();
        EXPECT_TRUE(RoadEndNear(E(), s->GetPosition(0).XY())) << p->Object().Name() << " start";
        EXPECT_TRUE(RoadEndNear(E(), s->GetPosition(1).XY())) << p->Object().Name() << " end";
        EXPECT_GE(
            p->Object().GetComponentsInChildren<engine::physics::CircleCollider2D>(true).size(), 1u)
            << p->Object().Name() << " has no fullness probe";
    }
    EXPECT_GE(counting, 1);
    EXPECT_GE(E().FindAll<Veloran::TrafficLight>(true).size(), 1u);
}

// A light that answers to double taps only carries its "2x" mark, upright whatever way the light
// faces, in both colour modes; the other lights carry none.
TEST_P(Levels, DoubleTapLightsAreMarked) {
    E().LoadSceneNow(GetParam());
    Frames(2);
    std::vector<Veloran::GoalScreen*> goals = E().FindAll<Veloran::GoalScreen>();
    ASSERT_EQ(goals.size(), 1u);
    goals[0]->StartGame();
    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    for (bool colourBlind : {false, true}) {
        SCOPED_TRACE(colourBlind ? "colour-blind mode" : "normal colours");
        gm->SetColorBlindMode(colourBlind);
        gm->ColorBlindModeChanged();
        Frames(2);
        for (Veloran::TrafficLight* light : E().FindAll<Veloran::TrafficLight>()) {
            engine::GameObject* badge = light->DoubleTapBadge.Get();
            ASSERT_NE(badge, nullptr) << light->Object().Name();
            EXPECT_EQ(badge->ActiveInHierarchy(), light->OnlyDoubleTapMode())
                << light->Object().Name();
            if (light->OnlyDoubleTapMode()) {
                EXPECT_NEAR(engine::Mathf::DeltaAngle(badge->Rotation(), 0), 0, 0.01f)
                    << light->Object().Name() << " turned " << light->Object().Rotation();
                const auto* sprite = badge->GetComponent<engine::render::SpriteRenderer>();
                ASSERT_NE(sprite, nullptr);
                EXPECT_FALSE(sprite->sprite->placeholder);
                EXPECT_EQ(sprite->color.a, 1.0f);
            }
        }
    }
}

// On an upright phone or tablet the city turns a quarter: every light shows on screen, its mark
// upright, and a tap where a person sees it (a little off its centre, held a moment) turns it,
// so no light lies off screen or under the HUD.
TEST_P(Levels, UprightScreensShowAndTakeEveryLight) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{390, 844}, Size{720, 1280}, Size{768, 1024}}) {
        SCOPED_TRACE(fmt::format("{}x{}", size.w, size.h));
        engine::render::Screen::SetSize(size.w, size.h);
        E().LoadSceneNow(GetParam());
        Frames(2);
        std::vector<Veloran::GoalScreen*> goals = E().FindAll<Veloran::GoalScreen>();
        ASSERT_EQ(goals.size(), 1u);
        goals[0]->StartGame();
        Frames(40);
        engine::render::Camera* cam = engine::render::Camera::Main();
        ASSERT_NE(cam, nullptr);
        EXPECT_NEAR(engine::Mathf::DeltaAngle(cam->Turn(), 90), 0, 0.01f);
        // The HUD's bar along the top: lights must show below it.
        float below = static_cast<float>(size.h);
        for (engine::ui::RectTransform* rt : E().FindAll<engine::ui::RectTransform>())
            if (engine::ui::UIRect r; rt->Object().Name() == "TopBar" && rt->ScreenRect(r))
                below = std::min(below, r.min.y);
        EXPECT_LT(below, size.h);
        const std::vector<Veloran::TrafficLight*> lights = E().FindAll<Veloran::TrafficLight>();
        ASSERT_FALSE(lights.empty());
        for (Veloran::TrafficLight* light : lights) {
            const std::string name = light->Object().Name();
            const engine::Vec2 at = cam->WorldToScreen(light->Object().Position().XY());
            EXPECT_TRUE(at.x > 0 && at.x < size.w && at.y > 0 && at.y < below)
                << name << " at " << at.x << ", " << at.y << " (the HUD from " << below << ")";
            if (light->OnlyDoubleTapMode()) {
                const engine::GameObject* badge = light->DoubleTapBadge.Get();
                ASSERT_NE(badge, nullptr);
                EXPECT_NEAR(engine::Mathf::DeltaAngle(badge->Rotation(), cam->Turn()), 0, 0.01f)
                    << name;
                continue;
            }
            const Veloran::TrafficLight::State before = light->CurrentState();
            const engine::Vec2 tap = at + engine::Vec2{3, -2};
            E().Input().QueuePointerDown(tap);
            Frames(6);
            E().Input().QueuePointerUp(tap);
            Frames(2);
            EXPECT_NE(light->CurrentState(), before) << name << " did not take the tap";
            Frames(60);
        }
    }
    engine::render::Screen::SetSize(1280, 720);
}

TEST_P(Levels, StartedLevelSpawnsCarsWithoutErrors) {
    engine::LogCapture log;
    E().LoadSceneNow(GetParam());
    Frames(2);
    std::vector<Veloran::GoalScreen*> goals = E().FindAll<Veloran::GoalScreen>();
    ASSERT_EQ(goals.size(), 1u);
    int spawned = 0;
    ViruVeveva::GameEvents::SetListener([&](const ViruVeveva::GameEvent& ev) {
        if (ev.kind == "car" && ev.name == "spawn") ++spawned;
    });
    goals[0]->StartGame();
    Frames(20 * 60);
    ViruVeveva::GameEvents::SetListener(nullptr);
    EXPECT_GE(spawned, 4);
    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_TRUE(gm->LevelActive());
    EXPECT_EQ(Errors(log), std::vector<std::string>{});
}

/// Remembers the frame of a car's last contact with another body.
class ContactProbe : public engine::Behaviour {
  public:
    void OnContactEnter(const engine::physics::Contact2D& c) override {
        lastContact = frame;
        lastOther = c.otherCollider ? c.otherCollider->Object().Name() : "?";
        lastOtherLength = 0;
        if (c.otherCollider)
            if (auto* other = c.otherCollider->Object().GetComponent<Veloran::Cars>())
                if (other->BodyCollider()) lastOtherLength = other->BodyCollider()->Size().x;
    }
    static inline int64_t frame = 0;
    int64_t lastContact = -1;
    std::string lastOther;
    float lastOtherLength = 0;  // of the car it last touched (0: not a car)
};

// Whether a train, tram or plane (a kinematic body, which no wreck holds back) touches the
// car: while it does, it carries the wreck along.
bool Carried(const engine::GameObject& car, float length) {
    for (engine::physics::Collider2D* c : engine::physics::Physics().OverlapCircleAll(
             car.Position().XY(), 0.6f * length, engine::physics::LayerMask::All()))
        if (c->AttachedRigidbody() && !c->IsTrigger() &&
            c->AttachedRigidbody()->Type() == engine::physics::BodyType::Kinematic)
            return true;
    return false;
}

int64_t IntField(const ViruVeveva::GameEvent& ev, std::string_view key) {
    const ViruVeveva::GameEventValue* v = ev.Find(key);
    return v && std::holds_alternative<int64_t>(*v) ? std::get<int64_t>(*v) : -1;
}

// A player who keeps every light green for a minute: cars cross freely and crash where lanes
// meet. Each wreck comes to rest within about a car length of where it crashed (or of where its
// last contact left it; the longer of its own and the striking car's, since a heavy car pushes
// a small one further) and stays on the map; the other cars coast out through their end
// areas, and each life of a car is counted at most once, whichever finish areas it crosses.
TEST_P(Levels, AllLightsGreenForAMinute) {
    E().LoadSceneNow(GetParam());
    Frames(2);
    std::vector<Veloran::GoalScreen*> goals = E().FindAll<Veloran::GoalScreen>();
    ASSERT_EQ(goals.size(), 1u);

    struct Life {
        bool finished = false;
    };
    std::map<int64_t, Life> lives;  // by car id, replaced at every spawn
    int finishes = 0, spawns = 0, doubleCounts = 0;
    ViruVeveva::GameEvents::SetListener([&](const ViruVeveva::GameEvent& ev) {
        if (ev.kind == "car" && ev.name == "spawn") {
            lives[IntField(ev, "car")] = Life{};
            ++spawns;
        } else if (ev.kind == "game" && ev.name == "OnCarFinish") {
            const int64_t id = IntField(ev, "car");
            ASSERT_GE(id, 0) << "the finish names its car";
            Life& life = lives[id];
            if (life.finished) ++doubleCounts;
            life.finished = true;
            ++finishes;
        }
    });
    // No police in this minute: a crashed VIP car would end the level at once.
    if (Veloran::GameManager* gm = Veloran::GameManager::Instance())
        if (auto* vip = gm->GetComponent<Veloran::RandomiseCarType>();
            vip && GetParam() - 2 >= Veloran::RandomiseCarType::First_VIP_Level)
            vip->SetEnabled(false);
    goals[0]->StartGame();
    Frames(2);
    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    // The whole minute is played: no goal and, as in the tutorial, no failure end the level.
    gm->MaxPoints = 1 << 20;
    gm->LevelIsTutorail();

    struct Wreck {
        engine::Vec2 anchor;  // where it crashed or where its last contact left it
        float length = 1;     // its own or a longer car's that struck it
        float worst = 0;
        int since = 0;  // frame of the crash
    };
    std::map<const engine::GameObject*, Wreck> wrecks;
    int wrecksLost = 0, cleared = 0;
    // The player clears wrecks the way a person does: one at a time, a wreck that has stood
    // for five seconds, held half a second slightly off its centre, a second between holds.
    int holdEnds = -1, nextHold = 0;
    engine::Vec2 holdAt;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        ContactProbe::frame = frame;
        if (frame % 60 == 0)
            for (Veloran::TrafficLight* light : E().FindAll<Veloran::TrafficLight>())
                if (!light->isGreen()) light->ToggleGreen();
        engine::render::Camera* cam = engine::render::Camera::Main();
        if (frame == holdEnds) {
            E().Input().QueuePointerUp(holdAt);
            nextHold = frame + 60;
        } else if (holdEnds < frame && frame >= nextHold && cam) {
            for (const auto& [obj, w] : wrecks) {
                if (frame - w.since < 5 * 60) continue;
                holdAt = cam->WorldToScreen(obj->Position().XY() + engine::Vec2(0.15f, -0.1f));
                E().Input().QueuePointerDown(holdAt);
                holdEnds = frame + 30;
                break;
            }
        }
        E().Frame(1.0f / 60.0f);
        for (Veloran::Cars* car : E().FindAll<Veloran::Cars>(true)) {
            engine::GameObject& o = car->Object();
            ContactProbe* probe = o.GetComponent<ContactProbe>();
            if (!probe) probe = o.AddComponent<ContactProbe>();
            auto it = wrecks.find(&o);
            const Veloran::CarStatus status = car->CurrentCarStatus();
            const bool damaged = status == Veloran::CarStatus::Damaged;
            if (!o.ActiveInHierarchy() || !damaged) {
                if (it == wrecks.end()) continue;
                if (o.ActiveInHierarchy() && status == Veloran::CarStatus::Dead)
                    ++cleared;
                else
                    ++wrecksLost;  // back in the pool without being cleared
                wrecks.erase(it);
                continue;
            }
            const engine::Vec2 at = o.Position().XY();
            if (it == wrecks.end()) {
                it = wrecks.emplace(&o, Wreck{at, car->BodyCollider()->Size().x, 0, frame}).first;
            } else if (probe->lastContact >= frame - 1 ||
                       Carried(o, car->BodyCollider()->Size().x)) {
                it->second.anchor = at;
            }
            Wreck& w = it->second;
            if (probe->lastContact >= frame - 1)
                w.length = std::max(w.length, probe->lastOtherLength);
            w.worst = std::max(w.worst, engine::Vec2::Distance(at, w.anchor));
            EXPECT_LE(w.worst, 1.2f * w.length)
                << o.Name() << " slid " << w.worst << " from where it came to rest; last contact "
                << probe->lastOther << " at frame " << probe->lastContact << ", crashed at "
                << w.since;
        }
        if (HasFailure()) break;
    }
    ViruVeveva::GameEvents::SetListener(nullptr);

    EXPECT_EQ(wrecksLost, 0) << "wrecks left the map without being cleared";
    EXPECT_EQ(doubleCounts, 0) << "a car was counted twice";
    EXPECT_GT(finishes, 0) << "coasting cars reach their end areas";
    EXPECT_GT(spawns, finishes);
    EXPECT_TRUE(gm->LevelActive());
    EXPECT_EQ(gm->CurrentScore(), finishes);
    EXPECT_GT(cleared, 0) << "held wrecks are cleared where they stand";
}

/// Every level scene of the build list (index 3 up).
std::vector<int> LevelScenes() {
    std::vector<int> out;
    std::ifstream in(std::string(VELORAN_CONTENT_DIR) + "/build.json");
    nlohmann::json build = nlohmann::json::parse(in, nullptr, false);
    if (build.is_discarded() || !build.contains("scenes")) return {FirstLevelScene};
    for (int i = FirstLevelScene; i < static_cast<int>(build["scenes"].size()); ++i)
        out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(City, Levels, ::testing::ValuesIn(LevelScenes()),
                         [](const auto& p) { return "Scene" + std::to_string(p.param); });

}  // namespace
