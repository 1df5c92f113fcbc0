// The level controller: counting, the end of a level and what it stores, the modes, the
// tutorial hooks, the timed gates, the faded scene transitions and the saved result across a
// restart of the program.
#include <gtest/gtest.h>

#include "Game/Level/GameManager.h"
#include "Game/Level/SceneLoader.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "level_world.h"

using namespace level_test;
using engine::LogCapture;
using Veloran::EndGameInfo;
using Veloran::GameManager;
using Veloran::SceneLoader;
using ViruVeveva::ScreenFader;
using Status = Veloran::EndGameInfo::EndGameStatus;

namespace {

// Plays the level controller through levels in a headless engine and checks what it leaves in
// memory, in the save file, in preferences and in the cloud account folder. A typical test enters
// a scene, starts the game, reports arrivals, hits or angry cars to the GameManager, then reads
// its counts, LastResult and the stored stars. Progress, process state and the fader's callback
// are static and outlive an engine, so the fixture clears them and the free-standing tests reset
// the process state themselves. The transition tests follow scene switches by simulated time,
// while the restart and cloud tests build a second world over the same data folder.
constexpr int Level1 = 3;  // scene of level 1 (logo, menu, tutorial come first)
// The arrivals a level needs, expected back as MaxPoints. Tests use Needed - 1 to stop just short
// of the end and Needed + 4 to overshoot it.
constexpr int Needed = 5;

class LevelFlowTest : public ::testing::Test {
  protected:
    LevelFlowTest() {
        // The members are already built when this runs, so the reset comes after the engine's
        // set-up but before a test enters a scene.
        Veloran::ProcessState::Reset();
        ScreenFader::OnCompleted = nullptr;
    }
    ~LevelFlowTest() override {
        Veloran::ProcessState::Reset();
        ScreenFader::OnCompleted = nullptr;
    }

    // Dereferences the progress without a check, so it is valid only once Enter has caused it to
    // be loaded. The index is the scene's build index minus 2: scene 3 is entry 1.
    LevelState Stored(int level) const {
        return (*GameProgress::StarsReceived)[static_cast<std::size_t>(level)];
    }

    // Must stay ahead of the world: the engine is then created with this folder in place and
    // destroyed before the folder is deleted.
    DataFolder data;
    LevelWorld world{6, Needed};
};

TEST_F(LevelFlowTest, CreationReadsTheLevelAndTheSavedProgress) {
    GameManager& gm = world.Enter(Level1);
    EXPECT_EQ(gm.MaxPoints, Needed);
    EXPECT_TRUE(gm.LevelActive());
    EXPECT_TRUE(gm.CanFail());
    EXPECT_FALSE(gm.ChaosMode());
    EXPECT_TRUE(gm.GetCloudStatus()) << "a missing cloud choice means on";
    // The fallback of -1 differs from the expected 1, so the check passes only if the default
    // choice was really written to the preferences.
    EXPECT_EQ(engine::platform::Preferences::GetInt("UsingCloud", -1), 1);
    EXPECT_EQ(world.engine.Time().targetFrameRate, 60);
    EXPECT_NE(ScreenFader::Instance(), nullptr);
    // With no save file the first two entries are open without stars and the rest are locked.
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, Z, L, L, L}));
    EXPECT_EQ(gm.GetStarForCurrentLevel(), 0);
}

