// The tutorial level (scene 2 of the real content) played headless: the five steps with scripted
// taps and holds, the step events the generator raises, the tip display, the finish trigger, the
// circle marker, and the hand-back to normal play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/TrafficLight.h"
#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "Tutorial/TutorialCarTriggerEvent.h"
#include "Tutorial/TutorialEventGenerator.h"
#include "Tutorial/TutorialManager.h"
#include "Tutorial/TutorialStates.h"
#include "Tutorial/TutorialTips.h"
#include "UI/EndGameInfo.h"
#include "boot.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace Veloran;
using namespace Veloran::Tutorial;

// Boots the real game without display or sound, loads the tutorial scene and advances it by fixed
// frames. Taps and holds go in as pointer events at the screen position of a world object, so they
// take the same path as a player's. Results are read from the manager's current step, the light,
// the tip text and captured log lines. One long test plays the script from start to end; the
// others jump to a step with SetState or call the event generator directly to check a single rule.
constexpr int TutorialScene = 2;
// A constant frame length ties timing to the number of frames run and not to the speed of the
// machine.
constexpr float Dt = 1.0f / 60.0f;

class TutorialLevel : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        dataDir = fs::temp_directory_path() / ("veloran-tutorial-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(counter++));
        fs::create_directories(dataDir);
        engine::platform::SetDataFolder(dataDir.string());
        veloran_boot::BootOptions o;
        o.contentRoot = VELORAN_CONTENT_DIR;
        o.display = veloran_boot::Display::None;
        o.audioDevice = false;
        game = veloran_boot::Boot(o);
        ASSERT_TRUE(game);
        E().LoadSceneNow(TutorialScene);
        Frames(1);
        manager = engine::Ref<TutorialManager>(Find<TutorialManager>());
        ASSERT_TRUE(manager);
        ASSERT_TRUE(manager->Light && manager->PathA && manager->PathB);
    }
    void TearDown() override {
        game.reset();
        // The music slots outlive a scene by design; a finished level leaves one set.
        Veloran::ProcessState::Reset();
        engine::platform::SetDataFolder("");
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }

    engine::Engine& E() { return *game->engine; }
    template <typename T>
    T* Find() {
        auto all = E().FindAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) E().Frame(Dt);
    }
    void Seconds(double s) { Frames(static_cast<int>(s / Dt + 0.5)); }
    /// Runs frames until `done` answers true; false when `maxGameSeconds` of game time passed.
    bool RunUntil(const std::function<bool()>& done, double maxGameSeconds) {
        const double end = E().Time().time + maxGameSeconds;
        while (!done()) {
            if (E().Time().time > end) return false;
            Frames(1);
        }
        return true;
    }
    template <typename S>
    S* StateIs() {
        return dynamic_cast<S*>(manager->CurrentState());
    }
    template <typename S>
    bool WaitForState(double maxGameSeconds) {
        return RunUntil([this] { return StateIs<S>() != nullptr; }, maxGameSeconds);
    }
    TrafficLight& Light() { return *manager->Light; }
    engine::Vec2 ScreenOf(engine::Vec2 world) {
        engine::render::Camera* cam = engine::render::Camera::Main();
        EXPECT_TRUE(cam);
        return cam ? cam->WorldToScreen(world) : world;
    }
    /// A press and release on the light, one frame apart.
    void TapLight() {
        const engine::Vec2 at = ScreenOf(Light().Object().Position().XY());
        E().Input().QueuePointerDown(at);
        Frames(1);
        E().Input().QueuePointerUp(at);
        Frames(1);
    }
    void Hold(engine::Vec2 world, double seconds) {
        const engine::Vec2 at = ScreenOf(world);
        E().Input().QueuePointerDown(at);
        Seconds(seconds);
        E().Input().QueuePointerUp(at);
        Frames(1);
    }
    /// Holds on every crashed car until it is gone.
    bool ClearWrecks() {
        for (int round = 0; round < 10; ++round) {
            std::vector<engine::Ref<Cars>> wrecks;
            for (Cars* c : E().FindAll<Cars>())
                if (c->CurrentCarStatus() == CarStatus::Damaged) wrecks.emplace_back(c);
            if (wrecks.empty()) return true;
            for (const auto& w : wrecks)
                if (Cars* c = w.Get(); c && c->CurrentCarStatus() == CarStatus::Damaged)
                    Hold(c->Object().Position().XY(), 0.5);
            Seconds(1);
        }
        return false;
    }
    size_t Lines(const engine::LogCapture& log, const std::string& text) const {
        size_t n = 0;
        for (const auto& l : log.Lines()) n += l.text == text;
        return n;
    }
    bool Crossed(int diamond) {
        engine::GameObject* d = manager->AllDiamonds->Children()[static_cast<size_t>(diamond)];
        return d->Children().front()->ActiveSelf();
    }
    std::string TipText() {
        TutorialTips* tips = manager->localizedTutorial.Get();
        return tips && tips->message ? tips->message->text : std::string();
    }
    std::string Tip(int index) { return TutorialTips::Compose(index); }
    float TextAlpha() { return manager->TextRenderer->color.a; }
    void StepOneDone() {
        ASSERT_TRUE(WaitForState<State1>(1.0));
        ASSERT_TRUE(RunUntil([this] { return Light().TakePlayerInput(); }, 6.0));
        TapLight();
        ASSERT_TRUE(WaitForState<State2>(15.0));
    }

    fs::path dataDir;
    std::unique_ptr<veloran_boot::Game> game;
    engine::Ref<TutorialManager> manager;
};

