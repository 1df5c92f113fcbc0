// Animation state machines: triggers, play-once ends, timing under the time scale, controller
// swaps, enable/disable and the handling of bad names and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "targets.h"

using engine::anim::AnimationSystem;
using engine::anim::Animator;
using engine::anim::Controller;
using engine::anim::NameToId;
using namespace engine;
using animtest::TestSprite;

namespace {

// A pop-up that plays once (0.5 s) and settles in a looping idle state; "Go" jumps to "Moved".
const char* kPopup = R"({
  "name": "Popup",
  "triggers": ["Go"],
  "layers": [{
    "name": "Base Layer", "default": "Pop",
    "states": [
      {"name": "Pop", "length": 0.5, "loop": false,
       "tracks": [{"path": "", "property": "color",
                   "keys": [{"t": 0, "value": [1, 0, 0, 0]}, {"t": 0.5, "value": [1, 0, 0, 1]}]},
                  {"path": "Glow", "property": "active",
                   "keys": [{"t": 0, "value": false}, {"t": 0.25, "value": true}]}],
       "transitions": [{"exitTime": 1, "to": "Idle"}]},
      {"name": "Idle", "length": 1, "loop": true,
       "tracks": [{"path": "", "property": "sprite", "keys": [{"t": 0, "value": "idle"}]}],
       "transitions": [{"trigger": "Go", "to": "Moved"}]},
      {"name": "Moved", "length": 1,
       "tracks": [{"path": "", "property": "scale", "keys": [{"t": 0, "value": [2, 2]}]}]}
    ]
  }]
})";

class AnimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        e.AddSystem<AnimationSystem>();
    }

    // An object with a sprite target and a "Glow" child, animated by `controller`.
    Animator* Make(std::shared_ptr<const Controller> controller) {
        GameObject* o = e.CreateObject("Icon");
        sprite = o->AddComponent<TestSprite>();
        glow = e.CreateObject("Glow", o);
        return o->AddComponent<Animator>(std::move(controller));
    }

    Engine e;
    HeadlessDriver d{e, 60};
    LogCapture log;
    TestSprite* sprite = nullptr;
    GameObject* glow = nullptr;
};

TEST(NameToIdTest, IsAFixedHashOfTheName) {
    EXPECT_EQ(NameToId("Yellow"), -640816023);  // 32-bit FNV-1a, as a signed int
    EXPECT_EQ(NameToId(""), -2128831035);
    static_assert(NameToId("Red") == NameToId("Red"));
    EXPECT_NE(NameToId("Red"), NameToId("Green"));
    EXPECT_NE(NameToId("Breadown"), NameToId("Breakdown"));
}

TEST_F(AnimatorTest, TriggersSwitchStatesAndStaySetUntilConsumedOrReset) {
    Animator* a = Make(anim::LoadController("Animations/TrafficLight.json"));
    ASSERT_TRUE(a->HasController());
    d.Step();
    EXPECT_TRUE(a->IsInState(NameToId("Red")));
    EXPECT_EQ(sprite->sprite, "TrafficLight_Red");

    a->SetTrigger(NameToId("Yellow"));
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Yellow");
    EXPECT_EQ(sprite->sprite, "TrafficLight_Yellow");
    EXPECT_FALSE(a->IsTriggerSet(NameToId("Yellow")));  // consumed by the transition

    // A trigger reset before the next frame does nothing.
    a->SetTrigger("Green");
    a->ResetTrigger("Green");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Yellow");

    // A trigger no transition can take (Yellow while yellow) stays set.
    a->SetTrigger("Yellow");
    d.Step(3);
    EXPECT_TRUE(a->IsTriggerSet(NameToId("Yellow")));
    EXPECT_EQ(a->CurrentStateName(), "Yellow");

    a->SetTrigger("Red");
    d.Step();
    EXPECT_TRUE(a->IsInState(NameToId("Base Layer.Red")));  // full names answer too
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

TEST_F(AnimatorTest, PlayOnceStateEndsInItsExitTransition) {
    Animator* a = Make(Controller::Parse(kPopup, "popup"));
    d.Step();  // entered: shown at its start, not advanced
    EXPECT_EQ(a->CurrentStateName(), "Pop");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0);
    EXPECT_FLOAT_EQ(sprite->color.a, 0);
    EXPECT_FALSE(glow->ActiveSelf());

    d.Step(15);  // 0.25 s in: half-way colour, the child's key switched it on
    EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-4f);
    EXPECT_NEAR(sprite->color.a, 0.5f, 1e-3f);
    EXPECT_TRUE(glow->ActiveSelf());

    d.Step(14);
    EXPECT_EQ(a->CurrentStateName(), "Pop");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Idle");
    EXPECT_EQ(sprite->sprite, "idle");
    EXPECT_FLOAT_EQ(sprite->color.a, 1);  // the last key of Pop was written on its way out
}