TEST_F(LevelFlowTest, ResultTable) {
    struct Case {
        const char* what;
        bool chaos;
        int angry, accidents;
        bool allArrived, vip;
        LevelState stored;
        Status status;
    };
    // A clean normal finish gives three stars; having angry cars costs one and having accidents
    // costs one, however many there were, so two accidents still give S2. Chaos adds three: both
    // kinds of mark give 6 - 2 = 4. A failed or VIP-crashed run stores Z in normal mode but S3 in
    // chaos mode.
    const Case cases[] = {
        {"perfect", false, 0, 0, true, false, S3, Status::Success},
        {"one angry", false, 1, 0, true, false, S2, Status::Success},
        {"one accident", false, 0, 2, true, false, S2, Status::Success},
        {"both", false, 1, 1, true, false, S1, Status::Success},
        {"marks ran out", false, 6, 4, false, false, Z, Status::Failure},
        {"vip crashed", false, 0, 0, false, true, Z, Status::VIPCrashed},
        {"chaos perfect", true, 0, 0, true, false, S6, Status::Success},
        {"chaos both", true, 2, 1, true, false, S4, Status::Success},
        {"chaos one accident", true, 0, 1, true, false, S5, Status::Success},
        {"chaos failed", true, 7, 3, false, false, S3, Status::Failure},
        {"chaos vip crashed", true, 0, 0, false, true, S3, Status::VIPCrashed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case has to start from nothing, so progress is dropped from memory, from the save
        // file and its backup, and from the cloud value. Leaving one of them could bring an
        // earlier case's stars back when the level is entered.
        GameProgress::StarsReceived.reset();
        std::filesystem::remove(data.At("progress.ank"));
        std::filesystem::remove(data.At("Backup_progress.ank"));
        world.cloud->Set("save", "");
        GameManager& gm = world.Enter(Level1);
        gm.GameOnGoalScreen();
        // Chaos mode is chosen between the goal screen and the start, before anything is counted.
        if (c.chaos) gm.ActivateChaosMode();
        gm.GameStarted();
        // Marks are reported before the score is set, because reaching the goal ends the level and
        // later reports are ignored.
        for (int i = 0; i < c.angry; ++i) gm.OnCarAngry();
        for (int i = 0; i < c.accidents; ++i) gm.OnCarHit();
        if (c.vip) {
            gm.VIPCrashed();
        } else if (c.allArrived) {
            gm.SetCurrentScore(Needed);
        } else {
            // One short of the goal keeps the level running, so it is AllDiamondCrossed that ends
            // it as a failure.
            gm.SetCurrentScore(Needed - 1);
            gm.AllDiamondCrossed();
        }
        EXPECT_FALSE(gm.LevelActive());
        ASSERT_TRUE(gm.LastResult());
        EXPECT_EQ(gm.LastResult()->Status, c.status);
        EXPECT_EQ(Stored(1), c.stored);
        EXPECT_EQ(StoredStates()->at(1), c.stored) << "the result is in the file";
        // Anything above ZeroStar opens the next level, so a failed chaos run, stored as S3, opens
        // it too.
        const bool opensNext = c.stored != Z;
        EXPECT_EQ(Stored(2) != L, opensNext);
        EXPECT_EQ(gm.IsNextLevelUnlocked(), opensNext);
    }
}

TEST_F(LevelFlowTest, ChaosUnlockedOnlyByTheFirstNormalThreeStarFinish) {
    struct Run {
        bool chaos;
        bool unlocks;
    };
    // First perfect run unlocks; a second one does not; nor does a perfect chaos run.
    for (const Run& run : {Run{false, true}, Run{false, false}, Run{true, false}}) {
        // Progress is kept from one pass to the next, unlike in ResultTable, so the order of the
        // runs matters: the second pass fails to unlock only because the first has already stored
        // three stars.
        GameManager& gm = world.Enter(Level1);
        if (run.chaos) gm.ActivateChaosMode();
        gm.GameStarted();
        gm.SetCurrentScore(Needed);
        ASSERT_TRUE(gm.LastResult());
        EXPECT_EQ(gm.LastResult()->ChaosModeUnlocked, run.unlocks);
    }
    // A newly entered controller reports the 6, so the chaos result came from the kept progress
    // and not from the controller that earned it.
    EXPECT_EQ(world.Enter(Level1).GetStarForCurrentLevel(), 6);
}

TEST_F(LevelFlowTest, ScoreIsClampedAndTheLevelEndsOnce) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    gm.SetCurrentScore(-3);
    EXPECT_EQ(gm.CurrentScore(), 0);
    gm.SetCurrentScore(Needed - 1);
    EXPECT_TRUE(gm.LevelActive());
    // 5 + 4 = 9 is cut to 5, and the clamped score still counts as reaching the goal.
    gm.SetCurrentScore(Needed + 4);
    EXPECT_EQ(gm.CurrentScore(), Needed);
    EXPECT_FALSE(gm.LevelActive()) << "the arrival that reaches the goal ends the level";
    EXPECT_EQ(Stored(1), S3);

    // Reports after the end change nothing, not even a VIP crash.
    gm.OnCarHit();
    gm.OnCarAngry();
    // During play this would give the VIPCrashed status and ZeroStar, so the S3 and Success
    // checked below show that the first ending is final.
    gm.VIPCrashed();
    gm.AllDiamondCrossed();
    EXPECT_EQ(gm.GetAccidentCount(), 0);
    EXPECT_EQ(gm.GetAngryCount(), 0);
    EXPECT_EQ(Stored(1), S3);
    EXPECT_EQ(gm.LastResult()->Status, Status::Success);
}