// ---- the script, from the first step to normal play -------------------------------------------

TEST_F(TutorialLevel, FiveStepsFromTheFirstTapToNormalPlay) {
    // Capturing starts before the first step, so the event counts below cover the whole script.
    engine::LogCapture log;
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(gm);
    EXPECT_FALSE(gm->CanFail());
    EXPECT_TRUE(manager->PathA->IsControlled());
    EXPECT_TRUE(manager->PathB->IsControlled());
    ASSERT_TRUE(manager->ProgressBar);
    EXPECT_FALSE(manager->ProgressBar->ActiveSelf());
    // SetUp has run one frame, and the first step has not begun by then.
    EXPECT_EQ(manager->CurrentState(), nullptr);
    EXPECT_EQ(manager->endMessageShort->text, LocalizationManager::GetMessage("POPUP_1"));
    EXPECT_EQ(manager->endMessageFull->text, LocalizationManager::GetMessage("POPUP_2") + "\n\n" +
                                                 LocalizationManager::GetMessage("POPUP_3"));

    // Step 1: one car, the light takes input 5 s in, one tap lets the car go.
    ASSERT_TRUE(WaitForState<State1>(1.0));
    EXPECT_EQ(TipText(), Tip(0));
    ASSERT_TRUE(manager->CarSpawned());
    EXPECT_TRUE(manager->CarSpawned()->IsNoAngry());
    EXPECT_FALSE(Light().TakePlayerInput());
    ASSERT_TRUE(RunUntil([this] { return Light().TakePlayerInput(); }, 6.0));
    // Leaves time for the text's fade-in to finish before its opacity is compared with exactly 1.
    Seconds(0.6);
    EXPECT_FLOAT_EQ(TextAlpha(), 1.0f);
    TapLight();
    // An extra frame lets the light's change reach the step as an event before the results are
    // read.
    Frames(1);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Yellow);
    EXPECT_EQ(Lines(log, "Generated TL Event."), 1u);
    // The step closes input as soon as it has its tap, which is why the next tap cannot turn the
    // light green.
    EXPECT_FALSE(Light().TakePlayerInput());
    EXPECT_TRUE(StateIs<State1>()->TapDone());
    // Further taps change nothing; the fall back to red raises a second, ignored tap event.
    TapLight();
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Yellow);
    ASSERT_TRUE(
        RunUntil([this] { return Light().CurrentState() == TrafficLight::State::Red; }, 10.0));
    Frames(1);
    EXPECT_EQ(Lines(log, "Generated TL Event."), 2u);
    ASSERT_TRUE(WaitForState<State2>(10.0));

    // Step 2: three cars, double-tap-only mode; the double tap turns the light green at once.
    EXPECT_EQ(TipText(), Tip(1));
    EXPECT_TRUE(Light().OnlyDoubleTapMode());
    // By now the step's cars are on the road, so the loop can check that none of them will get
    // angry.
    Seconds(2.2);
    for (Cars* c : E().FindAll<Cars>()) EXPECT_TRUE(c->IsNoAngry());
    ASSERT_TRUE(RunUntil([this] { return Light().TakePlayerInput(); }, 4.0));
    // The second event of step 1 is already in the log, so this step is measured as an increase.
    const size_t tlBefore = Lines(log, "Generated TL Event.");
    TapLight();
    // In this mode the first tap only arms the light, so it must still be red and no tap event may
    // come from it.
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Red);
    TapLight();
    Frames(1);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Green);
    EXPECT_EQ(Lines(log, "Generated TL Event."), tlBefore + 1);
    EXPECT_EQ(Lines(log, "Generated TLH Event."), 1u);
    EXPECT_FALSE(Light().TakePlayerInput());
    // Two is the last count that can be seen here, because the third car ends the step. StateIs is
    // tested first, since it gives null once the manager has moved on.
    ASSERT_TRUE(RunUntil(
        [this] { return StateIs<State2>() && StateIs<State2>()->CarPassed() == 2; }, 15.0));
    ASSERT_TRUE(WaitForState<State3>(10.0));

    // Step 3: the light is still green; a tap turns it red and places the test car.
    EXPECT_EQ(TipText(), Tip(2));
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Green);
    ASSERT_TRUE(RunUntil([this] { return Light().TakePlayerInput(); }, 1.0));
    // Double-tap mode is still on here. The window has long closed, so a single tap on the green
    // light closes it, and the step then turns the mode off.
    TapLight();
    Frames(1);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Red);
    ASSERT_EQ(StateIs<State3>()->Phase(), 1);
    EXPECT_FALSE(Light().OnlyDoubleTapMode());
    EXPECT_FALSE(Light().TakePlayerInput());
    // A Ref of its own keeps this car reachable however the manager's current car changes later.
    engine::Ref<Cars> testCar(manager->CarSpawned());
    ASSERT_TRUE(testCar);
    // 306 frames, just past the 5 s wait that makes the car impatient, changes the tip and doubles
    // the time scale.
    Seconds(5.1);
    EXPECT_TRUE(testCar->IsQuickAngry());
    EXPECT_EQ(TipText(), Tip(3));
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 2.0f);
    ASSERT_TRUE(RunUntil([&] { return testCar->CurrentCarStatus() == CarStatus::Angry; }, 30.0));
    // Gives the car's change to angry time to travel through the generator to the step, which then
    // restores the time scale.
    Frames(2);
    EXPECT_EQ(Lines(log, "Generated ANGRY Event."), 1u);
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_TRUE(Light().TakePlayerInput());
    TapLight();
    Frames(1);
    EXPECT_EQ(StateIs<State3>()->Phase(), 2);
    EXPECT_FALSE(Light().TakePlayerInput());
    // Together with the 0.2 s below this brackets the moment of the cross: the diamonds and the
    // tip are already shown after 1.5 s, the cross only by about 1.7 s.
    Seconds(1.5);
    EXPECT_TRUE(manager->AllDiamonds->ActiveSelf());
    EXPECT_FALSE(Crossed(0));
    EXPECT_EQ(TipText(), Tip(4));
    Seconds(0.2);
    EXPECT_TRUE(Crossed(0));
    ASSERT_TRUE(WaitForState<State4>(10.0));

    // Step 4: the step releases a car into the lane-B car; the crash shows tip 5 and crosses
    // diamond 1; the step waits for the wreck to be cleared.
    EXPECT_FALSE(Light().TakePlayerInput());
    ASSERT_TRUE(RunUntil([this] { return Crossed(1); }, 12.0));
    EXPECT_EQ(TipText(), Tip(5));
    Seconds(2);
    EXPECT_TRUE(StateIs<State4>());  // the wreck is still there
    // Touching the lane-A wreck clears it; the step ends as soon as it is gone.
    Cars* wreck = manager->CarSpawned();
    ASSERT_TRUE(wreck);
    ASSERT_EQ(wreck->CurrentCarStatus(), CarStatus::Damaged);
    // Worked out before the press, because the wreck is destroyed while the pointer is still down
    // and could not be asked afterwards.
    const engine::Vec2 at = ScreenOf(wreck->Object().Position().XY());
    E().Input().QueuePointerDown(at);
    // The pointer stays down while frames run, and the wait ends in the frame the step changes. A
    // hold of fixed length would run past that moment and spoil the 4 s timing that follows.
    ASSERT_TRUE(WaitForState<State5>(3.0));
    E().Input().QueuePointerUp(at);

    // Step 5: 4 s later the level is a normal level again.
    Seconds(3.7);
    EXPECT_TRUE(manager->PathA->IsControlled());
    Seconds(0.4);
    EXPECT_EQ(TipText(), Tip(6));
    EXPECT_FALSE(manager->PathA->IsControlled());
    EXPECT_FALSE(manager->PathB->IsControlled());
    EXPECT_FALSE(manager->GetComponent<TutorialEventGenerator>()->Enabled());
    EXPECT_TRUE(manager->ProgressBar->ActiveSelf());
    EXPECT_TRUE(Light().TakePlayerInput());
    // What happened during the tutorial, the crash and the angry car included, must not count
    // towards the normal level.
    EXPECT_EQ(gm->CurrentScore(), 0);
    EXPECT_EQ(gm->GetAngryCount(), 0);
    EXPECT_EQ(gm->GetAccidentCount(), 0);
    EXPECT_TRUE(gm->LevelActive());
    // The lanes spawn on their own and the generator raises nothing any more.
    ASSERT_TRUE(ClearWrecks());
    const size_t linesBefore = log.Lines().size();
    int spawnedBefore = static_cast<int>(E().FindAll<Cars>().size());
    TapLight();
    Seconds(12);
    // Cars that finish leave the scene, so the score is added to the cars still found. With 2 at
    // first, 1 left on the road and a score of 3 gives 4, which shows that new ones came.
    EXPECT_GT(static_cast<int>(E().FindAll<Cars>().size()) + gm->CurrentScore(), spawnedBefore);
    // Only lines added since the hand-back are checked. Searching backwards from position 0 can
    // match only at the start, so npos means the line does not begin with that prefix.
    for (size_t i = linesBefore; i < log.Lines().size(); ++i)
        EXPECT_EQ(log.Lines()[i].text.rfind("Generated ", 0), std::string::npos)
            << log.Lines()[i].text;
}