TEST_F(AnimatorTest, TimingFollowsTheTimeScaleOrRealTime) {
    struct Case {
        float timeScale;
        Animator::UpdateMode mode;
        int framesToEnd;  // frames after the first one until Pop (0.5 s) is left; -1: never
    };
    const Case cases[] = {
        {1, Animator::UpdateMode::GameTime, 30},     {2, Animator::UpdateMode::GameTime, 15},
        {0, Animator::UpdateMode::GameTime, -1},     {0, Animator::UpdateMode::UnscaledTime, 30},
        {2, Animator::UpdateMode::UnscaledTime, 30},
    };
    auto controller = Controller::Parse(kPopup, "popup");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.timeScale << " unscaled "
                                          << (c.mode == Animator::UpdateMode::UnscaledTime));
        Animator* a = Make(controller);
        a->SetUpdateMode(c.mode);
        e.SetTimeScale(c.timeScale);
        d.Step();
        int frames = c.framesToEnd < 0 ? 120 : c.framesToEnd;
        d.Step(frames - 1);
        EXPECT_EQ(a->CurrentStateName(), "Pop");
        d.Step();
        EXPECT_EQ(a->CurrentStateName(), c.framesToEnd < 0 ? "Pop" : "Idle");
        e.Destroy(&a->Object());
    }
}

TEST_F(AnimatorTest, PlayJumpsToAStateAtANormalizedTime) {
    Animator* a = Make(Controller::Parse(kPopup, "popup"));
    d.Step();
    a->Play("Pop", 0, 0.8f);
    d.Step();
    EXPECT_NEAR(sprite->color.a, 0.8f, 1e-4f);  // applied at that time before advancing
    EXPECT_NEAR(a->NormalizedTime(), 0.8f, 1e-5f);
    a->Play(NameToId("Idle"), Animator::kAnyLayer, 2.5f);
    EXPECT_NEAR(a->NormalizedTime(), 2.5f, 1e-5f);  // looping states count their loops
    a->SetTrigger("Go");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Moved");
    EXPECT_EQ(a->Object().LocalScale(), Vec3(2, 2, 0));
}

// A looping state a hair long played very fast counts more loops than a float holds: the
// normalized time stays a number.
TEST_F(AnimatorTest, NormalizedTimeOfAVeryFastLoopStaysANumber) {
    Animator* a = Make(Controller::Parse(R"({"layers": [{"states": [
        {"name": "Spin", "length": 1e-30, "speed": 1e30, "loop": true}]}]})",
                                         "fast"));
    ASSERT_NE(a, nullptr);
    a->Advance(1);  // shows the state at its start
    a->Advance(1);
    EXPECT_TRUE(std::isfinite(a->NormalizedTime())) << a->NormalizedTime();
    EXPECT_GT(a->NormalizedTime(), 1e30f);
}

TEST_F(AnimatorTest, ControllerSwapKeepsStateAndNormalizedTime) {
    Animator* a = Make(anim::LoadController("Animations/TrafficLight.json"));
    d.Step();
    a->SetTrigger("Yellow");
    d.Step(16);  // in Yellow for 15 frames: 0.25 of its 1 s loop
    ASSERT_EQ(a->CurrentStateName(), "Yellow");
    const float before = a->NormalizedTime();
    EXPECT_NEAR(before, 0.25f, 1e-4f);

    a->SetController("Animations/TrafficLight_ColorBlind.json");
    EXPECT_EQ(a->CurrentStateName(), "Yellow");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), before);
    d.Step();
    EXPECT_EQ(sprite->sprite, "TrafficLight_Yellow_CB");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), before);  // a swap does not cost a frame

    // A controller without that state starts in its default state.
    a->SetController(Controller::Parse(kPopup, "popup"));
    EXPECT_EQ(a->CurrentStateName(), "Pop");
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0);
}