TEST_F(LevelFlowTest, OnlyQualifyingCarsOfCountingLanesScore) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    // Lanes and cars are made inactive: only their fields matter to the count.
    auto lane = [&](bool counts) {
        auto* p = world.engine.CreateObject("Lane", nullptr, false)->AddComponent<Veloran::Path>();
        p->CountPoint = counts;
        return p;
    };
    Veloran::Path* scoring = lane(true);
    Veloran::Path* background = lane(false);
    struct Case {
        const char* what;
        Veloran::CarStatus status;
        Veloran::Path* path;
        int gain;
    };
    // A car scores only if it is not dead and has a lane whose CountPoint is set. A car with no
    // lane at all is valid input and simply adds nothing.
    const Case cases[] = {
        {"normal car", Veloran::CarStatus::Normal, scoring, 1},
        {"background lane", Veloran::CarStatus::Normal, background, 0},
        {"no lane", Veloran::CarStatus::Normal, nullptr, 0},
        {"dead car", Veloran::CarStatus::Dead, scoring, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* car = world.engine.CreateObject("Car", nullptr, false)->AddComponent<Veloran::Cars>();
        car->SetCurrentPath(c.path);
        // Only the dead car has its status set; the other cases rely on a new car being Normal.
        if (c.status != Veloran::CarStatus::Normal) car->SetCurrentCarStatus(c.status);
        // The score carries over between cases, so each gain is measured from the value just
        // before. The gains add up to 1, well below the goal of 5, so the level stays active
        // throughout.
        const int before = gm.CurrentScore();
        gm.OnCarFinish(*car);
        EXPECT_EQ(gm.CurrentScore(), before + c.gain);
    }
}

TEST_F(LevelFlowTest, GoalScreenFreezesAndInputWaitsHalfASecondAfterTheStart) {
    GameManager& gm = world.Enter(Level1);
    gm.GameOnGoalScreen();
    EXPECT_FALSE(gm.LevelActive());
    EXPECT_FALSE(gm.ProcessInput());
    gm.OnCarHit();
    EXPECT_EQ(gm.GetAccidentCount(), 0) << "nothing counts on the goal screen";

    gm.GameStarted();
    EXPECT_TRUE(gm.LevelActive());
    // 0.44 s and then 0.54 s lie on either side of the half-second delay with room for whole
    // frames; a check at exactly 0.5 s would depend on rounding.
    world.driver.RunFor(0.44);
    EXPECT_FALSE(gm.ProcessInput());
    world.driver.RunFor(0.1);
    EXPECT_TRUE(gm.ProcessInput());
}