// ---- a person plays it ------------------------------------------------------------------------

// A player reacts a second or two after the cue that asks for an action, presses a little off
// the target and holds for a moment; the tutorial must still lead them to normal play, and the
// level that follows must be winnable.
TEST_F(TutorialLevel, APersonReactingLateFinishesTheTutorialAndPlaysOn) {
    GameManager* gm = GameManager::Instance();
    ASSERT_TRUE(gm);
    // Reaction times, one per cue, between one and two seconds.
    const double reactions[] = {1.3, 1.8, 1.1, 1.6, 1.4, 2.0, 1.2, 1.7, 1.5, 1.9};
    size_t next = 0;
    auto react = [&] { Seconds(reactions[next++ % std::size(reactions)]); };
    const engine::Vec2 off{0.15f, -0.12f};  // a finger is never quite on the centre
    auto press = [&](engine::Vec2 world, double hold) {
        const engine::Vec2 at = ScreenOf(world + off);
        E().Input().QueuePointerDown(at);
        Seconds(hold);
        E().Input().QueuePointerUp(at);
        Frames(1);
    };
    auto lightAt = [&] { return Light().Object().Position().XY(); };
    auto tipShown = [&](int tip) { return TipText() == Tip(tip) && TextAlpha() >= 1.0f; };

    // Step 1: the tip and the light's invitation; one tap, a second later.
    ASSERT_TRUE(RunUntil([&] { return tipShown(0) && Light().TakePlayerInput(); }, 7.0));
    react();
    press(lightAt(), 0.12);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Yellow);
    ASSERT_TRUE(WaitForState<State2>(15.0));

    // Step 2: a double tap, its second tap a quarter second after the first.
    ASSERT_TRUE(RunUntil([&] { return tipShown(1) && Light().TakePlayerInput(); }, 7.0));
    react();
    press(lightAt(), 0.1);
    Seconds(0.15);
    press(lightAt(), 0.1);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Green);
    ASSERT_TRUE(WaitForState<State3>(20.0));

    // Step 3: turn the light red; wait for the angry driver; let them go.
    ASSERT_TRUE(RunUntil([&] { return tipShown(2) && Light().TakePlayerInput(); }, 2.0));
    react();
    press(lightAt(), 0.15);
    EXPECT_EQ(Light().CurrentState(), TrafficLight::State::Red);
    ASSERT_TRUE(RunUntil([&] { return StateIs<State3>() && Light().TakePlayerInput(); }, 40.0));
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 1.0f);
    react();
    press(lightAt(), 0.15);
    ASSERT_TRUE(WaitForState<State4>(15.0));
    EXPECT_TRUE(Crossed(0));

    // Step 4: the crash; the player holds on each wreck where it stands, late.
    ASSERT_TRUE(RunUntil([&] { return tipShown(5); }, 15.0));
    EXPECT_TRUE(Crossed(1));
    react();
    for (int round = 0; round < 3 && StateIs<State4>(); ++round) {
        std::vector<engine::Ref<Cars>> wrecks;
        for (Cars* c : E().FindAll<Cars>())
            if (c->CurrentCarStatus() == CarStatus::Damaged) wrecks.emplace_back(c);
        for (const auto& w : wrecks) {
            if (Cars* c = w.Get(); c && c->CurrentCarStatus() == CarStatus::Damaged)
                press(c->Object().Position().XY(), 0.6);
            if (!StateIs<State4>()) break;
            react();
        }
    }
    ASSERT_TRUE(WaitForState<State5>(5.0));

    // Step 5: the end message shows while the diamonds fade with their crosses, then goes, and
    // the level is the player's.
    engine::GameObject* message = manager->endMessage.Get();
    ASSERT_TRUE(message);
    Seconds(1.0);
    EXPECT_TRUE(message->ActiveSelf());
    EXPECT_FLOAT_EQ(manager->endMessageShort->color.a, 1.0f);
    for (engine::ui::Image* image :
         manager->AllDiamonds->GetComponentsInChildren<engine::ui::Image>())
        EXPECT_FLOAT_EQ(image->color.a, 0.0f) << image->Object().Name();
    ASSERT_TRUE(RunUntil([&] { return !message->ActiveSelf(); }, 6.0));
    ASSERT_TRUE(RunUntil([&] { return tipShown(6) && !manager->PathA->IsControlled(); }, 4.0));
    EXPECT_EQ(gm->CurrentScore(), 0);

    // Normal play: the player turns a red light green and clears what crashes, always a second
    // or so late, until the level is won.
    const double end = E().Time().time + 240;
    while (gm->LevelActive() && E().Time().time < end) {
        react();
        Cars* wreck = nullptr;
        for (Cars* c : E().FindAll<Cars>())
            if (c->CurrentCarStatus() == CarStatus::Damaged) wreck = c;
        if (wreck) {
            press(wreck->Object().Position().XY(), 0.6);
            continue;
        }
        if (Light().CurrentState() == TrafficLight::State::Red) {
            press(lightAt(), 0.1);
            Seconds(0.2);
            press(lightAt(), 0.1);
        }
    }
    ASSERT_FALSE(gm->LevelActive()) << "score " << gm->CurrentScore();
    ASSERT_TRUE(gm->LastResult());
    EXPECT_EQ(gm->LastResult()->Status, EndGameInfo::EndGameStatus::Success);
    // The tutorial has no chaos variant: its end screen opens none.
    EXPECT_FALSE(gm->LastResult()->ChaosModeUnlocked);
}

