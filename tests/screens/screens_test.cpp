// The level screens built from their templates in a headless level scene: HUD, goal screen,
// pause menu, end screen reveal, the result classification and the menu buttons' colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/GameSettings.h"
#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "UI/BlurOverlay.h"
#include "UI/EndGameInfo.h"
#include "UI/FadeUIGroup.h"
#include "UI/GoalScreen.h"
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#include "UI/LevelEndScreen.h"
#include "UI/PauseMenuUI.h"
#include "UI/PlayButton.h"
#include "UI/ScreenSounds.h"
#include "UI/SpecialButton.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/systems/systems.h"
#include "engine/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using Veloran::EndGameInfo;
using Status = EndGameInfo::EndGameStatus;
using Veloran::ScreenSounds::Event;

/// A level scene (scene 3 of 6) with the GameManager first, then the goal screen, the HUD and
/// the in-game menu from their templates; optionally drawn by the headless renderer.
class Level {
  public:
    // Builds the whole level and runs its first frame, so a test starts with the goal screen up.
    // `prepare` is for state that has to be in place before the scene loads.
    explicit Level(bool render = false, int w = 720, int h = 1280, int cars = 20, int scene = 3,
                   const std::function<void()>& prepare = {}) {
        // Together with the process id this gives every Level its own data folder, also when one
        // test builds several or when test programs run side by side.
        static int counter = 0;
        data = fs::temp_directory_path() /
               ("veloran-screens-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(data);
        // Switched to an empty folder before any game state is reset or level code runs, so stored
        // progress from elsewhere does not affect the result.
        engine::platform::SetDataFolder(data.string());
        Veloran::ProcessState::Reset();
        // Comes after the reset, which would otherwise wipe what it sets, and before the scene is
        // loaded, so the screens see it.
        if (prepare) prepare();
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        engine::scene::RegisterBuiltinComponents();
        engine::SystemOptions systems;
        // With rendering the backend is created at the wanted size; without it there is no display
        // to take a size from, so the screen size is set by hand.
        if (render) {
            systems.display = engine::SystemOptions::Display::Backend;
            systems.renderBackend = engine::render::CreateHeadlessBackend(w, h);
        } else {
            engine::render::Screen::SetSize(w, h);
        }
        engine::AddSystems(e, std::move(systems));
        content = std::make_shared<engine::scene::Content>(VELORAN_CONTENT_DIR);
        level = std::make_shared<Veloran::LevelData>();
        level->Location = "City_02";
        level->CarNeeded = cars;
        std::vector<std::string> scenes;
        // Six scenes, numbered 0 to 5, so the default scene 3 has successors and scene 5 is the
        // last. The names need no files because the loader below ignores them.
        for (int i = 0; i < 6; ++i) scenes.push_back("Scenes/" + std::to_string(i));
        e.SetBuildList(scenes);
        // Builds the same objects for whatever scene is asked for. It captures `this`, which holds
        // because the engine is a member of the Level and does not outlive it.
        e.SetSceneLoader([this](engine::Engine& en, int, const std::string&) {
            engine::GameObject* cam = en.CreateObject("Main Camera");
            cam->SetTag("MainCamera");
            cam->AddComponent<engine::render::Camera>()->backgroundColor = {0.2f, 0.5f, 0.3f, 1};
            // A bright stripe on the playfield that the blur must smear.
            engine::GameObject* road = en.CreateObject("Road");
            road->AddComponent<engine::render::SpriteRenderer>(
                engine::render::SpriteLibrary::Get().WhiteSquare());
            // The road is 1.2 units wide, so its edges lie 0.6 from the middle; the blur test
            // computes its sample points from that number.
            road->SetLocalScale({1.2f, 20, 1});
            auto* gm = en.CreateObject("GameManager")->AddComponent<Veloran::GameManager>();
            // Set before the templates below are instantiated, since the goal screen takes its car
            // count and location from this data.
            gm->levelData = level;
            gm->ScreenFaderTemplate = content->LoadTemplate("Templates/ScreenFader");
            for (const char* t :
                 {"Templates/UI/GoalScreen", "Templates/UI/HUD", "Templates/UI/InGameMenu"})
                if (auto tpl = content->LoadTemplate(t)) en.Instantiate(*tpl);
            return true;
        });
        // Installed before the scene loads, because the goal screen's own sound comes during the
        // load or the first frame and a test counts it.
        Veloran::ScreenSounds::SetObserver([this](Event ev, Status) {
            sounds.push_back({ev, e.Time().time});
        });
        e.LoadSceneNow(scene);
        d.Step();
    }
    ~Level() {
        // The observer holds a pointer to this Level and is kept outside it, so it must be removed
        // before the Level goes away.
        Veloran::ScreenSounds::SetObserver({});
        engine::platform::SetDataFolder("");
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    template <typename T>
    T* Find() {
        auto all = e.FindAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    // Searches depth first, below `under` or below all canvases when it is null, and also returns
    // inactive objects. Names such as "Cross" or "Continue" need a starting object where they
    // occur more than once, because the first match wins and later siblings are visited before
    // earlier ones.
    engine::GameObject* Named(const std::string& name, engine::GameObject* under = nullptr) {
        std::vector<engine::GameObject*> stack;
        if (under)
            stack.push_back(under);
        else
            for (auto* c : e.FindAll<engine::ui::Canvas>()) stack.push_back(&c->Object());
        while (!stack.empty()) {
            engine::GameObject* o = stack.back();
            stack.pop_back();
            if (o->Name() == name) return o;
            for (auto* c : o->Children()) stack.push_back(c);
        }
        return nullptr;
    }
    /// Centre of a UI object on screen.
    engine::Vec2 At(engine::GameObject* o) {
        engine::ui::UIRect r;
        // ScreenRect fills `r` inside the check. With a null object the test is marked as failed
        // and the centre of an unfilled rectangle is returned, so the caller goes on without a
        // crash.
        EXPECT_TRUE(o && o->GetComponent<engine::ui::RectTransform>()->ScreenRect(r));
        return r.Center();
    }
    void Press(engine::GameObject* o) {
        // Taken once, so the release lands on the same spot even when the press has moved or
        // hidden the object.
        const engine::Vec2 at = At(o);
        d.PointerDown(at);
        // Press and release go into separate frames, so the UI sees both. A whole Press takes
        // three steps, 0.06 s.
        d.Step();
        d.PointerUp(at);
        d.Step();
        d.Step();  // what the click switched on has its first frame
    }
    // Counts from the start of the Level, or from the last time the test cleared `sounds`.
    size_t Count(Event ev) const {
        size_t n = 0;
        for (const auto& s : sounds) n += s.first == ev;
        return n;
    }
    void Start() { Press(Named("NormalButton")); }

    engine::Engine e;
    // Runs 50 steps per second, so one Step is 0.02 s and 200 steps are four seconds. Declared
    // after `e` because it is built from it.
    engine::HeadlessDriver d{e, 50};
    fs::path data;
    std::shared_ptr<engine::scene::Content> content;
    std::shared_ptr<Veloran::LevelData> level;
    std::vector<std::pair<Event, double>> sounds;
};

// The HUD is shown and hidden by enabling its canvas, so the tests look at Enabled and not at
// whether the object is active.
engine::ui::Canvas* HudCanvas() {
    return Veloran::InGameUIManager::Instance()->GetComponent<engine::ui::Canvas>();
}

// ---- result classification ----------------------------------------------------------------

TEST(EndGameInfoTest, ClassificationTakesTheFirstRuleThatApplies) {
    struct Case {
        // Angry and accident counts add up to the marks: 3 and 7 make ten and fail the level,
        // while 1 and 0 leave marks over and let the VIP rule decide.
        int crossed, needed, angry, accident;
        bool vip;
        Status expected;
    };
    const Case cases[] = {
        {20, 20, 3, 7, true, Status::Success},     // every car arrived: wins over the rest
        {12, 20, 3, 7, true, Status::Failure},     // the ten marks are used up
        {12, 20, 1, 0, true, Status::VIPCrashed},  // a VIP crash, marks left
        {12, 20, 1, 0, false, Status::Failure},    // ended short of the goal otherwise
        {0, 0, 0, 0, false, Status::Success},
    };
    for (const Case& c : cases) {
        EndGameInfo info(c.crossed, c.needed, c.angry, c.accident, c.vip, false);
        EXPECT_EQ(info.Status, c.expected) << c.crossed << "/" << c.needed << " " << c.angry << "+"
                                           << c.accident << " vip " << c.vip;
    }
    EXPECT_EQ(EndGameInfo(0, 25, 0, 0, false, false).GetCarCrossed(), "0 / 25");
    EXPECT_EQ(EndGameInfo(12, 20, 0, 0, false, false).GetCarCrossed(), "12 / 20");
}

// ---- goal screen and HUD -------------------------------------------------------------------

TEST(GoalScreenTest, CoversTheLevelUntilStartedAndWritesTheGoal) {
    Level l;
    auto* gm = Veloran::GameManager::Instance();
    auto* goal = l.Find<Veloran::GoalScreen>();
    ASSERT_TRUE(gm && goal);
    EXPECT_FALSE(gm->LevelActive());
    EXPECT_FALSE(HudCanvas()->Enabled());
    // The playfield is blurred at full strength behind the goal screen; the pause menu reaches the
    // same value.
    EXPECT_FLOAT_EQ(Veloran::InGameMenu::Instance()->BlurStrength(), 3.0f);
    EXPECT_EQ(l.Count(Event::OnGoalScreen), 1u);
    EXPECT_EQ(goal->Goal->text, LocalizationManager::GetMessage("goal1") + " 20 " +
                                    LocalizationManager::GetMessage("goal2"));
    EXPECT_EQ(goal->CountryName->text, LocalizationManager::GetMessage("City_02"));
    // The line follows the authored text ("Deliver 20 cars to win", 22 characters).
    EXPECT_FLOAT_EQ(goal->Line->Object().LocalScale().x, 22 * goal->LineToCharRatio);
    // Nothing is stored in the fresh data folder, so chaos mode is not unlocked yet.
    EXPECT_FALSE(goal->chaosModeButton->interactable);

    // Pause does nothing on the goal screen.
    l.Press(l.Named("PauseButton"));
    EXPECT_FALSE(gm->GamePaused());

    l.Start();
    EXPECT_TRUE(gm->LevelActive());
    EXPECT_FALSE(goal->Object().ActiveSelf());
    EXPECT_TRUE(HudCanvas()->Enabled());
    // After the start the blur fades out over time, so the test waits before it expects exactly 0
    // and the blur image switched off.
    l.d.RunFor(0.6);
    EXPECT_FLOAT_EQ(Veloran::InGameMenu::Instance()->BlurStrength(), 0.0f);
    EXPECT_FALSE(Veloran::InGameMenu::Instance()->BlurTexture->Object().ActiveSelf());
}

TEST(GoalScreenTest, ChaosButtonWhileNotInteractableShowsTheChaosPage) {
    Level l;
    auto* gm = Veloran::GameManager::Instance();
    auto* menu = Veloran::InGameMenu::Instance();
    // The button is not interactable here, yet the press is answered: it opens the explanation
    // page and leaves the level unstarted.
    l.Press(l.Named("ChaosButton"));
    EXPECT_TRUE(menu->ChaosMode->Object().ActiveSelf());
    EXPECT_FALSE(gm->ChaosMode());
    EXPECT_FALSE(gm->LevelActive());
    EXPECT_TRUE(l.Find<Veloran::GoalScreen>()->Object().ActiveSelf());
    EXPECT_EQ(l.Count(Event::PlayUIForward), 1u);
    EXPECT_EQ(menu->chaosModeExplanationTitle->text, LocalizationManager::GetMessage("Chaos Mode"));

    // Closing it fades it out and removes it 1.01 s later.
    l.d.RunFor(0.5);
    l.Press(l.Named("Close"));
    // Press has already run one more frame after the click, so this check comes about 0.92 s after
    // it, when the page is still there. Another 0.2 s passes the 1.01 s and the page is gone.
    l.d.RunFor(0.9);
    EXPECT_TRUE(menu->ChaosMode->Object().ActiveSelf());
    l.d.RunFor(0.2);
    EXPECT_FALSE(menu->ChaosMode->Object().ActiveSelf());
}

TEST(GoalScreenTest, ChaosButtonStartsChaosModeAfterThreeStars) {
    using Veloran::SavedData::LevelState;
    // Passed as `prepare`, because the goal screen decides whether the chaos button is
    // interactable when the level is set up.
    Level l(false, 720, 1280, 20, 3, [] {
        Veloran::SavedData::GameProgress::StarsReceived =
            std::vector<LevelState>(4, LevelState::ThreeStar);
    });
    auto* gm = Veloran::GameManager::Instance();
    ASSERT_TRUE(l.Find<Veloran::GoalScreen>()->chaosModeButton->interactable);
    l.Press(l.Named("ChaosButton"));
    EXPECT_TRUE(gm->ChaosMode());
    EXPECT_TRUE(gm->LevelActive());
    EXPECT_FALSE(Veloran::InGameMenu::Instance()->ChaosMode->Object().ActiveSelf());
    EXPECT_EQ(l.Count(Event::PlayUIForward), 2u);  // the start's and the chaos button's
}

TEST(HudTest, ProgressMarksAndTheLastMarkEndsTheLevel) {
    Level l;
    l.Start();
    auto* hud = Veloran::InGameUIManager::Instance();
    auto* bar = hud->ProgressBar.Get();
    ASSERT_EQ(hud->DiamondCount(), 10u);
    // A value at or above the current one plays the gain animation, a lower one the lose
    // animation: 0.25 is a gain, 0.1 a loss, and 0.1 again a gain.
    hud->ChangeScoreFillAmount(0.25f);
    EXPECT_EQ(bar->CurrentStateName(), "Progress_Gain");
    hud->ChangeScoreFillAmount(0.1f);
    EXPECT_EQ(bar->CurrentStateName(), "Progress_Lose");
    hud->ChangeScoreFillAmount(0.1f);  // unchanged counts as a gain
    EXPECT_EQ(bar->CurrentStateName(), "Progress_Gain");
    EXPECT_FLOAT_EQ(hud->FillAmount(), 0.1f);

    auto* gm = Veloran::GameManager::Instance();
    // Nine of ten marks: the ninth diamond is crossed, the tenth is not, and the level has no
    // result yet.
    for (int i = 0; i < 9; ++i) hud->IncreaseCross();
    l.d.Step();
    EXPECT_TRUE(l.Named("Cross", l.Named("Diamond9"))->ActiveSelf());
    EXPECT_FALSE(l.Named("Cross", l.Named("Diamond10"))->ActiveSelf());
    EXPECT_FALSE(gm->LastResult().has_value());
    // The tenth mark ends the level inside this call, so the result is there without another
    // frame.
    hud->IncreaseCross();
    ASSERT_TRUE(gm->LastResult().has_value());
    hud->IncreaseCross();  // after the last mark: nothing
    // The extra call did not count further, which would have run past the ten diamonds.
    EXPECT_EQ(hud->CurrentCrossIndex(), 10);
    EXPECT_FALSE(HudCanvas()->Enabled());
}

// ---- pause menu ----------------------------------------------------------------------------

TEST(PauseMenuTest, PauseAndContinueSwitchMenuHudAndBlurAtOnce) {
    Level l;
    l.Start();
    // Lets the blur of the goal screen fade out first, so the strength found after the pause comes
    // from the pause alone.
    l.d.RunFor(0.6);
    auto* gm = Veloran::GameManager::Instance();
    auto* menu = Veloran::InGameMenu::Instance();
    l.Press(l.Named("PauseButton"));
    EXPECT_TRUE(gm->GamePaused());
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    EXPECT_TRUE(menu->PauseMenuParent->ActiveSelf());
    EXPECT_FALSE(HudCanvas()->Enabled());
    EXPECT_FLOAT_EQ(menu->BlurStrength(), 3.0f);
    EXPECT_EQ(l.Named("Title", menu->PauseMenuParent.Get())->GetComponent<engine::ui::Text>()->text,
              LocalizationManager::GetMessage("PAUSED"));

    // The time scale is 0 here, so this press also shows that the menu still handles input while
    // game time stands still.
    l.Press(l.Named("Continue", menu->PauseMenuParent.Get()));
    EXPECT_FALSE(gm->GamePaused());
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_FALSE(menu->PauseMenuParent->ActiveSelf());
    EXPECT_TRUE(HudCanvas()->Enabled());
    // Checked straight after the press: leaving the pause menu removes the blur at once, unlike
    // the fade after the goal screen.
    EXPECT_FLOAT_EQ(menu->BlurStrength(), 0.0f);
    EXPECT_FALSE(menu->BlurTexture->Object().ActiveSelf());
    EXPECT_EQ(l.Count(Event::PlayUIForward), 2u);  // start, pause
    EXPECT_EQ(l.Count(Event::PlayUIBackward), 1u);
}

TEST(PauseMenuTest, SoundButtonTwiceRestoresStateAndLabel) {
    Level l;
    l.Start();
    l.Press(l.Named("PauseButton"));
    auto* pause = l.Find<Veloran::PauseMenuUI>();
    engine::GameObject* sound = &pause->SoundButton->Object();
    ASSERT_TRUE(pause->SoundButton->interactable);
    const std::string onLabel = pause->soundText->text;
    EXPECT_EQ(onLabel, LocalizationManager::GetMessage("SOUND ON"));
    l.Press(sound);
    // The button's interactable flag doubles as the state of the sound: true means on. It
    // therefore has to answer presses while the flag is false, or the sound could not be switched
    // back on.
    EXPECT_FALSE(pause->SoundButton->interactable);
    EXPECT_EQ(pause->soundText->text, LocalizationManager::GetMessage("SOUND OFF"));
    l.Press(sound);  // answered although the button is not interactable
    EXPECT_TRUE(pause->SoundButton->interactable);
    EXPECT_EQ(pause->soundText->text, onLabel);
}

TEST(PauseMenuTest, ColourBlindOnPlaysForwardOffPlaysBackward) {
    Level l;
    l.Start();
    l.Press(l.Named("PauseButton"));
    auto* pause = l.Find<Veloran::PauseMenuUI>();
    auto* gm = Veloran::GameManager::Instance();
    engine::GameObject* button = &pause->ColorBlindButton->Object();
    // Drops the sounds of the start and the pause, so the exact list sizes below count only the
    // presses on this button.
    l.sounds.clear();
    l.Press(button);
    EXPECT_TRUE(gm->ColorBlindMode());
    // The flag runs opposite to the mode: the button is not interactable while colour-blind mode
    // is on.
    EXPECT_FALSE(pause->ColorBlindButton->interactable);
    ASSERT_EQ(l.sounds.size(), 1u);
    EXPECT_EQ(l.sounds[0].first, Event::PlayUIForward);
    l.Press(button);
    EXPECT_FALSE(gm->ColorBlindMode());
    ASSERT_EQ(l.sounds.size(), 2u);
    EXPECT_EQ(l.sounds[1].first, Event::PlayUIBackward);
}

TEST(PauseMenuTest, NavigationTakesNoFurtherPress) {
    Level l;
    l.Start();
    l.Press(l.Named("PauseButton"));
    auto* pause = l.Find<Veloran::PauseMenuUI>();
    l.Press(l.Named("Restart", &pause->Object()));
    // With the raycaster off the menu no longer receives pointer hits, so a second press cannot
    // start another navigation.
    EXPECT_FALSE(pause->ParentRaycaster->Enabled());
}

// ---- end screen ----------------------------------------------------------------------------

struct Reveal {
    std::vector<std::pair<double, std::string>> events;
};

/// Runs the reveal in 0.05 s steps up to 3.2 s, noting when Main, the texts and the stars
/// appear.
void RunReveal(Level& l, Veloran::LevelEndScreen& s, double& mainAt, double& textAt,
               double starAt[3]) {
    const double t0 = l.e.Time().time;
    // -1 stands for "not seen yet". A caller can test for a value below 0 to learn that something
    // did not appear at all.
    mainAt = textAt = -1;
    for (int i = 0; i < 3; ++i) starAt[i] = -1;
    // In the same order as `starAt`, so index 0 is Star1. A star counts as shown once its animator
    // is enabled.
    engine::anim::Animator* stars[3] = {s.Star1.Get(), s.Star2.Get(), s.Star3.Get()};
    // Runs a little past 3.0 s, when the third star is due.
    while (l.e.Time().time - t0 < 3.2) {
        l.d.Step();
        const double t = l.e.Time().time - t0;
        // Keeps the first frame in which the condition held, so a time can be up to one step late;
        // the callers' tolerances allow for that.
        if (mainAt < 0 && s.Main->ActiveSelf()) mainAt = t;
        if (textAt < 0 && s.EndTitleText->color.a > 0) textAt = t;
        for (int i = 0; i < 3; ++i)
            if (starAt[i] < 0 && stars[i]->Enabled()) starAt[i] = t;
    }
}

TEST(EndScreenTest, ChaosSuccessTimeline) {
    Level l;
    auto* gm = Veloran::GameManager::Instance();
    l.Press(l.Named("NormalButton"));
    // The level is started the normal way and switched to chaos mode afterwards, so the end screen
    // picks the chaos stars.
    gm->ActivateChaosMode();
    auto* s = l.Find<Veloran::LevelEndScreen>();
    l.sounds.clear();
    const double t0 = l.e.Time().time;
    // Hands the result straight to the menu, so no cars have to be driven. No step has run when
    // the checks below read the screen: they see the state before the reveal.
    Veloran::InGameMenu::Instance()->ShowEndScreen(EndGameInfo(20, 20, 0, 0, false, false));
    EXPECT_EQ(s->EndTick->GetController(), s->TickSuccessController);
    EXPECT_EQ(s->EndBG->sprite, s->SuccessBG);
    EXPECT_EQ(s->EndTitleText->text, LocalizationManager::GetMessage("RH_SuccessText"));
    EXPECT_EQ(s->EndTitleText->color.a, 0.0f);
    EXPECT_FALSE(s->Main->ActiveSelf());
    EXPECT_TRUE(s->PlayNextButton->interactable);
    ASSERT_GE(l.sounds.size(), 2u);
    EXPECT_EQ(l.sounds[0].first, Event::PlayAtLevelEnd);
    EXPECT_EQ(l.sounds[1].first, Event::OnEndScreen);
    for (auto* star : {s->Star1.Get(), s->Star2.Get(), s->Star3.Get()}) {
        EXPECT_EQ(star->GetController(), s->RH_StarSuccessController);
        EXPECT_FALSE(star->Enabled());
    }
    double mainAt, textAt, starAt[3];
    RunReveal(l, *s, mainAt, textAt, starAt);
    EXPECT_NEAR(mainAt, 1.0, 0.03);
    EXPECT_NEAR(textAt, 1.5, 0.05);
    // The stars come half a second apart: 2.0, 2.5 and 3.0 s.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(starAt[i], 2.0 + 0.5 * i, 0.03) << i;
    std::vector<double> rh;
    // The observer stored engine time with each sound. RunReveal started without a step after
    // `t0`, so both lists use the same zero and must show the same times.
    for (const auto& [ev, t] : l.sounds)
        if (ev == Event::PlayStarRHYes) rh.push_back(t - t0);
    ASSERT_EQ(rh.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rh[static_cast<size_t>(i)], 2.0 + 0.5 * i, 0.03);
    EXPECT_EQ(l.Count(Event::PlayStarNo), 0u);
    EXPECT_FLOAT_EQ(s->EndBG->color.a, 1.0f);
}

TEST(EndScreenTest, FailureTimelineAndChaosBanner) {
    Level l;
    l.Start();
    auto* s = l.Find<Veloran::LevelEndScreen>();
    l.sounds.clear();
    // 4 angry and 6 accidents make ten marks, which fails the level. The last argument is true
    // here and brings up the rush hour banner checked below.
    Veloran::InGameMenu::Instance()->ShowEndScreen(EndGameInfo(12, 20, 4, 6, false, true));
    EXPECT_EQ(s->EndTick->GetController(), s->TickFailController);
    EXPECT_EQ(s->EndBG->sprite, s->FailureBG);
    EXPECT_EQ(s->EndTitleText->text, LocalizationManager::GetMessage("FailedText"));
    EXPECT_EQ(s->EndLine1->text, LocalizationManager::GetMessage("EndLine1Text") + " : 12 / 20");
    // A failed level still reveals three stars: the first uses the fail controller, the others the
    // null controller, and all three play the "no" sound.
    EXPECT_EQ(s->Star1->GetController(), s->StarFailController);
    EXPECT_EQ(s->Star2->GetController(), s->StarNullController);
    EXPECT_EQ(s->Star3->GetController(), s->StarNullController);
    // Level 1 with nothing stored: the next level is locked.
    EXPECT_FALSE(s->PlayNextButton->interactable);
    double mainAt, textAt, starAt[3];
    RunReveal(l, *s, mainAt, textAt, starAt);
    EXPECT_NEAR(starAt[2], 3.0, 0.03);
    EXPECT_EQ(l.Count(Event::PlayStarNo), 3u);
    EXPECT_EQ(l.Count(Event::PlayStarYes), 0u);
    EXPECT_EQ(l.Count(Event::PlayRushHourUnlocked), 1u);
    EXPECT_TRUE(s->RushHourUnlocked->Object().ActiveSelf());
    EXPECT_FLOAT_EQ(s->EndLine3->color.a, 1.0f);
}

TEST(EndScreenTest, VipCrashShowsTheNoticeAndNoStars) {
    Level l;
    l.Start();
    auto* s = l.Find<Veloran::LevelEndScreen>();
    l.sounds.clear();
    // One mark and a VIP crash with 5 of 20 cars: neither success nor ten marks, so the crash
    // decides the result.
    Veloran::InGameMenu::Instance()->ShowEndScreen(EndGameInfo(5, 20, 1, 0, true, false));
    EXPECT_EQ(s->EndBG->sprite, s->VIPCrashedBG);
    EXPECT_EQ(s->EndTitleText->text, LocalizationManager::GetMessage("VIPCrashText"));
    double mainAt, textAt, starAt[3];
    RunReveal(l, *s, mainAt, textAt, starAt);
    // Still -1 after the whole reveal, so no star was shown.
    for (double t : starAt) EXPECT_LT(t, 0);
    EXPECT_EQ(
        l.Count(Event::PlayStarNo) + l.Count(Event::PlayStarYes) + l.Count(Event::PlayStarRHYes),
        0u);
    EXPECT_FLOAT_EQ(s->InformationText->color.a, 1.0f);
    EXPECT_EQ(s->InformationText->text, LocalizationManager::GetMessage("VIPInformationText"));
    // The car count line stays transparent, since the notice is shown in this case.
    EXPECT_EQ(s->EndLine1->color.a, 0.0f);
}

TEST(EndScreenTest, MutedStarsAppearSilently) {
    Level l;
    l.Start();
    auto* s = l.Find<Veloran::LevelEndScreen>();
    // Called before the end screen opens. It silences only the stars: the sound for the end of the
    // level is still expected once.
    s->MuteStarsSound();
    l.sounds.clear();
    Veloran::InGameMenu::Instance()->ShowEndScreen(EndGameInfo(20, 20, 1, 0, false, false));
    l.d.RunFor(3.2);
    EXPECT_TRUE(s->Star3->Enabled());
    EXPECT_EQ(s->Star2->GetController(), s->StarFailController);
    EXPECT_EQ(l.Count(Event::PlayStarYes) + l.Count(Event::PlayStarNo), 0u);
    EXPECT_EQ(l.Count(Event::PlayAtLevelEnd), 1u);
}

TEST(EndScreenTest, PlayNextAfterTheLastLevelShowsTheGameCompletePage) {
    // Scene 5 is the last of the six in the build list, so there is no next level to load.
    Level l(false, 720, 1280, 20, 5);
    l.Start();
    auto* s = l.Find<Veloran::LevelEndScreen>();
    auto* menu = Veloran::InGameMenu::Instance();
    menu->ShowEndScreen(EndGameInfo(20, 20, 0, 0, false, false));
    l.d.RunFor(3.2);
    l.Press(&s->PlayNextButton->Object());
    // Input is blocked right after the press and comes back within the following second, so the
    // end screen can be used again.
    EXPECT_FALSE(s->ParentRaycaster->Enabled());
    EXPECT_TRUE(menu->GameComplete->Object().ActiveSelf());
    EXPECT_EQ(l.Count(Event::OnGameCompletePage), 1u);
    l.d.RunFor(1.0);
    EXPECT_TRUE(s->ParentRaycaster->Enabled());
}

// ---- menu buttons --------------------------------------------------------------------------

TEST(MenuButtonTest, PlayButtonAccentOnlyWhileInteractableAndWithTheImageAlpha) {
    // A bare engine without a level is enough here; the pointer handlers are called directly, not
    // through screen positions.
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    engine::GameObject* o = e.CreateObject("Button");
    auto* image = o->AddComponent<engine::ui::Image>();
    auto* button = o->AddComponent<engine::ui::Button>();
    auto* label = e.CreateObject("Label", o)->AddComponent<engine::ui::Text>();
    auto* pb = o->AddComponent<PlayButton>();
    pb->text = engine::Ref<engine::ui::Text>(label);
    pb->negativeSpace = {0.2f, 0.4f, 0.6f, 1};
    image->color.a = 0.5f;
    d.Step();
    EXPECT_EQ(label->color, (engine::Color{1, 1, 1, 0.5f}));
    pb->OnPointerPress({});
    d.Step();
    // The colour comes from `negativeSpace` but the alpha from the image: the label gets 0.5, not
    // the 1 given above.
    EXPECT_EQ(label->color, (engine::Color{0.2f, 0.4f, 0.6f, 0.5f}));
    pb->OnPointerLeave({});  // a press is remembered after the pointer leaves
    button->interactable = false;
    d.Step();
    EXPECT_EQ(label->color, (engine::Color{1, 1, 1, 0.5f}));
    button->interactable = true;
    // The button is interactable again, so a press that was still remembered would bring the
    // accent back; white shows that disabling cleared it.
    pb->SetEnabled(false);  // disabling forgets the press
    pb->SetEnabled(true);
    d.Step();
    EXPECT_EQ(label->color, (engine::Color{1, 1, 1, 0.5f}));
}

TEST(MenuButtonTest, SpecialButtonColourRules) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    const float g = SpecialButton::DarkGrey;
    // Builds a button with a label and returns raw pointers; the engine owns the objects, so they
    // are valid while `e` lives.
    auto make = [&](bool toggle) {
        engine::GameObject* o = e.CreateObject("Button");
        o->AddComponent<engine::ui::Image>();
        auto* b = o->AddComponent<engine::ui::Button>();
        auto* label = e.CreateObject("Label", o)->AddComponent<engine::ui::Text>();
        auto* sb = o->AddComponent<SpecialButton>();
        sb->text = engine::Ref<engine::ui::Text>(label);
        sb->toggle = toggle;
        return std::make_tuple(b, label, sb);
    };
    auto [tb, tl, ts] = make(true);
    auto [nb, nl, ns] = make(false);
    d.Step();
    EXPECT_EQ(tl->color.r, g);
    EXPECT_EQ(nl->color.r, g);

    // Toggle mode: white the frame after the button turns non-interactable; hover is ignored.
    ts->OnPointerEnter({});
    tb->interactable = false;
    // The label follows one frame behind the button: still grey after the first step and white
    // after the second. The way back has the same delay.
    d.Step();
    EXPECT_EQ(tl->color.r, g);
    d.Step();
    EXPECT_EQ(tl->color.r, 1.0f);
    tb->interactable = true;
    d.Step();
    EXPECT_EQ(tl->color.r, 1.0f);
    d.Step();
    EXPECT_EQ(tl->color.r, g);

    // Outside toggle mode: a press stays white until the button stops being interactable.
    ns->OnPointerPress({});
    d.Step();
    EXPECT_EQ(nl->color.r, 1.0f);
    nb->interactable = false;
    // Two steps, because the colour may again need one frame more than the change of the button.
    d.Step();
    d.Step();
    EXPECT_EQ(nl->color.r, g);
}

// ---- screenshots ---------------------------------------------------------------------------

engine::Color Pixel(const engine::render::TextureData& img, engine::Vec2 screen) {
    // Screen positions count up from the bottom and image rows down from the top, so y is flipped:
    // at a height of 1280, y 0 reads row 1279.
    return img.PixelAt(static_cast<int>(screen.x), img.Height() - 1 - static_cast<int>(screen.y));
}

void Save(const engine::render::TextureData& img, const std::string& name) {
    // Pictures are written only when the variable is set; the checks themselves read the frame in
    // memory.
    if (const char* dir = std::getenv("VELORAN_SCREENSHOT_DIR"))
        engine::render::SavePng(img, std::string(dir) + "/" + name + ".png");
}

TEST(ScreenshotTest, GoalScreenOverABlurredPlayfield) {
    // Runs in portrait and in landscape, since the blur copy and the layout depend on the screen
    // size.
    for (auto [w, h] : {std::pair{720, 1280}, std::pair{1280, 720}}) {
        Level l(true, w, h);
        l.d.Step(2);
        auto* r = l.e.FindSystem<engine::render::Renderer>();
        auto frame = r->CaptureFrame();
        ASSERT_TRUE(frame);
        Save(*frame, w < h ? "goal" : "goal_landscape");
        auto* blur = l.Find<Veloran::BlurOverlay>();
        ASSERT_TRUE(blur && blur->ShowsCopy());
        // The white road down the middle is smeared: beside it the copy is lighter than the
        // green field, and no pixel of the copy is pure white.
        auto copy = blur->Copy();
        int cx = copy->Width() / 2, cy = copy->Height() / 10;
        // Half the road's width in pixels of the copy: 0.6 units, with the screen height showing
        // 10 units, divided by the copy's reduction. At a height of 1280 that is 76.8 screen
        // pixels before the division.
        const int half = static_cast<int>(0.6f * h / 10.0f / blur->Downsample);
        // Two pixels inside the road's edge, three outside it, and one near the left border as
        // plain field. Red is compared because the field has little of it and the white road has
        // it in full.
        engine::Color inside = copy->PixelAt(cx + half - 2, cy);
        engine::Color outside = copy->PixelAt(cx + half + 3, cy);
        engine::Color far = copy->PixelAt(2, cy);
        EXPECT_LT(inside.r, 0.97f);
        EXPECT_GT(outside.r, far.r + 0.05f);
        // The start button is drawn in its green.
        engine::Color btn = Pixel(*frame, l.At(l.Named("NormalButton")) + engine::Vec2{-150, 0});
        EXPECT_GT(btn.g, btn.r + 0.3f);
        // The playfield stands still behind the goal screen: the one copy serves while the
        // player reads it (no capture every few frames).
        const int captures = blur->Captures();
        // Twelve steps are 0.24 s, long enough for a capture every few frames to show up in the
        // count.
        l.d.Step(12);
        EXPECT_EQ(blur->Captures(), captures);
        EXPECT_TRUE(blur->ShowsCopy());
    }
}

TEST(ScreenshotTest, HudPauseAndEnd) {
    Level l(true);
    l.Start();
    l.d.RunFor(0.7);
    auto* hud = Veloran::InGameUIManager::Instance();
    hud->ChangeScoreFillAmount(0.6f);
    hud->IncreaseCross();
    hud->IncreaseCross();
    l.d.RunFor(0.5);
    auto* r = l.e.FindSystem<engine::render::Renderer>();
    auto frame = r->CaptureFrame();
    Save(*frame, "hud");
    engine::ui::UIRect bar;
    hud->ProgressBar->GetComponent<engine::ui::RectTransform>()->ScreenRect(bar);
    // The bar is filled to 0.6, so a point at 30 percent of its width lies in the filled part and
    // one at 90 percent in the empty part.
    engine::Color filled = Pixel(*frame, {bar.min.x + bar.Size().x * 0.3f, bar.Center().y});
    engine::Color empty = Pixel(*frame, {bar.min.x + bar.Size().x * 0.9f, bar.Center().y});
    EXPECT_GT(filled.g, 0.6f);
    EXPECT_LT(empty.g, 0.4f);
    // Two marks were given, so the first diamond is crossed and turns red, while the tenth is open
    // and stays green.
    engine::Color crossed = Pixel(*frame, l.At(l.Named("Diamond1")));
    engine::Color open = Pixel(*frame, l.At(l.Named("Diamond10")) + engine::Vec2{0, -5});
    EXPECT_GT(crossed.r, crossed.g);
    EXPECT_GT(open.g, open.r);

    l.Press(l.Named("PauseButton"));
    l.d.Step();
    frame = r->CaptureFrame();
    Save(*frame, "pause");
    engine::GameObject* pauseMenu = Veloran::InGameMenu::Instance()->PauseMenuParent.Get();
    engine::Color pill =
        Pixel(*frame, l.At(l.Named("Continue", pauseMenu)) + engine::Vec2{-150, 0});
    EXPECT_GT(pill.r, 0.85f);
    l.Press(l.Named("Continue", pauseMenu));
    // Time has to be running again before the end screen, whose reveal plays over time.
    ASSERT_FALSE(Veloran::GameManager::Instance()->GamePaused());

    Veloran::GameManager::Instance()->ActivateChaosMode();
    Veloran::InGameMenu::Instance()->ShowEndScreen(EndGameInfo(20, 20, 0, 1, false, true));
    // Past the third star at 3.0 s, with time left for its animation.
    l.d.RunFor(3.8);
    frame = r->CaptureFrame();
    Save(*frame, "end");
    auto* s = l.Find<Veloran::LevelEndScreen>();
    // The one accident costs a star: the first is lit and the third is dark, so the sums of their
    // colours differ clearly.
    engine::Color star1 = Pixel(*frame, l.At(&s->Star1->Object()));
    engine::Color star3 = Pixel(*frame, l.At(&s->Star3->Object()));
    EXPECT_GT(star1.r, star1.g + 0.2f);  // the chaos star's magenta
    EXPECT_LT(star3.r + star3.g + star3.b, star1.r + star1.g + star1.b);  // missed: dark
}

TEST(ScreenshotTest, EndScreenMarksShakeWhereTheyWereLaidOut) {
    // The success tick and the failure and VIP-crash crosses play in their place: the crosses'
    // shake moves them sideways a little and never over the stars or the title below.
    struct Case {
        const char* name;
        EndGameInfo info;
    };
    const Case cases[] = {{"end_success", EndGameInfo(20, 20, 1, 0, false, false)},
                          {"end_failure", EndGameInfo(12, 20, 4, 6, false, false)},
                          {"end_vip", EndGameInfo(5, 20, 1, 0, true, false)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level l(true);
        l.Start();
        auto* s = l.Find<Veloran::LevelEndScreen>();
        engine::GameObject& tick = s->EndTick->Object();
        // Read before the end screen opens, so it is the authored place that the animation has to
        // return to.
        const engine::Vec3 place = tick.LocalPosition();
        Veloran::InGameMenu::Instance()->ShowEndScreen(c.info);
        float sideways = 0, upDown = 0;
        for (int i = 0; i < 200; ++i) {  // four seconds: the whole reveal
            l.d.Step();
            const engine::Vec3 p = tick.LocalPosition();
            // Keeps the largest distance of any frame; looking only at the end would miss a shake
            // that swings out and comes back.
            sideways = std::max(sideways, std::fabs(p.x - place.x));
            upDown = std::max(upDown, std::fabs(p.y - place.y));
        }
        EXPECT_LE(sideways, 10.0f);
        // Compared exactly, since the shake must not touch the height at all, and afterwards the
        // mark must be back precisely where it was.
        EXPECT_EQ(upDown, 0.0f);
        EXPECT_EQ(tick.LocalPosition(), place);
        auto frame = l.e.FindSystem<engine::render::Renderer>()->CaptureFrame();
        ASSERT_TRUE(frame);
        Save(*frame, c.name);
    }
}

}  // namespace