TEST_F(LevelFlowTest, PausingTwiceRestoresTheTimeScale) {
    GameManager& gm = world.Enter(Level1);
    gm.GameOnGoalScreen();
    gm.GameStarted();
    gm.TogglePauseGame();
    EXPECT_TRUE(gm.GamePaused());
    EXPECT_EQ(world.engine.Time().timeScale, 0.0f);
    world.driver.RunFor(1.0);
    EXPECT_FALSE(gm.ProcessInput()) << "the start delay stands still while paused";
    gm.TogglePauseGame();
    EXPECT_FALSE(gm.GamePaused());
    EXPECT_EQ(world.engine.Time().timeScale, 1.0f);
    // None of the delay ran down during the paused second, so the full half second is still to
    // pass, and 0.6 s covers it.
    world.driver.RunFor(0.6);
    EXPECT_TRUE(gm.ProcessInput());
}

TEST_F(LevelFlowTest, TutorialCountsNoFailuresAndOpensTheFirstLevels) {
    // Both memory and file start fully locked, because a new save already has the first two
    // entries open and would hide whether LevelIsTutorail opened them.
    GameProgress::StarsReceived = States{L, L, L, L, L};
    StoreStates({L, L, L, L, L});
    GameManager& gm = world.Enter(2);
    gm.GameStarted();
    gm.LevelIsTutorail();
    EXPECT_FALSE(gm.CanFail());
    EXPECT_EQ(GameProgress::StarsReceived->at(0), Z);
    EXPECT_EQ(GameProgress::StarsReceived->at(1), Z);
    EXPECT_EQ(StoredStates()->at(1), Z);
    // The game has started here, so these reports are dropped because the level cannot fail, not
    // because it is inactive.
    gm.OnCarHit();
    gm.OnCarAngry();
    EXPECT_EQ(gm.GetAccidentCount(), 0);
    EXPECT_EQ(gm.GetAngryCount(), 0);
}

TEST_F(LevelFlowTest, ResetProgressClearsTheCountsButNotTheVipOrChaosFlags) {
    GameManager& gm = world.Enter(Level1);
    gm.ActivateChaosMode();
    gm.GameStarted();
    // 3 of 5 arrivals leaves the level running, so the reset happens in mid-level and must not end
    // it.
    gm.SetCurrentScore(3);
    gm.OnCarHit();
    gm.OnCarAngry();
    gm.ResetProgress();
    EXPECT_EQ(gm.CurrentScore(), 0);
    EXPECT_EQ(gm.GetAccidentCount(), 0);
    EXPECT_EQ(gm.GetAngryCount(), 0);
    EXPECT_TRUE(gm.ChaosMode());
    EXPECT_TRUE(gm.LevelActive());
}

TEST_F(LevelFlowTest, LevelWithoutDataDoesNotRunOrStoreAnything) {
    // Has to be cleared before Enter, since the controller reads its level data when it is
    // created. The log capture is opened before Enter for the same reason.
    world.level = nullptr;
    LogCapture log;
    GameManager& gm = world.Enter(Level1);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "LevelData not assigned. Cannot Run The Game!"));
    EXPECT_FALSE(gm.LevelActive());
    EXPECT_FALSE(gm.LastResult());
    // Progress is still loaded when the level data is missing; without it Stored would have
    // nothing to dereference.
    EXPECT_EQ(Stored(1), Z);
}

TEST_F(LevelFlowTest, ColourBlindSettingIsStored) {
    GameManager& gm = world.Enter(Level1);
    EXPECT_FALSE(gm.ColorBlindMode());
    gm.SetColorBlindMode(true);
    // Drops the settings held in memory, so the next read has to come from what SetColorBlindMode
    // stored.
    GameSettings::Unload();
    EXPECT_TRUE(gm.ColorBlindMode());
}

// ---- scene transitions ------------------------------------------------------------------------

class TransitionTest : public LevelFlowTest {
  protected:
    // Both helpers dereference the fader unchecked, so they suit only worlds whose fader exists.
    // CoverName also needs a cover sprite to have been set.
    float CoverAlpha() const { return ScreenFader::Instance()->FaderImage()->color.a; }
    std::string CoverName() const { return ScreenFader::Instance()->FaderImage()->sprite->name; }
};