// ---- steps out of order ------------------------------------------------------------------------

TEST_F(TutorialLevel, EventsBeforeTheFirstStepAreDropped) {
    auto* generator = manager->GetComponent<TutorialEventGenerator>();
    ASSERT_TRUE(generator);
    // There is no current step to receive these calls, so they must neither crash nor create one;
    // the first step then still begins by itself.
    generator->CarFinishedEvent();
    generator->CurrentStateTL();
    EXPECT_EQ(manager->CurrentState(), nullptr);
    ASSERT_TRUE(WaitForState<State1>(1.0));
}

TEST_F(TutorialLevel, StepTwoMovesOnAtTheThirdFinishAndAFourthCountsInStepThree) {
    // The manager's own start of step 1 has to be over, or it could replace the step set by hand.
    ASSERT_TRUE(WaitForState<State1>(1.0));
    auto* generator = manager->GetComponent<TutorialEventGenerator>();
    manager->SetState(std::make_shared<State2>(*manager));
    generator->CarFinishedEvent();
    generator->CarFinishedEvent();
    EXPECT_TRUE(StateIs<State2>());
    // Two finishes leave step 2 in place and the third ends it. The next finish goes to the new
    // step, which moves on without having had a tap.
    generator->CarFinishedEvent();
    EXPECT_TRUE(StateIs<State3>());
    generator->CarFinishedEvent();
    EXPECT_TRUE(StateIs<State4>());
}

