// The level controller together with the real HUD, in-game menu and traffic lights: the
// progress bar and the shared failure budget, the end of the level seen on screen, the
// colour-blind animation set on every light, and the switch-off after the end.
#include <gtest/gtest.h>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Traffic/TrafficLight.h"
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#include "engine/anim/anim.h"
#include "engine/platform/platform.h"
#include "level_world.h"

using namespace level_test;
using Veloran::GameManager;
using Veloran::InGameMenu;
using Veloran::InGameUIManager;
using Veloran::TrafficLight;
using Status = Veloran::EndGameInfo::EndGameStatus;

namespace {

// Level index is scene index minus 2 here, so scene 3 is level 1 and scene 2, used by the tutorial
// test, is level 0.
constexpr int Level1 = 3;
constexpr int Needed = 5;
constexpr int Marks = 4;

/// A level scene made of the controller first, then the HUD with `Marks` failure marks, the
/// in-game menu and two traffic lights (plus one switched off).
class HudWorld : public LevelWorld {
  public:
    // Scenes below index 2 get no level objects. The base class is built with a goal of `Needed`
    // cars, so a score of 2 fills the progress bar to 2 / 5 = 0.4.
    HudWorld() : LevelWorld(6, Needed) {
        // The root has to be set before the two loads below, because they name the controllers by
        // relative paths.
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        normal = engine::anim::LoadController("Animations/TrafficLight.json");
        colourBlind = engine::anim::LoadController("Animations/TrafficLight_ColorBlind.json");
        // The init capture copies the base builder before `build` is overwritten. Calling `build`
        // by name inside the lambda would run this same lambda again and recurse without end.
        build = [this, levelBuild = build](engine::Engine& e, int index) {
            levelBuild(e, index);
            // The base builder makes no GameManager for scenes 0 and 1, so there would be nothing
            // to set the controllers on.
            if (index < 2) return;
            auto* gm = e.FindFirst<GameManager>();
            gm->Normal_TL_Controller = normal;
            gm->ColorBlind_TL_Controller = colourBlind;

            engine::GameObject* hudObject = e.CreateObject("HUD");
            hudObject->AddComponent<engine::ui::Canvas>();
            engine::GameObject* bar = e.CreateObject("Progress", hudObject);
            auto* barAnimator = bar->AddComponent<engine::anim::Animator>();
            bar->AddComponent<engine::ui::Image>()->fillMethod =
                engine::ui::Image::FillMethod::Horizontal;
            engine::GameObject* marks = e.CreateObject("Marks", hudObject);
            for (int i = 0; i < Marks; ++i)
                e.CreateObject("Mark", marks)->AddComponent<engine::anim::Animator>();
            auto* hud = hudObject->AddComponent<InGameUIManager>();
            hud->ProgressBar = barAnimator;
            hud->DiamondsParent = marks;

            e.CreateObject("Menu")->AddComponent<InGameMenu>();

            // The third light is created inactive, so that the tests can tell "every active light"
            // from "every light". Its animator also starts with the normal controller.
            for (bool active : {true, true, false}) {
                engine::GameObject* lightObject = e.CreateObject("Light", nullptr, active);
                engine::GameObject* picture = e.CreateObject("Picture", lightObject);
                auto* animator = picture->AddComponent<engine::anim::Animator>();
                animator->SetController(normal);
                lightObject->AddComponent<TrafficLight>()->Light = animator;
            }
        };
    }

    // Dereferences the instance without a check, so a scene with index 2 or higher must have been
    // entered first.
    InGameUIManager& Hud() const { return *InGameUIManager::Instance(); }
    // The `true` argument brings in the inactive light too; the colour-blind test relies on
    // getting three entries.
    std::vector<TrafficLight*> Lights() const { return engine.FindAll<TrafficLight>(true); }

    std::shared_ptr<const engine::anim::Controller> normal, colourBlind;
};

class LevelHudTest : public ::testing::Test {
  protected:
    // Constructor bodies run after the members are built and destructor bodies before they are
    // destroyed, so both resets happen while the data folder and the world exist.
    LevelHudTest() { Veloran::ProcessState::Reset(); }
    ~LevelHudTest() override { Veloran::ProcessState::Reset(); }
    DataFolder data;
    HudWorld world;
};

TEST_F(LevelHudTest, ControllersOfTheLightsAreContent) {
    // Without these checks two failed loads would both be null, and the colour-blind comparisons
    // in the other test would hold for the wrong reason.
    ASSERT_TRUE(world.normal);
    ASSERT_TRUE(world.colourBlind);
    EXPECT_NE(world.normal, world.colourBlind);
}

TEST_F(LevelHudTest, ProgressBarFollowsTheScoreAndResetBringsItBack) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    EXPECT_FLOAT_EQ(world.Hud().FillAmount(), 0.0f);
    gm.SetCurrentScore(2);
    world.driver.Step();
    EXPECT_FLOAT_EQ(world.Hud().FillAmount(), 0.4f);
    gm.OnCarHit();
    // The reset clears the score but not the failure budget: the single hit above still counts, so
    // the cross index stays at 1.
    gm.ResetProgress();
    world.driver.Step();
    EXPECT_FLOAT_EQ(world.Hud().FillAmount(), 0.0f);
    EXPECT_EQ(world.Hud().CurrentCrossIndex(), 1) << "the failure marks stay as they are";
}