TEST_F(TransitionTest, CoverThenSwitchThenUncover) {
    GameManager& gm = world.Enter(Level1);
    double builtAt = -1;
    float alphaAtBuild = -1;
    int builtScene = -1;
    // Set after Enter, so the first scene's build is not recorded and -1 goes on meaning "not
    // built yet". The alpha is sampled inside the build because the cover starts to clear soon
    // afterwards.
    world.onBuild = [&](int index) {
        builtAt = world.driver.Seconds();
        alphaAtBuild = CoverAlpha();
        builtScene = index;
    };
    const double start = world.driver.Seconds();
    // The Ref turns false once its object is destroyed, whereas `gm` dangles after the switch and
    // must not be used from then on.
    engine::Ref<GameManager> oldManager(&gm);
    gm.NextLevelAsynced();
    EXPECT_EQ(CoverName(), "White");

    // Covering takes 1 s, so the old scene is still current at 0.9 s and the new one has been
    // built by 1.2 s.
    world.driver.RunFor(0.9);
    EXPECT_EQ(builtScene, -1) << "the new scene waits behind the cover";
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), Level1);
    world.driver.RunFor(0.3);
    ASSERT_EQ(builtScene, Level1 + 1);
    EXPECT_NEAR(builtAt - start, 1.0, 0.08);
    EXPECT_GT(alphaAtBuild, 0.95f) << "the new scene is made while fully covered";
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), Level1 + 1);
    EXPECT_FALSE(oldManager) << "the old scene's controller is gone";
    EXPECT_NE(GameManager::Instance(), nullptr);

    // About 1.4 s after the request the cover is partly clear, and by 1.8 s it has gone.
    world.driver.RunFor(0.2);
    EXPECT_GT(CoverAlpha(), 0.2f);
    EXPECT_LT(CoverAlpha(), 0.9f);
    world.driver.RunFor(0.4);
    EXPECT_LT(CoverAlpha(), 0.05f);
    EXPECT_FALSE(ScreenFader::IsFading());
}

TEST_F(TransitionTest, LevelSelectFromALevelOpensOnThatLevelWithThePurpleCover) {
    GameManager& gm = world.Enter(Level1 + 1);
    gm.LoadLevelSelectAsynced(false);
    EXPECT_EQ(CoverName(), "Purple");
    // The requests are static and are written by the call itself, before the menu scene is loaded.
    // Build index 4 becomes level index 4 - 2 = 2.
    EXPECT_EQ(Veloran::MainMenu::MenuRequests::ToShowUI, true);
    EXPECT_EQ(Veloran::MainMenu::MenuRequests::SelectLevelIndex, 2);
    world.driver.RunFor(1.6);
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), SceneLoader::MainMenuIndex);

    // Back to the main menu: the level select stays hidden.
    world.Enter(Level1);
    // `gm` went away with its scene, so the controller just entered is fetched through Instance().
    GameManager::Instance()->LoadMainMenuAsynced();
    EXPECT_EQ(Veloran::MainMenu::MenuRequests::ToShowUI, false);
    EXPECT_EQ(CoverName(), "White");
}

TEST_F(TransitionTest, RestartFromThePauseMenuRunsAtNormalSpeedAndStartsAnew) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    gm.SetCurrentScore(3);
    gm.TogglePauseGame();
    gm.RestartLevelAsynced();
    // The scale has to be back at 1 straight away: fades stand still at scale 0, so the cover
    // would never finish and the restart would never happen.
    EXPECT_EQ(world.engine.Time().timeScale, 1.0f);
    // A restart ends on the same scene index, so only the build count shows that the scene was
    // made again.
    const int before = world.builds;
    world.driver.RunFor(1.6);
    EXPECT_EQ(world.builds, before + 1);
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), Level1);
    ASSERT_NE(GameManager::Instance(), nullptr);
    EXPECT_EQ(GameManager::Instance()->CurrentScore(), 0);
    EXPECT_FALSE(GameManager::Instance()->GamePaused());
}