TEST_F(TutorialLevel, AWaitOfStepThreeStillRunsAfterTheStepWasLeft) {
    ASSERT_TRUE(WaitForState<State1>(1.0));
    manager->SetState(std::make_shared<State3>(*manager));
    manager->CurrentState()->OnTrafficLightTap();  // phase 0 -> 1: the 5-s waits start
    // Leaving step 3 does not cancel its waits. Step 5 sets its own tip after 4 s, and then the
    // older 5 s wait replaces it and doubles the time scale, so 5.1 s covers both.
    manager->SetState(std::make_shared<State5>(*manager));
    Seconds(5.1);
    EXPECT_EQ(TipText(), Tip(3));
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 2.0f);
}

// ---- tip display -------------------------------------------------------------------------------

TEST_F(TutorialLevel, TipsReadTheirKeysAndColourTheMiddlePart) {
    struct Case {
        int index;
        const char* number;
        const char* colour;
    };
    // The table lists number and colour separately, so a tip that reads the wrong key or takes the
    // wrong colour fails on its own row.
    for (const Case& c : {Case{0, "1", "#0dc19e"}, Case{1, "2", "#0dc19e"}, Case{2, "3", "#ef3860"},
                          Case{5, "6", "#ef3860"}, Case{6, "7", "#0dc19e"}}) {
        const std::string p = std::string("TUT_") + c.number;
        // A tip is made of three parts, and only the middle one is wrapped in the colour tag.
        const std::string expected = LocalizationManager::GetMessage(p + "A") +
                                     "<color=" + c.colour + ">" +
                                     LocalizationManager::GetMessage(p + "B") + "</color>" +
                                     LocalizationManager::GetMessage(p + "C");
        manager->localizedTutorial->SetMessage(c.index);
        EXPECT_EQ(TipText(), expected) << c.index;
        // The tags are left out because they take no room on screen. size() counts bytes, so this
        // check holds only while the language in use has one byte per character.
        const size_t plain =
            (LocalizationManager::GetMessage(p + "A") + LocalizationManager::GetMessage(p + "B") +
             LocalizationManager::GetMessage(p + "C"))
                .size();
        EXPECT_FLOAT_EQ(manager->localizedTutorial->Object().LocalScale().x, plain * 0.042f);
    }
}

