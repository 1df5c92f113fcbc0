// The city levels of the build: each loads cleanly from the real content, carries what a level
// needs (one level controller with its data, scoring lanes with end areas at both ends, lights)
// and, once its goal screen is started, spawns cars and plays without error lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Game/GameManager.h"
#include "Game/LevelData.h"
#include "Game/Path.h"
#include "Game/TrafficLight.h"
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
        engine::Platform::SetDataFolder(dataDir.string());
        veloran_boot::BootOptions o;
        o.contentRoot = VELORAN_CONTENT_DIR;
        o.display = veloran_boot::Display::None;
        o.audioDevice = false;
        // The music and ambiance slots outlive a scene on purpose; each test boots a new game.
        Veloran::SoundManager::ResetSlotsForTests();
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
    for (engine::BoxCollider2D* box : e.FindAll<engine::BoxCollider2D>())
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
        EXPECT_GE(p->Object().GetComponentsInChildren<engine::CircleCollider2D>(true).size(), 1u)
            << p->Object().Name() << " has no fullness probe";
    }
    EXPECT_GE(counting, 1);
    EXPECT_GE(E().FindAll<Veloran::TrafficLight>(true).size(), 1u);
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