TEST_F(TransitionTest, NextFromTheLastLevelGoesToTheLogoAndCountsAsUnlocked) {
    GameManager& gm = world.Enter(5);
    // The entry for scene 5 and the one after it are both locked, so the "unlocked" answer comes
    // from this being the last of the six scenes, not from the stored stars.
    GameProgress::StarsReceived = States{Z, Z, L, L, L};
    EXPECT_TRUE(gm.IsNextLevelUnlocked());
    gm.NextLevelAsynced();
    world.driver.RunFor(1.6);
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), 0);
}

TEST_F(TransitionTest, WithoutAFaderTheSceneStillChanges) {
    world.faderTemplate = nullptr;
    GameManager& gm = world.Enter(Level1);
    ASSERT_EQ(ScreenFader::Instance(), nullptr);
    LogCapture log;
    gm.NextLevelAsynced();
    // Three frames are enough because nothing waits for a cover. StartFade does not call back when
    // there is no fader, so the switch cannot depend on that callback.
    world.driver.Step(3);
    EXPECT_EQ(SceneLoader::CurrentSceneIndex(), Level1 + 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Please Add The ScreenFader To The Scene Before using It"));
}

// ---- saved result and cloud across runs ---------------------------------------------------------

TEST(LevelRestartTest, ResultAndCloudChoiceSurviveARestartOfTheProgram) {
    DataFolder data;
    Veloran::ProcessState::Reset();
    {
        // The inner scope destroys the first engine before the process state is reset, while the
        // data folder outlives both.
        LevelWorld world(6, Needed);
        GameManager& gm = world.Enter(Level1);
        gm.TurnOnOffCloud(false);
        gm.GameStarted();
        // One angry car and no accident make this a two-star finish, the S2 expected after the
        // restart.
        gm.OnCarAngry();
        gm.SetCurrentScore(Needed);
        world.driver.RunFor(2.0);
    }
    // Empties what is held in memory, so the second world can learn the result and the cloud
    // choice only from what was stored.
    Veloran::ProcessState::Reset();
    {
        LevelWorld world(6, Needed);
        world.engine.LoadSceneNow(1);
        // LoadData is static, so progress can be read before any level is entered in this run.
        GameManager::LoadData(false);
        EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S2, Z, L, L}));
        GameManager& gm = world.Enter(Level1 + 1);
        EXPECT_FALSE(gm.GetCloudStatus());
        EXPECT_EQ(gm.GetStarForCurrentLevel(), 0);
    }
    Veloran::ProcessState::Reset();
}

TEST(LevelCloudTest, CompletedCloudLoadMergesTheAccountsProgress) {
    DataFolder data;
    Veloran::ProcessState::Reset();
    {
        // Another device left more progress in the account.
        LevelWorld other(6, Needed);
        other.cloud->SignIn();
        // Four states for five entries: the missing last one has to come out as Locked.
        other.cloud->Set("save", "ZeroStar-ThreeStar-TwoStar-ZeroStar");
        ASSERT_TRUE(other.cloud->Save());
    }
    // Removes the local progress but leaves the account's file in the same data folder, as on a
    // device that has only the cloud copy.
    std::filesystem::remove(data.At("progress.ank"));
    Veloran::ProcessState::Reset();

    LevelWorld world(6, Needed);
    ASSERT_TRUE(world.cloud->IsSignedIn()) << "the sign-in outlives the program";
    world.Enter(Level1);
    world.driver.Step(3);
    // The local start of Z, Z, L, L, L meets the account's Z, S3, S2, Z, and each entry ends up
    // with the further of the two.
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S3, S2, Z, L}));
    EXPECT_EQ(StoredStates(), (States{Z, S3, S2, Z, L}));
    EXPECT_EQ(AccountValue(data, "save"), "ZeroStar-ThreeStar-TwoStar-ZeroStar-Locked")
        << "the fresh local progress never replaced the account's";
    Veloran::ProcessState::Reset();
}