TEST_F(TutorialLevel, BubbleWidensWithTheTextAndCountsCharactersNotBytes) {
    TutorialTips& tips = *manager->localizedTutorial;
    // The width is 0.042 per character, so 50 characters give 2.1; height and depth do not depend
    // on the length.
    tips.SelfScale(50);
    const engine::Vec3 s = tips.Object().LocalScale();
    EXPECT_FLOAT_EQ(s.x, 2.1f);
    EXPECT_FLOAT_EQ(s.y, 2.0f);
    EXPECT_FLOAT_EQ(s.z, 1.0f);
    // The width follows the characters of the text, not its bytes.
    (void)LocalizationManager::GetMessage("TUT_1A");
    // The language is static and shared by the whole process, so it is saved here and put back
    // before the check, and a failure cannot leave it changed.
    const std::string language = LocalizationManager::userLanguage;
    LocalizationManager::userLanguage = "ru";
    size_t russian = 0;
    TutorialTips::Compose(0, &russian);
    LocalizationManager::userLanguage = language;
    // Cyrillic letters take two bytes each in UTF-8, so a byte count would be far above 59.
    EXPECT_EQ(russian, 59u);  // "Коснитесь светофора " + "один раз" + ", чтобы пропустить ..."
    // A key missing from the table still gives a tip, built from the fallback texts.
    size_t length = 0;
    const std::string text = TutorialTips::Compose(41, &length);
    EXPECT_NE(text.find("<color=#0dc19e>"), std::string::npos);
    EXPECT_GT(length, 0u);
}