TEST_F(LevelHudTest, AngryDriversAndAccidentsShareTheFailureMarks) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    // One car short of the goal, so that the result at the end is decided by the marks and not by
    // the score.
    gm.SetCurrentScore(Needed - 1);
    gm.OnCarAngry();
    gm.OnCarHit();
    gm.OnCarAngry();
    // Three of the four marks are used by now, two by angry drivers and one by an accident, and
    // the level still runs.
    EXPECT_TRUE(gm.LevelActive());
    gm.OnCarHit();  // the last mark
    EXPECT_FALSE(gm.LevelActive());
    ASSERT_TRUE(gm.LastResult());
    EXPECT_EQ(gm.LastResult()->Status, Status::Failure)
        << "a level short of its goal is never a success, whatever the number of marks";
    EXPECT_EQ(GameProgress::StarsReceived->at(1), Z);
    EXPECT_FALSE(world.Hud().GetComponent<engine::ui::Canvas>()->Enabled()) << "the HUD is hidden";
}

TEST_F(LevelHudTest, TutorialNeverFillsAMark) {
    GameManager& gm = world.Enter(2);
    gm.GameStarted();
    gm.LevelIsTutorail();
    // Six rounds of two failures make twelve, three times what would end a normal level with four
    // marks.
    for (int i = 0; i < Marks + 2; ++i) {
        gm.OnCarHit();
        gm.OnCarAngry();
    }
    EXPECT_EQ(world.Hud().CurrentCrossIndex(), 0);
    EXPECT_TRUE(gm.LevelActive());
}

TEST_F(LevelHudTest, ColourBlindModeSwapsTheSetOfEveryActiveLight) {
    GameManager& gm = world.Enter(Level1);
    auto controllers = [&] {
        std::vector<std::shared_ptr<const engine::anim::Controller>> out;
        for (TrafficLight* light : world.Lights()) out.push_back(light->Light->GetController());
        return out;
    };
    using Set = std::vector<std::shared_ptr<const engine::anim::Controller>>;
    gm.SetColorBlindMode(true);
    // The first two entries are the active lights; the third is the inactive one, which keeps the
    // normal controller.
    EXPECT_EQ(controllers(), (Set{world.colourBlind, world.colourBlind, world.normal}));
    gm.SetColorBlindMode(false);
    EXPECT_EQ(controllers(), (Set{world.normal, world.normal, world.normal}));

    // A stored setting is applied when the level starts.
    GameSettings::SetColorBlindMode(true);
    gm.GameStarted();
    EXPECT_EQ(controllers(), (Set{world.colourBlind, world.colourBlind, world.normal}));
}

TEST_F(LevelHudTest, LightsStopAtTheEndAndTheActorsGoOffOneAndAHalfSecondsLater) {
    GameManager& gm = world.Enter(Level1);
    gm.GameOnGoalScreen();
    gm.ToggleInteractables(false);
    gm.GameStarted();
    gm.ToggleInteractables(true);
    world.driver.RunFor(0.6);
    // Without an argument only active lights are found, hence two. The pointers are kept because
    // the same lights are checked again after they have been switched off.
    std::vector<TrafficLight*> lights = engine::Engine::Current().FindAll<TrafficLight>();
    ASSERT_EQ(lights.size(), 2u);
    for (TrafficLight* light : lights) EXPECT_TRUE(light->TakePlayerInput());

    gm.SetCurrentScore(Needed);
    // No frame runs between reaching the goal and this check, so the input must stop within the
    // SetCurrentScore call itself.
    for (TrafficLight* light : lights) EXPECT_FALSE(light->TakePlayerInput());
    world.driver.RunFor(1.4);
    for (TrafficLight* light : lights) EXPECT_TRUE(light->Object().ActiveSelf());
    // The total is now 1.4 + 0.15 = 1.55 seconds after the end, just past the switch-off at 1.5;
    // the check before it was just short of that.
    world.driver.RunFor(0.15);
    for (TrafficLight* light : lights) EXPECT_FALSE(light->Object().ActiveSelf());
}

TEST_F(LevelHudTest, PauseShowsAndHidesThePauseMenu) {
    GameManager& gm = world.Enter(Level1);
    gm.GameStarted();
    gm.TogglePauseGame();
    // The time scale is read straight after the call, so pausing must not depend on another frame
    // being run.
    EXPECT_EQ(world.engine.Time().timeScale, 0.0f);
    EXPECT_TRUE(gm.GamePaused());
    gm.TogglePauseGame();
    EXPECT_EQ(world.engine.Time().timeScale, 1.0f);
    EXPECT_FALSE(gm.GamePaused());
}

TEST_F(LevelHudTest, SoundSwitchSetsTheMasterVolume) {
    GameManager& gm = world.Enter(Level1);
    // The argument means "sound on", the opposite of what Muted() reports.
    gm.ToggleSound(false);
    EXPECT_TRUE(Veloran::SoundManager::Muted());
    gm.ToggleSound(true);
    EXPECT_FALSE(Veloran::SoundManager::Muted());
}

}  // namespace
