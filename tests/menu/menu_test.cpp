// The menu scenes on the packaged content: the logo screen's timing, the level-select list and
// its requests, the cloud switch, the main menu's play and back key, and the title.
#include <algorithm>

#include "Audio/SoundManager.h"
#include "menu_fixture.h"

namespace menu_test {
namespace {

// In a States list the position is the level index: 0 is the tutorial, 1 the first regular level.
// Locked closes a level, while ZeroStar already counts as open, so {Z, S2, Z, L} has level 2 as
// its last open one. The lists saved below hold one state more than the list has entries, for
// example 13 states for 12 entries.
constexpr LevelState L = LevelState::Locked;
constexpr LevelState Z = LevelState::ZeroStar;
constexpr LevelState S2 = LevelState::TwoStar;
constexpr LevelState S3 = LevelState::ThreeStar;  // a finished tutorial
constexpr LevelState S6 = LevelState::SixStar;

// ---- logo screen ------------------------------------------------------------------------------

struct LogoCase {
    const char* name;
    int usingCloud;  // -1: no preference stored
    bool early;      // the menu may come before the logo time is up
};

class LogoTiming : public MenuTest, public ::testing::WithParamInterface<LogoCase> {};

// Runs once per LogoCase. The preference has to be stored before scene 0 loads, because the logo
// screen decides from it how long to hold the menu.
TEST_P(LogoTiming, HoldsTheMenuUntilTheLogoTimeUnlessTheCloudIsOff) {
    Boot();
    // A value of -1 skips the write, so that case covers the default for a missing key rather than
    // a stored number.
    if (GetParam().usingCloud >= 0)
        engine::platform::Preferences::SetInt("UsingCloud", GetParam().usingCloud);
    E().LoadSceneNow(0);
    double switchedAt = -1;
    // Steps one frame at a time, so the switch is timed to within 1/60 s. If the menu has not come
    // after 7 s the loop gives up with switchedAt still -1, which the assertion below reports.
    while (driver->Seconds() < 7.0 && switchedAt < 0) {
        Step();
        if (E().ActiveSceneIndex() == 1) switchedAt = driver->Seconds();
    }
    ASSERT_GE(switchedAt, 0) << "the main menu never came";
    if (GetParam().early) {
        EXPECT_LT(switchedAt, 0.5);
    } else {
        // The upper bound leaves 0.2 s, or 12 frames at 60 frames per second, for the scene change
        // itself after the 5 s hold.
        EXPECT_GE(switchedAt, 5.0);
        EXPECT_LT(switchedAt, 5.2);
    }
}

// The last argument turns each case's name into the suffix of its test name. GoogleTest accepts
// just letters, digits and underscores there, and the names must differ from each other.
INSTANTIATE_TEST_SUITE_P(Menu, LogoTiming,
                         ::testing::Values(LogoCase{"NoPreference", -1, false},
                                           LogoCase{"CloudOn", 1, false},
                                           LogoCase{"CloudOff", 0, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The first frame has to find the image active but nearly transparent. An image that started
// opaque would fail the 0.2 limit even though it passes the check after the fade.
TEST_F(MenuTest, LogoFadesItsImageIn) {
    Boot();
    E().LoadSceneNow(0);
    Step();
    engine::GameObject* loading = Obj("LogoCanvas/Loading");
    ASSERT_TRUE(loading);
    auto* image = loading->GetComponent<engine::ui::Image>();
    EXPECT_TRUE(loading->ActiveSelf());
    EXPECT_LT(image->color.a, 0.2f);
    RunFor(1.2);
    EXPECT_NEAR(image->color.a, 1.0f, 1e-4f);
}

// ---- level select: the list ---------------------------------------------------------------

TEST_F(MenuTest, ListHasOneEntryPerLevelWithCityNamesLocksAndStars) {
    Boot(11);  // 2 + 12 scenes
    States states(13, L);
    states[0] = Z;
    states[1] = S2;
    states[2] = S6;
    SaveStates(states);
    OpenMenu();
    LevelSelectScreen* s = Select();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->allButton.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        LevelButton* b = s->allButton[static_cast<size_t>(i)].Get();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->Object().Name(), fmt::format("Level {}", i));
    }
    // Entry 0 takes its name from the localized word for the tutorial. The others go through their
    // level data: entry 1 is scene 3, whose Level3.json says City_01, and entry 11 is scene 13
    // with City_11. The English names rely on the en_US override set in Boot.
    EXPECT_EQ(s->allButton[0]->CityName(), LocalizationManager::GetMessage("Tutorial"));
    EXPECT_EQ(s->allButton[1]->CityName(), "Harborview");
    EXPECT_EQ(s->allButton[11]->CityName(), "Cedar Falls");

    LevelButton* sixStars = s->allButton[2].Get();
    EXPECT_TRUE(sixStars->StarImageComponent->Object().ActiveSelf());
    EXPECT_FALSE(sixStars->LockedImageComponent->Object().ActiveSelf());
    // StarsSprites is indexed by the number of stars, so SixStar must show sprite 6 and TwoStar
    // sprite 2. A shift by one in either the enum or the sprite list fails here.
    EXPECT_EQ(sixStars->StarImageComponent->sprite, s->StarsSprites[6]);
    EXPECT_EQ(s->allButton[1]->StarImageComponent->sprite, s->StarsSprites[2]);
    LevelButton* locked = s->allButton[5].Get();
    EXPECT_TRUE(locked->LockedImageComponent->Object().ActiveSelf());
    EXPECT_FALSE(locked->StarImageComponent->Object().ActiveSelf());
}

TEST_F(MenuTest, EntryWithoutLevelDataIsNamedByItsIndex) {
    Boot();
    engine::Engine& e = E();
    // Replaces the list that Boot set and must come before OpenMenu. Four scenes less the logo and
    // the menu leave two entries.
    e.SetBuildList({"Scenes/0.scene.json", "Scenes/1.scene.json", "Scenes/2.scene.json",
                    "Scenes/40.scene.json"});
    engine::LogCapture log;
    OpenMenu();
    ASSERT_EQ(Select()->allButton.size(), 2u);
    // The fallback name is the list index, 1, and not the build index 3 or the 40 in the scene's
    // file name.
    EXPECT_EQ(Select()->allButton[1]->CityName(), "1");
}

// One opening of the list. Empty states mean that nothing is saved at all, and expected is checked
// against both LastUnlockedLevel and the scroller's selection.
struct StartCase {
    const char* name;
    States states;
    int preselect;  // level index, -1: none
    int expected;
};

class ListStart : public MenuTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ListStart, OpensOnTheLastUnlockedLevelUnlessOneIsPreselected) {
    Boot(11);
    if (!GetParam().states.empty()) SaveStates(GetParam().states);
    MenuRequests::ShowLevelSelect();
    // SelectLevel takes a scene's build index. Scenes 0 and 1 are the logo and the menu, so level
    // 7 is asked for as scene 9.
    if (GetParam().preselect >= 0) LevelSelectScreen::SelectLevel(GetParam().preselect + 2);
    OpenMenu();
    EXPECT_EQ(Select()->LastUnlockedLevel, GetParam().expected);
    EXPECT_EQ(Select()->ScrollObject->SelectedIndex(), GetParam().expected);
    EXPECT_EQ(MenuRequests::SelectLevelIndex, -1) << "a preselection acts once";
}

// Without a save, level 1 is already open, so the list starts there. In the second case levels 0
// to 4 are open and 5 is the first locked one, which gives 4. In the third the states alone would
// give 2, but the preselected level 7 wins although it is locked.
INSTANTIATE_TEST_SUITE_P(
    Menu, ListStart,
    ::testing::Values(StartCase{"FreshInstall", {}, -1, 1},
                      StartCase{"LastUnlocked", {Z, S2, Z, Z, Z, L, L, L, L, L, L, L, L}, -1, 4},
                      StartCase{"LeftLevelScene9", {Z, S2, Z, L, L, L, L, L, L, L, L, L, L}, 7, 7}),
    [](const auto& p) { return std::string(p.param.name); });

// Follows one selection through everything that depends on it: from level 2, where the list opens,
// to the locked level 3, and back to the open level 1 by a tap.
TEST_F(MenuTest, SelectionDrivesBrightnessScrollSoundAndPlayButton) {
    Boot(11);
    SaveStates({Z, S2, Z, L, L, L, L, L, L, L, L, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    LevelSelectScreen* s = Select();
    RunFor(3.0);  // widgets faded in
    ASSERT_TRUE(s->Visible);
    // The list opened on level 2 while the last selection was 0: one scroll sound.
    EXPECT_EQ(Count("ScrollValueChangeSFX"), 1);
    EXPECT_EQ(s->allButton[2]->CityNameText->color, s->BrightLevelButton);
    EXPECT_EQ(s->allButton[1]->CityNameText->color, s->DullLevelButton);
    EXPECT_TRUE(s->PlayButton->Object().ActiveSelf());

    s->ScrollObject->ScrollTo(3);  // a locked level
    RunFor(1.0);
    EXPECT_EQ(s->ScrollObject->SelectedIndex(), 3);
    // Level 3 is locked, so it can be selected and is drawn bright like any selected entry, but it
    // offers no play button.
    EXPECT_FALSE(s->PlayButton->Object().ActiveSelf());
    EXPECT_EQ(s->allButton[3]->CityNameText->color, s->BrightLevelButton);
    EXPECT_EQ(Count("ScrollValueChangeSFX"), 2);

    // A tap on an entry glides the list there.
    TapUI(&s->allButton[1]->Object());
    RunFor(1.0);
    EXPECT_EQ(s->ScrollObject->SelectedIndex(), 1);
    EXPECT_TRUE(s->PlayButton->Object().ActiveSelf());
}

// Opens the menu scene twice, first with a request to show level select and then with one to hide
// it. Visible turns true only when the fade has ended, so after 2 s the widgets can be partly seen
// while Visible is still false.
TEST_F(MenuTest, PendingRequestDecidesWhetherLevelSelectShowsOnOpening) {
    Boot(2);
    SaveStates({Z, Z, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    LevelSelectScreen* s = Select();
    EXPECT_FLOAT_EQ(s->Background->color.a, 1.0f) << "backdrop opaque at once";
    EXPECT_FLOAT_EQ(s->allButton[0]->CityNameText->color.a, 0.0f);
    RunFor(2.0);
    EXPECT_GT(s->allButton[0]->CityNameText->color.a, 0.0f) << "widgets fading in";
    EXPECT_FALSE(s->Visible);
    RunFor(1.0);
    EXPECT_TRUE(s->Visible);

    MenuRequests::HideLevelSelect();
    E().LoadSceneNow(1);
    Step();
    // The reload builds a new screen, so the instance has to be fetched again; the earlier pointer
    // belongs to the scene that was left.
    s = Select();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->Visible);
    // The list must stop taking input in the very first frame, since the screen's object is
    // switched off only a little later.
    EXPECT_FALSE(s->ScrollObject->Enabled());
    Step(2);  // 0.01 s later the screen is off
    EXPECT_FALSE(s->Object().ActiveSelf());
}

TEST_F(MenuTest, HomeHidesLevelSelectBehindTheCoverAndPlayShowsItAgain) {
    Boot(2);
    // The finished tutorial (S3) matters for the second half: with ZeroStar the main menu's play
    // button would start the tutorial instead of opening level select.
    SaveStates({S3, Z, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    LevelSelectScreen* s = Select();
    engine::GameObject* cover = Obj("CoverCanvas/Cover");
    TapUI(&s->HomeButton->Object());
    EXPECT_EQ(Count("Backward"), 1);
    EXPECT_FALSE(s->Visible);
    EXPECT_TRUE(cover->ActiveSelf());
    // The cover goes up at once and hides the change; by 1.2 s both the level select and the cover
    // itself must be switched off, or the cover would stay over the main menu.
    RunFor(1.2);
    EXPECT_FALSE(s->Object().ActiveSelf());
    EXPECT_FALSE(cover->ActiveSelf());

    // The main menu's play opens level select again (the tutorial has been played).
    TapUI(Obj("MenuCanvas/MenuButtons/PlayButton"));
    EXPECT_EQ(Count("Forward"), 1);
    EXPECT_TRUE(s->Object().ActiveSelf());
    RunFor(3.0);
    EXPECT_TRUE(s->Visible);
    EXPECT_NEAR(s->Background->color.a, 1.0f, 1e-4f);
}

// Going home switches the screen off with a delay. Showing it again within that delay must cancel
// the pending switch-off, or the screen would vanish after it had been reopened.
TEST_F(MenuTest, HomeFollowedQuicklyByPlayLeavesLevelSelectShown) {
    Boot(2);
    SaveStates({Z, Z, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    LevelSelectScreen* s = Select();
    s->OnHomeDown();
    // Six frames are 0.1 s, well inside the delay. The 3 s afterwards outlast both the old
    // switch-off and the new fade-in.
    Step(6);
    LevelSelectScreen::ShowUI();
    RunFor(3.0);
    EXPECT_TRUE(s->Object().ActiveSelf());
    EXPECT_TRUE(s->Visible);
}

// The switch is two buttons, of which one is active at a time: the tap on the "on" face turns the
// cloud off and brings up the "off" face, and the other way round.
TEST_F(MenuTest, CloudButtonSwitchesTheChoiceAndItsFace) {
    Boot(2);
    SaveStates({Z, Z, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    LevelSelectScreen* s = Select();
    EXPECT_TRUE(s->UsingCloud()) << "no preference means on";
    EXPECT_TRUE(s->CloudButtonOn->Object().ActiveSelf());
    EXPECT_FALSE(s->CloudButtonOff->Object().ActiveSelf());

    TapUI(&s->CloudButtonOn->Object());
    EXPECT_FALSE(s->UsingCloud());
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(engine::platform::Preferences::GetInt("UsingCloud", -1), 0);
    EXPECT_FALSE(s->CloudButtonOn->Object().ActiveSelf());
    EXPECT_TRUE(s->CloudButtonOff->Object().ActiveSelf());
    EXPECT_EQ(Count("Backward"), 1);

    TapUI(&s->CloudButtonOff->Object());
    EXPECT_TRUE(s->UsingCloud());
    EXPECT_EQ(engine::platform::Preferences::GetInt("UsingCloud", -1), 1);
    EXPECT_TRUE(s->CloudButtonOn->Object().ActiveSelf());

    // The choice is what the next opening reads.
    TapUI(&s->CloudButtonOn->Object());
    E().LoadSceneNow(1);
    Step();
    EXPECT_FALSE(Select()->UsingCloud());
}

TEST_F(MenuTest, PlayOnALockedLevelHidesThePlayButton) {
    Boot(2);
    SaveStates({Z, L, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    LevelSelectScreen* s = Select();
    // Progress changed behind the screen (another device's copy): the entry still says open.
    GameProgress::StarsReceived = States{L, L, L, L};
    // Play has to check the current progress and not the entry's look, which was set when the list
    // was built.
    s->PlayButtonDown();
    EXPECT_FALSE(s->PlayButton->Object().ActiveSelf());
    RunFor(2.0);
    // Two seconds are enough for an allowed start to reach its scene, as the next test shows, so
    // still being in scene 1 means that no load was begun.
    EXPECT_EQ(E().ActiveSceneIndex(), 1);
}

TEST_F(MenuTest, PlayStartsTheSelectedLevelBehindTheFader) {
    Boot();
    SaveStates({Z, Z});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    TapUI(&Select()->PlayButton->Object());
    // The canvas stops taking taps as soon as play is pressed, so a second tap cannot start
    // anything else while the fader runs.
    EXPECT_FALSE(Obj("LevelSelectCanvas")->GetComponent<engine::ui::GraphicRaycaster>()->Enabled());
    RunFor(2.0);
    // The one entry is the tutorial, level 0, which is scene 0 + 2.
    EXPECT_EQ(E().ActiveSceneIndex(), 2);
}

// ---- main menu --------------------------------------------------------------------------------

TEST_F(MenuTest, PlayStartsTheTutorialUntilItIsFinishedThenOpensLevelSelect) {
    // A fresh install opens the tutorial at ZeroStar, which is not "played": play starts it.
    Boot();
    OpenMenu();
    RunFor(2.0);  // the title and its buttons
    TapUI(Obj("MenuCanvas/MenuButtons/PlayButton"));
    EXPECT_FALSE(Select()->Object().ActiveSelf());
    EXPECT_EQ(Count("Forward"), 1);
    EXPECT_FALSE(Obj("MenuCanvas")->GetComponent<engine::ui::GraphicRaycaster>()->Enabled());
    RunFor(2.0);
    EXPECT_EQ(E().ActiveSceneIndex(), 2);

    // Once the tutorial is finished (stored with stars), play opens level select.
    (*GameProgress::StarsReceived)[0] = S3;
    // Makes the menu open without level select, so that its appearance below can come only from
    // the play button.
    MenuRequests::HideLevelSelect();
    E().LoadSceneNow(1);
    Step();
    RunFor(2.0);
    TapUI(Obj("MenuCanvas/MenuButtons/PlayButton"));
    EXPECT_TRUE(Select()->Object().ActiveSelf());
}

// The first press arms quitting and shows the toast; a second press quits only while the menu is
// still armed. The first half lets that time run out, the second half presses again after 30
// frames, or 0.5 s.
TEST_F(MenuTest, BackKeyTwiceQuitsAndTheToastTimesTheWindow) {
    Boot();
    OpenMenu();
    RunFor(2.0);
    auto* menu = Veloran::MainMenu::MainMenu::Instance();
    ASSERT_TRUE(menu);
    engine::GameObject* toast = Obj("ToastCanvas/Toast");
    auto* text = toast->GetComponent<engine::ui::Text>();

    driver->Back();
    Step();
    EXPECT_TRUE(menu->ExitArmed());
    Step(5);
    EXPECT_GT(text->color.a, 0.5f) << "the toast shows";
    RunFor(2.2);  // past the toast's wait and fade
    EXPECT_FALSE(menu->ExitArmed());
    EXPECT_FALSE(engine::platform::QuitRequested());

    driver->Back();
    Step(30);
    EXPECT_TRUE(menu->ExitArmed());
    driver->Back();
    Step();
    EXPECT_TRUE(engine::platform::QuitRequested());
}

// Both the main menu and level select could answer the back key here. While level select is shown
// the key must go to its home button alone, leaving the quit unarmed.
TEST_F(MenuTest, BackKeyInLevelSelectGoesHomeInsteadOfArmingQuit) {
    Boot(2);
    SaveStates({Z, Z, L, L});
    MenuRequests::ShowLevelSelect();
    OpenMenu();
    RunFor(3.0);
    auto* menu = Veloran::MainMenu::MainMenu::Instance();
    driver->Back();
    Step();
    EXPECT_FALSE(menu->ExitArmed());
    EXPECT_FALSE(Select()->Visible) << "the back key pressed the home button";
    RunFor(1.0);
    EXPECT_FALSE(Select()->Object().ActiveSelf());
    EXPECT_FALSE(engine::platform::QuitRequested());
}

TEST_F(MenuTest, SoundButtonMutesAndShowsTheStateByInteractable) {
    Boot();
    OpenMenu();
    RunFor(2.0);
    engine::GameObject* sound = Obj("MenuCanvas/MenuButtons/SoundButton");
    auto* button = sound->GetComponent<engine::ui::Button>();
    // The test compares with the state it finds instead of assuming sound is on, and the second
    // tap brings that state back.
    const bool wasMuted = Veloran::SoundManager::Muted();
    // The button's interactable flag serves as its picture of the state: true while sound is on,
    // false while muted. It must therefore still react to taps when it is not interactable.
    EXPECT_EQ(button->interactable, !wasMuted);
    TapUI(sound);
    EXPECT_EQ(Veloran::SoundManager::Muted(), !wasMuted);
    EXPECT_EQ(button->interactable, wasMuted);
    TapUI(sound);  // answers while not interactable too
    EXPECT_EQ(Veloran::SoundManager::Muted(), wasMuted);
    EXPECT_EQ(button->interactable, !wasMuted);
}

// ---- title ----------------------------------------------------------------------------------

TEST_F(MenuTest, TitleSpellsItselfOutOnceThenCyclesTheRoad) {
    Boot();
    OpenMenu();
    auto* title = E().FindFirst<Veloran::MainMenu::MainMenu_TitleAnimator>();
    ASSERT_TRUE(title);
    ASSERT_EQ(title->AllAnimators.size(), 3u);
    // A word counts as shown when its animator's object is active. Word 0 is there from the first
    // frame, word 1 by 0.32 s and word 2 by 0.62 s.
    auto wordShown = [&](size_t i) { return title->AllAnimators[i]->Object().ActiveSelf(); };
    engine::GameObject* end = title->ActivateAtEnd.Get();
    EXPECT_TRUE(wordShown(0));
    EXPECT_FALSE(wordShown(1));
    EXPECT_FALSE(end->ActiveSelf());
    RunFor(0.32);
    EXPECT_TRUE(wordShown(1));
    EXPECT_FALSE(wordShown(2));
    RunFor(0.3);
    EXPECT_TRUE(wordShown(2));
    RunFor(0.9);  // 1.52 s
    EXPECT_FALSE(end->ActiveSelf());
    RunFor(0.25);  // 1.77 s
    EXPECT_TRUE(end->ActiveSelf());
    EXPECT_TRUE(Veloran::MainMenu::MainMenu_TitleAnimator::AnimationPlayed);

    engine::render::SpriteRenderer* road = title->RoadRenderer.Get();
    // Once the title is complete the road no longer plays its animation but holds RoadSprite, and
    // the code changes just its colour.
    EXPECT_FALSE(road->GetComponent<engine::anim::Animator>()->Enabled());
    EXPECT_EQ(road->sprite, title->RoadSprite);
    // The cycle began with the last word (0.9 s): halfway to the second colour at 2.4 s.
    RunFor(0.63);
    // The waits add up to 2.4 s, which is 1.5 s into a 3 s blend. One frame moves the blend by
    // 1/180, so the tolerance of 0.03 allows for a few frames of rounding.
    const engine::Color mid = engine::Color::Lerp(title->RoadColors[0], title->RoadColors[1], 0.5f);
    EXPECT_NEAR(road->color.r, mid.r, 0.03f);
    EXPECT_NEAR(road->color.g, mid.g, 0.03f);
    EXPECT_NEAR(road->color.b, mid.b, 0.03f);

    // The next visit in the same run: the title stands as authored and the road keeps still.
    E().LoadSceneNow(1);
    Step();
    title = E().FindFirst<Veloran::MainMenu::MainMenu_TitleAnimator>();
    for (auto& a : title->AllAnimators) {
        EXPECT_TRUE(a->Object().ActiveSelf());
        EXPECT_FALSE(a->Enabled());
    }
    EXPECT_TRUE(title->ActivateAtEnd->ActiveSelf());
    const engine::Color authored = title->RoadRenderer->color;
    // Longer than the 3 s from one colour to the next, so a cycle that was still running would
    // have changed the colour.
    RunFor(4.0);
    EXPECT_EQ(title->RoadRenderer->color, authored);
}

}  // namespace
}  // namespace menu_test