TEST_F(TutorialLevel, TipBubbleHoldsItsTextInEveryScript) {
    TutorialTips& tips = *manager->localizedTutorial;
    engine::ui::UISystem* ui = E().FindSystem<engine::ui::UISystem>();
    ASSERT_TRUE(ui);
    engine::render::Renderer camera(engine::render::CreateHeadlessBackend(
        engine::render::Screen::Width(), engine::render::Screen::Height()));
    camera.AddDrawSource(ui);
    (void)LocalizationManager::GetMessage("TUT_1A");
    const std::string language = LocalizationManager::userLanguage;
    for (const std::string lang : {"en", "zh", "ja", "ko", "ru", "ar"}) {
        LocalizationManager::userLanguage = lang;
        engine::render::SetTextLanguage(lang);
        bool grew = false;
        for (int i = 0; i < 7; ++i) {
            size_t chars = 0;
            TutorialTips::Compose(i, &chars);
            tips.SetMessage(i);
            tips.message->color.a = 1;
            camera.CaptureFrame();
            engine::ui::UIRect ink;
            ASSERT_TRUE(tips.message->DrawnInk(ink)) << lang << " " << i;
            const float scale = tips.Object().LocalScale().x;
            const engine::Vec2 at = tips.Object().Position().XY();
            const float half = 8.5f * scale / 2;
            EXPECT_LE(ScreenOf({at.x - half, at.y}).x, ink.min.x) << lang << " tip " << i;
            EXPECT_GE(ScreenOf({at.x + half, at.y}).x, ink.max.x) << lang << " tip " << i;
            EXPECT_GE(scale, chars * 0.042f - 1e-5f);
            if (lang == "en") {
                EXPECT_FLOAT_EQ(scale, chars * 0.042f) << i;
            }
            grew = grew || scale > chars * 0.042f + 1e-4f;
        }
        if (lang == "zh" || lang == "ja") {
            EXPECT_TRUE(grew) << lang;
        }
    }
    LocalizationManager::userLanguage = language;
    engine::render::SetTextLanguage(language);
    camera.RemoveDrawSource(ui);
}