TEST_F(AnimatorTest, PositionKeysShakeAnObjectAroundItsOwnPlace) {
    // The failure tick of the end screen shakes by keyed offsets around [0, 0]; laid out 130
    // units up, it must shake there, end there, and do so again on the next showing.
    Animator* a = Make(anim::LoadController("Animations/UI/TickFail.json"));
    GameObject& tick = a->Object();
    tick.SetLocalPosition({0, 130, 0});
    for (int showing = 0; showing < 2; ++showing) {
        float lowest = 1e9f, highest = -1e9f, left = 0, right = 0;
        for (int i = 0; i < 40; ++i) {
            d.Step();
            const Vec3 p = tick.LocalPosition();
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        EXPECT_FLOAT_EQ(lowest, 130) << showing;
        EXPECT_FLOAT_EQ(highest, 130) << showing;
        EXPECT_LT(left, -5) << showing;  // it did shake
        EXPECT_GT(right, 5) << showing;
        EXPECT_EQ(tick.LocalPosition(), Vec3(0, 130, 0)) << showing;
        a->SetEnabled(false);
        a->SetEnabled(true);
    }
}

TEST_F(AnimatorTest, DisabledAnimatorStandsStillAndRestartsWhenEnabled) {
    Animator* a = Make(Controller::Parse(kPopup, "popup"));
    d.Step(10);
    a->SetEnabled(false);
    const float t = a->NormalizedTime();
    const int writes = sprite->colorWrites;
    d.Step(60);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), t);
    EXPECT_EQ(sprite->colorWrites, writes);
    EXPECT_EQ(a->CurrentStateName(), "Pop");

    a->SetEnabled(true);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0);
    d.Step(31);
    EXPECT_EQ(a->CurrentStateName(), "Idle");

    // Same for a deactivated object; with KeepStateOnDisable the state survives.
    a->SetKeepStateOnDisable(true);
    a->Object().SetActive(false);
    d.Step(5);
    a->Object().SetActive(true);
    EXPECT_EQ(a->CurrentStateName(), "Idle");
}

TEST_F(AnimatorTest, BadNamesAndFilesLogOneLineAndChangeNothing) {
    Animator* a = Make(anim::LoadController("Animations/TrafficLight.json"));
    d.Step();
    a->SetTrigger("Blue");
    a->SetTrigger("Blue");
    a->Play("Purple");
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);  // one line per unknown name
    EXPECT_TRUE(log.Contains("\"Blue\""));
    EXPECT_TRUE(log.Contains("\"Purple\""));
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Red");

    log.Clear();
    a->SetController("Animations/NoSuchController.json");
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);  // the loader's line and the animator's
    EXPECT_TRUE(log.Contains("NoSuchController.json"));
    EXPECT_EQ(a->CurrentStateName(), "Red");  // the old controller stays

    // An animator without a controller takes calls quietly apart from one line each.
    log.Clear();
    GameObject* bare = e.CreateObject("Bare");
    Animator* b = bare->AddComponent<Animator>();
    b->SetTrigger("Red");
    b->Play("Red");
    d.Step();
    EXPECT_EQ(b->CurrentStateName(), "");
    EXPECT_FALSE(b->IsInState(NameToId("Red")));
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
}

