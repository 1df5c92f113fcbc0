/*
 * Advances an engine by known frame lengths and checks when waiting routines resume, what ends
 * them and how many fixed steps game time yields. The routines write to locals of the test,
 * through pointers or captures, and the test reads these after the frames have run. Game waits
 * follow the time scale and real-time waits do not, which decides the expected frame numbers.
 */
#include <gtest/gtest.h>

#include "recorder.h"

using namespace engine;

namespace {

struct Host : Component {};

// The counter is incremented and not set, so one that is shared by several routines shows every
// resume. Both pointers must stay valid until the wait is over.
Routine WaitThen(WaitFor w, int* fired, uint64_t* frame) {
    co_await w;
    ++*fired;
    *frame = Time::FrameCount();
}

struct TimingCase {
    const char* name;
    float timeScale;
    bool realTime;
    float seconds;
    // At time scale 2 a frame adds 0.2 s of game time, so a 1 s wait ends in frame 5. A negative
    // value means the routine must not resume.
    int expectedFrame;  // frame (1-based) in which the routine resumes at 10 fps
};

class RoutineTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(RoutineTiming, ResumesInTheExpectedFrame) {
    const auto& p = GetParam();
    Engine e;
    e.SetTimeScale(p.timeScale);
    auto* host = e.CreateObject("h")->AddComponent<Host>();
    int fired = 0;
    uint64_t frame = 0;
    WaitFor w = p.realTime ? Wait::RealSeconds(p.seconds) : Wait::Seconds(p.seconds);
    host->StartRoutine(WaitThen(w, &fired, &frame));
    HeadlessDriver d(e, 10);
    // Forty frames are 4 s of real time, four times the longest wait, which is enough to call a
    // routine stuck.
    d.Step(40);
    if (p.expectedFrame < 0) {
        EXPECT_EQ(fired, 0);
    } else {
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(frame, static_cast<uint64_t>(p.expectedFrame));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Core, RoutineTiming,
    ::testing::Values(TimingCase{"GameTimeScale1", 1, false, 1.0f, 10},
                      TimingCase{"GameTimeScale2", 2, false, 1.0f, 5},
                      TimingCase{"GameTimeScale0NeverResumes", 0, false, 1.0f, -1},
                      TimingCase{"RealTimeIgnoresScale0", 0, true, 1.0f, 10},
                      TimingCase{"ZeroSecondsWaitsOneFrame", 1, false, 0.0f, 1},
                      TimingCase{"ZeroSecondsAtScale0StillNextFrame", 0, false, 0.0f, 1}),
    [](const auto& pi) { return std::string(pi.param.name); });

TEST(Routines, ZeroSecondWaitStartedDuringUpdateResumesNextFrame) {
    struct Starter : Component {
        int fired = 0;
        uint64_t startFrame = 0, resumeFrame = 0;
        void Update() override {
            // Frame numbers start at 1, so zero can stand for "not started yet" and later updates
            // start no second routine.
            if (startFrame) return;
            startFrame = Time::FrameCount();
            StartRoutine(WaitThen(Wait::Seconds(0), &fired, &resumeFrame));
        }
    };
    Engine e;
    auto* s = e.CreateObject("s")->AddComponent<Starter>();
    // The routine starts in this frame's Update and must not resume within the same frame. One
    // started before the first frame, as in the timing cases, does resume in frame 1.
    e.Frame(0.1f);
    EXPECT_EQ(s->fired, 0);
    e.Frame(0.1f);
    EXPECT_EQ(s->fired, 1);
    EXPECT_EQ(s->resumeFrame, s->startFrame + 1);
}

TEST(Routines, EndWhenHostDeactivatedOrDestroyedButNotWhenDisabled) {
    Engine e;
    auto* o = e.CreateObject("h");
    auto* host = o->AddComponent<Host>();
    int fired = 0;
    uint64_t frame = 0;
    host->StartRoutine(WaitThen(Wait::Seconds(0.5f), &fired, &frame));
    host->SetEnabled(false);
    HeadlessDriver d(e, 10);
    // Six frames give 0.6 s, just past the 0.5 s wait.
    d.Step(6);
    EXPECT_EQ(fired, 1) << "disabling the host does not end its routines";

    host->SetEnabled(true);
    // From here fired stays at 1; a resume of this routine or the next would raise it to 2.
    RoutineHandle b = host->StartRoutine(WaitThen(Wait::Seconds(0.5f), &fired, &frame));
    EXPECT_TRUE(b.Running());
    o->SetActive(false);
    EXPECT_FALSE(b.Running());
    o->SetActive(true);
    d.Step(10);
    EXPECT_EQ(fired, 1);

    RoutineHandle c = host->StartRoutine(WaitThen(Wait::Seconds(0.5f), &fired, &frame));
    e.Destroy(o);
    EXPECT_FALSE(c.Running());
    d.Step(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST(Routines, RefusedOnInactiveHost) {
    Engine e;
    LogCapture log;
    auto* o = e.CreateObject("sleeper", nullptr, false);
    auto* host = o->AddComponent<Host>();
    int fired = 0;
    uint64_t frame = 0;
    EXPECT_FALSE(host->StartRoutine(WaitThen(Wait::NextFrame(), &fired, &frame)));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "sleeper"));
}

TEST(Routines, ConditionsNestingAndStopFromInside) {
    Engine e;
    auto* host = e.CreateObject("h")->AddComponent<Host>();
    int counter = 0;
    std::vector<std::string> steps;
    // A coroutine lambda reads its captures through the closure object, so child and parent have
    // to live until their routines are done.
    auto child = [&]() -> Routine {
        steps.push_back("child-start");
        co_await Wait::NextFrame();
        steps.push_back("child-end");
    };
    auto parent = [&]() -> Routine {
        co_await Wait::Until([&] { return counter >= 3; });
        steps.push_back("until");
        co_await child();
        co_await Wait::While([&] { return counter < 6; });
        steps.push_back("while");
        host->StopAllRoutines();  // stopping itself from inside ends it safely
        // Control comes back from the stop, so the body runs on to its next co_await and is not
        // resumed from there.
        steps.push_back("after-stop");
        co_await Wait::NextFrame();
        steps.push_back("never");
    };
    host->StartRoutine(MakeRoutine(parent));
    // The counter reaches 3 in the third frame, which releases Until, and 6 in the sixth, which
    // releases While. The remaining frames show that "never" is not reached.
    for (int i = 0; i < 10; ++i) {
        ++counter;
        e.Frame(0.016f);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"until", "child-start", "child-end", "while",
                                               "after-stop"}));
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST(Routines, FixedStepAndEndOfFrameWaits) {
    Engine e;
    auto* host = e.CreateObject("h")->AddComponent<Host>();
    std::vector<uint64_t> fixedSteps;
    int endOfFrames = 0;
    host->StartRoutine(MakeRoutine([&]() -> Routine {
        for (int i = 0; i < 3; ++i) {
            co_await Wait::NextFixedStep();
            // Reading the count within the routine proves one resume per step; three resumes after
            // the last step would give 3, 3, 3.
            fixedSteps.push_back(Engine::Current().Time().fixedStepCount);
        }
        co_await Wait::EndOfFrame();
        ++endOfFrames;
    }));
    e.Frame(0.06f);  // three fixed steps in one frame, one wait resumed per step
    EXPECT_EQ(fixedSteps, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(endOfFrames, 1);
}

struct StepCase {
    float timeScale;
    float frameDelta;
    int frames;
    uint64_t expectedSteps;
};
class FixedSteps : public ::testing::TestWithParam<StepCase> {};
TEST_P(FixedSteps, RunAsManyAsGameTimeAllows) {
    const auto& p = GetParam();
    Engine e;
    e.SetTimeScale(p.timeScale);
    for (int i = 0; i < p.frames; ++i) e.Frame(p.frameDelta);
    EXPECT_EQ(e.Time().fixedStepCount, p.expectedSteps);
}
// The fixed step is 0.02 s: 60 frames of 1/60 s are 1 s and 50 steps, or 100 at scale 2. The
// clamped frame of 1/3 s holds 16 whole steps and a remainder.
INSTANTIATE_TEST_SUITE_P(Core, FixedSteps,
                         ::testing::Values(StepCase{1, 1.0f / 60, 60, 50},
                                           StepCase{2, 1.0f / 60, 60, 100},
                                           StepCase{0, 1.0f / 60, 60, 0},
                                           StepCase{1, 0.02f, 10, 10},
                                           // a long frame is clamped to 1/3 s
                                           StepCase{1, 2.0f, 1, 16}));

TEST(Time, DeltaInsideFixedUpdateIsTheFixedStep) {
    struct Probe : Component {
        float seen = -1;
        void FixedUpdate() override { seen = Time::DeltaTime(); }
    };
    Engine e;
    auto* p = e.CreateObject("p")->AddComponent<Probe>();
    // A frame of 0.0333 s holds one fixed step of 0.02 s, so the probe is called; its -1 would
    // remain otherwise.
    e.Frame(1.0f / 30);
    EXPECT_FLOAT_EQ(p->seen, 0.02f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 30);
}

}  // namespace