TEST_F(TutorialLevel, FadingTheTextFadesTipTextAndBubbleTogether) {
    TutorialTips& tips = *manager->localizedTutorial;
    tips.SetMessage(2);
    manager->FadeInText();
    // Samples the fade while it is under way. After 0.5 s more it must be complete.
    Seconds(0.25);
    const float master = manager->TextRenderer->color.a;
    EXPECT_GT(master, 0.1f);
    EXPECT_LT(master, 0.9f);
    // The tip copies the master's opacity in its own frame: at most one fade step behind.
    EXPECT_NEAR(tips.message->color.a, master, 0.05f);
    EXPECT_NEAR(tips.thisSprite->color.a, master, 0.05f);
    // Text and bubble copy the same source in the same frame, so they must agree with each other
    // even while both trail it slightly.
    EXPECT_FLOAT_EQ(tips.message->color.a, tips.thisSprite->color.a);
    Seconds(0.5);
    EXPECT_FLOAT_EQ(tips.message->color.a, 1.0f);
    EXPECT_FLOAT_EQ(tips.thisSprite->color.a, 1.0f);
}

// ---- circle marker -----------------------------------------------------------------------------

TEST_F(TutorialLevel, CircleTurnsWithGameTimeAndOnlyWhileActive) {
    engine::GameObject& circle = manager->TutorialCircle->Object();
    auto turnOverOneSecond = [&] {
        const float before = circle.Rotation();
        Seconds(1.0);
        // The angle wraps at 360, so a negative difference is lifted by full turns: from 350 to 30
        // is -320, which becomes 40.
        float d = circle.Rotation() - before;
        while (d < 0) d += 360;
        return d;
    };
    // The marker turns 40 degrees per second of game time. One frame is about 0.7 degrees, so the
    // tolerance allows for a frame more or less.
    EXPECT_NEAR(turnOverOneSecond(), 40.0f, 1.0f);
    engine::Time::SetTimeScale(2);
    // The same 60 frames cover two seconds of game time at scale 2, so the turn doubles.
    EXPECT_NEAR(turnOverOneSecond(), 80.0f, 2.0f);
    // The time scale is global, so it is put back before the inactive circle is measured.
    engine::Time::SetTimeScale(1);
    circle.SetActive(false);
    EXPECT_NEAR(turnOverOneSecond(), 0.0f, 1e-4f);
}

// ---- finish trigger ----------------------------------------------------------------------------

TEST_F(TutorialLevel, FinishTriggerAnswersVehiclesOnly) {
    engine::GameObject* area = E().CreateObject("Area");
    area->SetPosition({0, -6, 0});
    auto* box = area->AddComponent<engine::physics::BoxCollider2D>();
    box->SetIsTrigger(true);
    box->SetSize({1, 1});
    auto* trigger = area->AddComponent<TutorialCarTriggerEvent>();
    int calls = 0;
    trigger->call = [&calls] { ++calls; };
    auto drive = [&](const char* tag, float x) {
        engine::GameObject* v = E().CreateObject(tag);
        v->SetTag(tag);
        v->SetPosition({x, -8, 0});
        auto* body = v->AddComponent<engine::physics::Rigidbody2D>();
        body->SetGravityScale(0);
        v->AddComponent<engine::physics::BoxCollider2D>()->SetSize({0.4f, 0.4f});
        body->SetVelocity({0, 4});
        return v;
    };
    area->SetPosition({-9, -6, 0});
    drive("Untagged", -9);
    Seconds(1.0);
    EXPECT_EQ(calls, 0);
    drive("Vehicle", -9);
    Seconds(1.0);
    EXPECT_EQ(calls, 1);
}

}  // namespace