TEST(LevelCloudTest, SwitchingTheCloudOffSignsOutAndOnSignsInAndLoads) {
    DataFolder data;
    Veloran::ProcessState::Reset();
    LevelWorld world(6, Needed);
    world.cloud->SignIn();
    world.driver.Step(2);
    GameManager& gm = world.Enter(Level1);
    gm.TurnOnOffCloud(false);
    EXPECT_FALSE(world.cloud->IsSignedIn());
    EXPECT_EQ(engine::platform::Preferences::GetInt("UsingCloud", -1), 0);
    gm.TurnOnOffCloud(true);
    EXPECT_TRUE(world.cloud->IsSignedIn());
    // No frame has been stepped since the cloud was switched on, so the load it asked for is still
    // waiting.
    EXPECT_EQ(world.cloud->PendingLoads(), 1u);
    EXPECT_EQ(engine::platform::Preferences::GetInt("UsingCloud", -1), 1);
    Veloran::ProcessState::Reset();
}

// ---- authored level -----------------------------------------------------------------------------

// A level controller written in a scene file, with the packaged level data, fader template,
// light animation sets and layer masks by name.
TEST(AuthoredLevelTest, SceneFileSetsTheControllersFieldsFromContent) {
    DataFolder data;
    Veloran::ProcessState::Reset();
    namespace fs = std::filesystem;
    const fs::path root = data.path / "content";
    fs::create_directories(root / "Scenes");
    // Scenes is a real folder, so the test can write its own scene without touching the packaged
    // content; the other folders are links. Removing the data folder afterwards deletes the links
    // and not what they point to.
    for (const char* folder : {"ProjectSettings", "Data", "Templates", "Sprites", "Animations"})
        fs::create_directory_symlink(fs::path(VELORAN_CONTENT_DIR) / folder, root / folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the scene is loaded.
    std::ofstream(root / "Scenes" / "3.scene.json") << R"({
      "name": "Level",
      "objects": [{"id": 1, "name": "GameManager", "components": [{
        "type": "GameManager", "TapRadius": 0.6,
        "ScreenFaderTemplate": "Templates/ScreenFader",
        "BlackCarsColor": [0.1, 0.1, 0.12, 1],
        "VehicleMask": ["CarCollisionLayer1", "CarCollisionLayer2"],
        "TrafficLightMask": ["TrafficLight"],
        "ColorBlind_TL_Controller": "Animations/TrafficLight_ColorBlind.json",
        "Normal_TL_Controller": "Animations/TrafficLight.json",
        "levelData": "Data/LevelData/Level3"}]}]})";

    // Comes before the load so that the type name "GameManager" in the file can be matched to a
    // component.
    engine::scene::RegisterBuiltinComponents();
    auto content = std::make_shared<engine::scene::Content>(root.string());
    World world(6);
    engine::scene::ProblemList problems;
    world.engine.BeginBatch();
    ASSERT_TRUE(content->LoadScene(world.engine, "Scenes/3.scene.json", &problems));
    world.engine.EndBatch();
    for (const auto& p : problems) ADD_FAILURE() << p.ToString();

    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_FLOAT_EQ(gm->TapRadius, 0.6f);
    // The two layer names resolve to layers 8 and 9 and are combined into one mask: 256 + 512 =
    // 768.
    EXPECT_EQ(gm->VehicleMask.value, (1u << 8) | (1u << 9));
    EXPECT_EQ(gm->TrafficLightMask.value, 1u << 10);
    ASSERT_TRUE(gm->Normal_TL_Controller);
    ASSERT_TRUE(gm->ColorBlind_TL_Controller);
    ASSERT_TRUE(gm->levelData);
    EXPECT_EQ(gm->levelData->Location, "City_01");
    // Compared with the loaded data instead of a fixed number, so changing CarNeeded in the
    // content does not break the test.
    EXPECT_EQ(gm->MaxPoints, gm->levelData->CarNeeded);
    EXPECT_TRUE(gm->CarsData.Main);
    EXPECT_NE(ScreenFader::Instance(), nullptr) << "made from the fader template at creation";
    Veloran::ProcessState::Reset();
}

}  // namespace
