// The waiting components, the camera fit and the back-key button.
#include <gtest/gtest.h>

#include "ViruVeveva/Utilities/CameraResize.h"
#include "ViruVeveva/Utilities/ClickOnBackPress.h"
#include "ViruVeveva/Utilities/WaitClass.h"
#include "engine/core/core.h"
#include "engine/ui/ui.h"

namespace {

using ViruVeveva::Utilities::CameraResize;
using ViruVeveva::Utilities::WaitClass;
using ViruVeveva::Utilities::WaitWhileClass;

// With 0.5 s frames a wait of 2 s is used up by frames 1 to 4, and the action runs in frame 5, the
// first to start with the full time counted. After ResetTime the same five frames are needed
// again.
TEST(WaitClassTest, RunsInTheFirstFrameThatStartsWithTheTimeCountedAndAgainAfterReset) {
    engine::Engine e;
    // The limit on a frame's time has to be at least the 0.5 s used here, so that each step can
    // count in full.
    e.Time().maximumDeltaTime = 1;
    engine::HeadlessDriver d(e, 2);  // 0.5 s frames
    auto* w = e.CreateObject("w")->AddComponent<WaitClass>();
    int runs = 0;
    uint64_t ranInFrame = 0;
    w->Wait.emplace(2.0f, [&] {
        ++runs;
        ranInFrame = e.Time().frameCount;
    });
    d.Step(4);
    EXPECT_EQ(runs, 0);
    d.Step();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranInFrame, 5u);
    EXPECT_TRUE(w->Done());
    d.Step(10);
    EXPECT_EQ(runs, 1);
    w->ResetTime();
    EXPECT_FALSE(w->Done());
    d.Step(5);
    EXPECT_EQ(runs, 2);
}

TEST(WaitClassTest, AuthoredActionSwitchesObjectsAndAMissingWaitLogs) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 10);
    engine::GameObject* on = e.CreateObject("on", nullptr, false);
    engine::GameObject* off = e.CreateObject("off");
    // The host starts inactive so that the wait and the object lists are filled in before the
    // component first runs; activating it afterwards starts the wait.
    engine::GameObject* host = e.CreateObject("host", nullptr, false);
    auto* w = host->AddComponent<WaitClass>();
    w->Wait.emplace(0.0f);
    w->OnFinish.Activate.push_back(on->Handle());
    w->OnFinish.Deactivate.push_back(off->Handle());
    host->SetActive(true);
    d.Step();
    EXPECT_TRUE(on->ActiveSelf());
    EXPECT_FALSE(off->ActiveSelf());

    // Wait is left unset here. Done must answer false and ResetTime must do nothing but log, and
    // the capture has to exist before both calls to see their messages.
    auto* empty = e.CreateObject("empty")->AddComponent<WaitClass>();
    engine::LogCapture log;
    EXPECT_FALSE(empty->Done());
    empty->ResetTime();
    EXPECT_TRUE(log.Contains("Wait Is Null. Returning false"));
    EXPECT_TRUE(log.Contains("Wait Is Null. Can Not Reset"));
}

// Despite the name, a true result ends the wait. The test function counts its calls and is true
// from the first one, so asked staying at 1 shows that a finished wait stops polling until it is
// reset.
TEST(WaitWhileClassTest, TrueTestRunsInTheFirstFrameAndIsNotAskedAgain) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    auto* w = e.CreateObject("w")->AddComponent<WaitWhileClass>();
    int asked = 0, runs = 0;
    w->WaitWhile.emplace([&] { return ++asked > 0; }, [&] { ++runs; });
    d.Step();
    EXPECT_EQ(runs, 1);
    d.Step(3);
    EXPECT_EQ(asked, 1);
    w->ResetTime();
    d.Step();
    EXPECT_EQ(runs, 2);
}

TEST(WaitWhileClassTest, AuthoredConditionWaitsForTheWatchedObject) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    engine::GameObject* watched = e.CreateObject("watched", nullptr, false);
    engine::GameObject* shown = e.CreateObject("shown", nullptr, false);
    engine::GameObject* host = e.CreateObject("host", nullptr, false);
    auto* w = host->AddComponent<WaitWhileClass>();
    // With no test function set, the component waits for the watched object to become active.
    w->Watch = watched->Handle();
    w->OnFinish.Activate.push_back(shown->Handle());
    host->SetActive(true);
    d.Step(3);
    EXPECT_FALSE(shown->ActiveSelf());
    watched->SetActive(true);
    d.Step();
    EXPECT_TRUE(shown->ActiveSelf());
    EXPECT_TRUE(w->Done());
}

// On a screen wider than the target the size shrinks by the ratio of the aspects: 6 / (2 / 1.5) =
// 4.5, which keeps the visible width. On a narrower one, 1.2, the game view stays at 6 and the
// menu view grows to 10. At exactly 1.5 nothing changes.
TEST(CameraResizeTest, FitsTheSizeToTheScreenAspect) {
    struct Case {
        float aspect;
        bool menu;
        float expected;
    };
    for (const Case& c :
         {Case{2.0f, false, 6.0f / (2.0f / 1.5f)}, Case{2.0f, true, 4.5f}, Case{1.2f, false, 6.0f},
          Case{1.2f, true, 10.0f}, Case{1.5f, false, 6.0f}}) {
        EXPECT_FLOAT_EQ(CameraResize::FittedSize(6.0f, c.aspect, 1.5f, c.menu), c.expected)
            << "aspect " << c.aspect << " menu " << c.menu;
    }
}

TEST(CameraResizeTest, AppliesOnTheFirstFrameToItsCamera) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    engine::render::Screen::SetSize(2000, 1000);
    engine::GameObject* o = e.CreateObject("cam");
    auto* cam = o->AddComponent<engine::render::Camera>();
    cam->orthographicSize = 6;
    o->AddComponent<CameraResize>()->targetAspect = 1.5f;
    d.Step();
    EXPECT_FLOAT_EQ(cam->orthographicSize, 4.5f);
    d.Step();
    // A second fit would start from the already fitted size and give 4.5 / (2 / 1.5) = 3.375.
    EXPECT_FLOAT_EQ(cam->orthographicSize, 4.5f) << "only once";
    // The screen size is shared by the whole process, so it is set back for the tests that run
    // after this one.
    engine::render::Screen::SetSize(1280, 720);
}

// Checks that one press gives exactly one click, that frames without a press give none, and that a
// button which is not interactable ignores the key.
TEST(ClickOnBackPressTest, BackKeyClicksTheButtonOnlyWhileInteractable) {
    engine::Engine e;
    engine::HeadlessDriver d(e, 60);
    engine::GameObject* o = e.CreateObject("button");
    auto* b = o->AddComponent<engine::ui::Button>();
    o->AddComponent<ViruVeveva::UI::ClickOnBackPress>();
    int clicks = 0;
    b->AddClickListener([&] { ++clicks; });
    d.Step();
    EXPECT_EQ(clicks, 0);
    d.Back();
    d.Step();
    EXPECT_EQ(clicks, 1);
    d.Step(2);
    EXPECT_EQ(clicks, 1);
    b->interactable = false;
    d.Back();
    d.Step();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