TEST_F(AnimatorTest, BrokenControllerFilesAreRejectedWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"{not json", "malformed JSON at line 1"},
        {"{\"layers\": [{\"speed\":\n 1e999}]}", "line 2, column 6: number overflow"},
        {R"({"layers": []})", "layers"},
        {R"({"layers": [{"states": [{"name": "A", "tracks": [{"property": "wobble",
            "keys": [{"t": 0, "value": 1}]}]}]}]})",
         "wobble"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "B"}]}]}]})",
         "unknown state \"B\""},
        {R"({"layers": [{"states": [{"name": "A", "tracks": [{"property": "color",
            "keys": [{"t": 0, "value": "red"}]}]}]}]})",
         "colour"},
        {R"({"layers": [{"states": [{"name": "A", "length": 7.7e53}]}]})",
         "length must be a number of sensible size"},
        {R"({"layers": [{"states": [{"name": "A", "tracks": [{"property": "position",
            "keys": [{"t": 0, "value": [1, -1e39]}]}]}]}]})",
         "must be a number of sensible size"},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(Controller::Parse(c.text, "bad.json"), nullptr) << c.text;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.text;
        EXPECT_TRUE(log.Contains("bad.json")) << c.text;
        EXPECT_TRUE(log.Contains(c.reason)) << c.text;
    }

    // A damaged file on disk: null and one line, and the next load tries again.
    auto dir = std::filesystem::temp_directory_path() / "veloran_anim_test";
    std::filesystem::create_directories(dir);
    auto file = dir / "Broken.json";
    std::ofstream(file) << "{\"layers\": [";
    log.Clear();
    EXPECT_EQ(anim::LoadController(file.string()), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    std::ofstream(file) << kPopup;
    EXPECT_NE(anim::LoadController(file.string()), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(AnimatorTest, SampleControllersCarryTheNamesTheGameFires) {
    auto light = anim::LoadController("Animations/TrafficLight.json");
    auto blind = anim::LoadController("Animations/TrafficLight_ColorBlind.json");
    auto car = anim::LoadController("Animations/CarStatus.json");
    ASSERT_TRUE(light && blind && car);
    for (const auto& c : {light, blind})
        for (const char* n : {"Red", "Yellow", "Green"}) {
            EXPECT_TRUE(c->HasTrigger(NameToId(n))) << n;
            EXPECT_GE(c->Layers()[0].FindState(NameToId(n)), 0) << n;
        }
    for (const char* n : {"Moving", "Waiting", "VIP", "NearEnd"})
        EXPECT_TRUE(car->HasTrigger(NameToId(n))) << n;
    for (const char* n : {"Null", "Moving", "Waiting", "VIP", "NearEnd", "Status_Crash_Start"})
        EXPECT_GE(car->Layers()[0].FindState(NameToId(n)), 0) << n;
    EXPECT_TRUE(anim::LoadController("Animations/TrainLight.json")->HasTrigger(NameToId("Toggle")));
    EXPECT_TRUE(anim::LoadController("Animations/FailureMark.json")->HasTrigger(NameToId("Cross")));
    auto bar = anim::LoadController("Animations/ProgressBar.json");
    for (const char* n : {"Progress_Gain", "Progress_Lose"})
        EXPECT_GE(bar->Layers()[0].FindState(NameToId(n)), 0) << n;
    // Every controller shipped in the folder and its subfolders loads.
    for (const auto& f : std::filesystem::recursive_directory_iterator(
             std::string(VELORAN_CONTENT_DIR) + "/Animations"))
        if (f.is_regular_file() && f.path().extension() == ".json") {
            EXPECT_NE(anim::LoadController(f.path().string()), nullptr) << f.path();
        }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // The status icon as a scene file gives it: a controller path, loaded when first enabled.
    GameObject* o = e.CreateObject("Icon", nullptr, false);
    sprite = o->AddComponent<TestSprite>();
    Animator* a = o->AddComponent<Animator>();
    a->ControllerPath = "Animations/CarStatus.json";
    o->SetActive(true);
    ASSERT_EQ(a->GetController(), car);  // the cached copy
    // Waiting, back to moving, then the finish tick fades back to Null.
    d.Step();
    a->ResetTrigger("Moving");
    a->SetTrigger("Waiting");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Waiting");
    a->ResetTrigger("Waiting");
    a->SetTrigger("Moving");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "Moving");
    a->SetTrigger("NearEnd");
    d.Step();
    EXPECT_EQ(a->CurrentStateName(), "NearEnd");
    d.Step(31);
    EXPECT_EQ(a->CurrentStateName(), "Null");
    a->Play(NameToId("Status_Crash_Start"));
    d.Step(30);
    EXPECT_EQ(a->CurrentStateName(), "Crashed");
}

TEST_F(AnimatorTest, DestroyedAnimatorsLeaveTheSystem) {
    auto controller = Controller::Parse(kPopup, "popup");
    Animator* first = Make(controller);
    Make(controller);
    Make(controller);
    d.Step();
    auto* sys = e.FindSystem<AnimationSystem>();
    EXPECT_EQ(sys->AnimatorCount(), 3u);
    e.Destroy(&first->Object());
    d.Step(2);
    EXPECT_EQ(sys->AnimatorCount(), 2u);
}

}  // namespace

namespace {

TEST_F(AnimatorTest, FunctionTargetForwardsToTheGivenFunctions) {
    GameObject* o = e.CreateObject("Light");
    auto* t = o->AddComponent<anim::FunctionTarget>();
    std::string shown;
    t->setSprite = [&](const std::string& n) { shown = n; };
    Animator* a = o->AddComponent<Animator>(anim::LoadController("Animations/TrafficLight.json"));
    d.Step();
    EXPECT_EQ(shown, "TrafficLight_Red");
    a->SetTrigger("Green");
    d.Step();
    EXPECT_EQ(shown, "TrafficLight_Green");
    // Unset functions are harmless.
    EXPECT_EQ(t->GetColor(), Color::White());
    t->SetColor(Color::Black());
    EXPECT_EQ(t->GetFloat("_Blur"), 0);
}

}  // namespace
