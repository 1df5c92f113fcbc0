/*
 * Exercises the shared gameplay helpers: layer orders, a countdown, array and colour helpers,
 * timed and conditional waits, the singleton base and a bundle of component references. Tests that
 * depend on time or objects declare a local engine first and step it by hand with Frame, so a
 * result can be pinned to an exact frame. The countdown and the waits are handed no engine; the
 * countdown moves only when the test calls Update after a frame, while the waits advance inside
 * Frame itself. Callbacks write to local counters, which the assertions then read.
 */
#include <gtest/gtest.h>

#include "Game/Constant.h"
#include "Game/Traffic/CarStatus.h"
#include "Game/Traffic/UtilityMethods.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/Singleton.h"

using namespace engine;
using Veloran::CarStatus;
using Veloran::Constant;
using Veloran::UtilityMethods;
using ViruVeveva::Helper;

namespace {

// Each bridge order is its road counterpart plus 10, for example 6 and 16 for cars. The lowest
// bridge value, 11, therefore stays above the highest road value, 10, and the airplane at 21 is
// above both groups.
TEST(Constant, LayerOrdersInFieldOrder) {
    using L = Constant::LayerOrder;
    const int orders[] = {L::Road,
                          L::Bridge,
                          L::Car_Road,
                          L::Car_Bridge,
                          L::Shadow_Road,
                          L::Shadow_Bridge,
                          L::Status_Road,
                          L::Status_Bridge,
                          L::TrafficLight_Road,
                          L::TrafficLight_Bridge,
                          L::Airplane};
    const int expected[] = {1, 11, 6, 16, 2, 12, 7, 17, 10, 20, 21};
    // The bound 11 is written out, so a new layer has to be added to both arrays and to this
    // count. The streamed index names the entry that failed.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(orders[i], expected[i]) << i;
}

// Counts updates until the countdown fires, one frame of `delta` per update.
struct CountdownCase {
    float finishTime;
    float delta;
    // Counted from 1, where update 1 follows the first frame.
    int firesOnUpdate;
};
class Countdown : public ::testing::TestWithParam<CountdownCase> {};
// The expected counts fit a countdown that tests its elapsed time before adding the current
// frame's delta. With 10 seconds and 0.25 per frame, 40 updates gather exactly 10 and update 41
// finds the threshold reached. A finish time of 0 is already reached on update 1.
TEST_P(Countdown, FiresOneUpdateAfterTheThreshold) {
    Engine e;
    int fired = 0, firedOn = -1;
    UtilityMethods::WaitingClass w(GetParam().finishTime, [&] { ++fired; });
    // Runs well past the expected update, so a callback that repeated would raise the count above
    // 1.
    for (int i = 1; i <= 60; ++i) {
        e.Frame(GetParam().delta);
        w.Update();
        if (fired && firedOn < 0) firedOn = i;
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, GetParam().firesOnUpdate);
}
// 0.25 is exact in binary, so forty additions give 10 without rounding; a delta such as 0.1 could
// shift the firing by one update over a long countdown.
INSTANTIATE_TEST_SUITE_P(Toolkit, Countdown,
                         ::testing::Values(CountdownCase{10, 0.25f, 41},
                                           CountdownCase{0, 0.1f, 1}));

TEST(WaitingClass, EleventhUpdateFiresForTenSecondsAtOneSecondFrames) {
    Engine e;
    e.Time().maximumDeltaTime = 5;  // let one frame carry a whole second
    int fired = 0, firedOn = -1;
    UtilityMethods::WaitingClass w(10, [&] { ++fired; });
    for (int i = 1; i <= 12; ++i) {
        e.Frame(1.0f);
        w.Update();
        if (fired && firedOn < 0) firedOn = i;
    }
    EXPECT_EQ(firedOn, 11);
    EXPECT_EQ(fired, 1);
}

TEST(WaitingClass, FinishNowDoneAndResetFromCallback) {
    Engine e;
    int fired = 0;
    UtilityMethods::WaitingClass w(100, [&] { ++fired; });
    e.Frame(0.1f);
    w.Update();
    // Only 0.1 of the 100 seconds has passed here, so the callback seen after the next update can
    // only come from this call.
    w.FinishNow();
    w.Update();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(w.Done);
    // Done: neither the callback nor the elapsed time moves.
    w.FinishNow();
    w.Update();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(w.Elapsed(), w.FinishTime);
    // A callback that resets its own countdown leaves it running with one frame's delta.
    UtilityMethods::WaitingClass self(0);
    self.OnFinish = [&] { self.Reset(); };
    // No new frame was run, so the delta is still 0.1. The finish time of 0 fires the callback at
    // once, its reset clears the countdown, and the same update then adds 0.1.
    self.Update();
    EXPECT_FALSE(self.Done);
    EXPECT_FLOAT_EQ(self.Elapsed(), 0.1f);
}

// An empty list gives false and duplicates do no harm. SetAlpha replaces only the alpha and leaves
// the three colour channels as they were.
TEST(UtilityMethods, InArrayAndSetAlpha) {
    EXPECT_FALSE(UtilityMethods::InArray(CarStatus::VIP, std::vector<CarStatus>{}));
    EXPECT_TRUE(UtilityMethods::InArray(CarStatus::VIP, {CarStatus::VIP, CarStatus::VIP}));
    EXPECT_TRUE(UtilityMethods::InArray(CarStatus::Normal, {CarStatus::Normal, CarStatus::VIP}));
    EXPECT_FALSE(UtilityMethods::InArray(CarStatus::Dead, {CarStatus::Normal, CarStatus::VIP}));
    EXPECT_EQ(UtilityMethods::SetAlpha(Color(0.1f, 0.2f, 0.3f, 1), 0.5f),
              Color(0.1f, 0.2f, 0.3f, 0.5f));
}

TEST(Helper, NumericHelpersAndRange) {
    // Both ends belong to the cycle: one past the top returns to the bottom, and one below the
    // bottom returns to the top.
    EXPECT_EQ(Helper::CycleNumber(3, 0, 2), 0);
    EXPECT_EQ(Helper::CycleNumber(-1, 0, 2), 2);
    EXPECT_EQ(Helper::CycleNumber(1, 0, 2), 1);
    Helper::Range r(1, 20);
    EXPECT_EQ(r.Clamp(25), 20);
    EXPECT_EQ(r.Clamp(0.5f), 1);
    EXPECT_EQ(r.ToString(), "[Range 1 To 20]");
    // The overloads scale a share of a range: 5 / 10 = 0.5, then 100 * 5 / 10 = 50, then 100 * (15
    // - 10) / (20 - 10) = 50.
    EXPECT_FLOAT_EQ(Helper::Map(5, 10), 0.5f);
    EXPECT_FLOAT_EQ(Helper::Map(100, 5, 10), 50);
    EXPECT_FLOAT_EQ(Helper::Map(100, 15, 10, 20), 50);
    // A difference of 0.04 is still accepted and 0.1 is not; the second check differs only in
    // alpha, so alpha takes part in the comparison.
    EXPECT_TRUE(Helper::ColorAlmostEqual(Color(1, 1, 1, 1), Color(0.96f, 1, 1, 1)));
    EXPECT_FALSE(Helper::ColorAlmostEqual(Color(1, 1, 1, 1), Color(1, 1, 1, 0.9f)));
}

TEST(Helper, WaitAndDoZeroRunsOnALaterFrameAndStopsWhilePaused) {
    Engine e;
    int calls = 0;
    Helper::WaitAndDo(0, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Helper::Instance().Object().Name(), "Brightmoor");
    e.Frame(1.0f / 60);
    EXPECT_EQ(calls, 1);

    e.SetTimeScale(0);
    Helper::WaitAndDo(0.5f, [&] { ++calls; });
    // These are two seconds of frames at time scale 0, four times the wait, which shows that the
    // delay counts scaled time.
    for (int i = 0; i < 120; ++i) e.Frame(1.0f / 60);
    EXPECT_EQ(calls, 1);
    e.SetTimeScale(1);
    // 0.5 seconds take 30 frames at 60 per second; the extra frame absorbs rounding.
    for (int i = 0; i < 31; ++i) e.Frame(1.0f / 60);
    EXPECT_EQ(calls, 2);
}

TEST(Helper, ConditionalWaits) {
    Engine e;
    int n = 0, untilDone = 0, whileDone = 0, updates = 0;
    Helper::WaitUntil([&] { return n >= 3; }, [&] { ++untilDone; });
    Helper::WaitWhile([&] { return n < 5; }, [&] { ++whileDone; });
    // Calls at once, then once per frame while the check holds.
    Helper::WaitWhileUpdate([&] { return n < 2; }, [&] { ++updates; });
    EXPECT_EQ(updates, 1);
    for (int i = 0; i < 8; ++i) {
        // Raised before the frame, so the checks in frame k see n = k. The until-wait ends in
        // frame 3 and the while-wait in frame 5, and the remaining frames would expose a second
        // call.
        ++n;
        e.Frame(1.0f / 60);
    }
    EXPECT_EQ(untilDone, 1);
    EXPECT_EQ(whileDone, 1);
    EXPECT_EQ(updates, 2);  // at once (n = 0) and at the end of frame 1 (n = 1)
}

TEST(Helper, ColourFadeReachesItsColourOnTheThirtiethFrame) {
    Engine e;
    Color c = Color::White();
    int completedOn = -1;
    int frame = 0;
    Helper::ChangeColor([&] { return c; }, [&](Color v) { c = v; }, Color(0, 0, 0, 0), 0.5f,
                        [&] { completedOn = frame; });
    // The counter is declared outside the loop because the completion callback captures it and
    // stores the frame it ran in.
    for (frame = 1; frame <= 40; ++frame) {
        e.Frame(1.0f / 60);
        if (frame == 29) {
            EXPECT_GT(c.a, 0.0f);
        }
    }
    EXPECT_EQ(completedOn, 30);
    EXPECT_EQ(c, Color(0, 0, 0, 0));
}

TEST(Helper, PendingWaitsEndWithTheHelpersScene) {
    // Declared outside the engine's block, so it outlives any callback that the engine still holds
    // when it is destroyed.
    int calls = 0;
    {
        Engine e;
        e.SetBuildList({"a", "b"});
        // Loads nothing and reports success, so two bare names are enough to switch scenes.
        e.SetSceneLoader([](Engine&, int, const std::string&) { return true; });
        e.LoadSceneNow(0);
        Helper::WaitAndDo(1, [&] { ++calls; });
        e.LoadScene(1);
        e.Frame(0.1f);
        // Some three seconds pass, well beyond the one-second wait, so zero calls means the wait
        // was dropped and not merely late.
        for (int i = 0; i < 30; ++i) e.Frame(0.1f);
        EXPECT_EQ(calls, 0);
        // A new helper is made in the new scene on the next use.
        Helper::WaitAndDo(0, [&] { ++calls; });
        e.Frame(0.1f);
        EXPECT_EQ(calls, 1);
    }
}

struct Manager : ViruVeveva::Singleton<Manager> {};

TEST(Singleton, LastCreatedWins) {
    Engine e;
    Manager* a = e.CreateObject("a")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), a);
    Manager* b = e.CreateObject("b")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), b);
    e.Destroy(&b->Object());
    // The first manager still exists, but the instance does not fall back to it once the latest
    // one is destroyed.
    EXPECT_EQ(Manager::Instance(), nullptr);
}

}  // namespace

#include "ViruVeveva/QuickReference2D.h"

namespace {

// Components the object lacks read as false. The bundle outlives its object here, which works
// because its references notice the destruction.
TEST(QuickReference2D, TakesTheComponentsOfItsObjectOrNone) {
    engine::Engine e;
    e.AddSystem<engine::physics::PhysicsWorld>(e);
    engine::GameObject* o = e.CreateObject("car");
    auto* body = o->AddComponent<engine::physics::Rigidbody2D>();
    auto* box = o->AddComponent<engine::physics::BoxCollider2D>();
    ViruVeveva::QuickReference2D qr(*o);
    EXPECT_EQ(qr.rigidBody.Get(), body);
    EXPECT_EQ(qr.boxCollider.Get(), box);
    EXPECT_FALSE(qr.spriteRenderer);
    EXPECT_FALSE(qr.circleCollider);
    e.Destroy(o);
    EXPECT_FALSE(qr.rigidBody);  // reads as none once the object is gone
}

}  // namespace
