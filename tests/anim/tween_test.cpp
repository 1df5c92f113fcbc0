// Tweens: timing under the time scale and in real time, instant tweens while paused, delays,
// easing, and tweens whose target goes away.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/tween/tween.h"
#include "targets.h"

using namespace engine;
using animtest::TestSprite;
using engine::tween::Ease;
using engine::tween::TimeMode;
using engine::tween::TweenSystem;

namespace {

// Drives tweens one frame at a time and checks the values they write, how many stay active and
// when their callbacks run. The driver steps at 60 frames a second, so durations turn into frame
// counts: 0.25 s of game time at scale 1 is 15 steps. A test makes its tweens on the system that
// SetUp adds to the engine, advances the driver, then reads the target or the handle. Callbacks
// capture locals by reference, so those locals must outlive the tweens.
class TweenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        tweens = &e.AddSystem<TweenSystem>();
    }
    Engine e;
    HeadlessDriver d{e, 60};
    TweenSystem* tweens = nullptr;
};

// Nothing adds a system on first use: an engine started without tweens stops at the first
// request with a line naming the system, instead of running it out of the fixed order.
TEST(TweenSystemAccess, AnEngineWithoutTweensStopsWithALineNamingThem) {
    EXPECT_DEATH(
        {
            Log::SetStderr(true);
            Engine bare;
            TweenSystem::Get();
        },
        "the engine has no engine::tween::TweenSystem");
}

TEST_F(TweenTest, DurationCountsGameTimeOrRealTime) {
    struct Case {
        float timeScale;
        TimeMode mode;
        int frames;  // frames until a 0.25 s tween completes; -1: never
    };
    // A frame adds 1/60 s times the scale in game time, and 1/60 s in real time whatever the
    // scale. At scale 2, 0.25 s takes 7.5 frames, so the tween completes on the 8th.
    const Case cases[] = {
        {1, TimeMode::Game, 15}, {2, TimeMode::Game, 8},  {0, TimeMode::Game, -1},
        {0, TimeMode::Real, 15}, {2, TimeMode::Real, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "scale " << c.timeScale << " real " << (c.mode == TimeMode::Real));
        e.SetTimeScale(c.timeScale);
        d.Step();  // the tween is made between frames, as from a behaviour's Update
        GameObject* o = e.CreateObject("Icon");
        o->SetLocalScale({3, 3, 3});
        int completed = 0;
        tweens->LocalScale(
            *o, {0, 0, 0}, 0.25f,
            {.ease = Ease::Linear, .time = c.mode, .onComplete = [&] { ++completed; }});
        // A tween that must not finish gets 60 frames, four times what it would need at scale 1.
        // The others are checked one frame early and again on the exact frame, which catches an
        // error of a single frame either way.
        const int frames = c.frames < 0 ? 60 : c.frames;
        d.Step(frames - 1);
        EXPECT_EQ(completed, 0);
        d.Step();
        EXPECT_EQ(completed, c.frames < 0 ? 0 : 1);
        if (c.frames > 0) {
            EXPECT_EQ(o->LocalScale(), Vec3(0, 0, 0));
        }
        d.Step(5);
        EXPECT_EQ(completed, c.frames < 0 ? 0 : 1);  // completes once
        // The game-time tween at scale 0 is still active here, and its callback refers to this
        // round's `completed`. Destroying the target ends it before the last round, at scale 2,
        // could advance it.
        e.Destroy(o);
    }
}

TEST_F(TweenTest, HalfWayValuesFollowTheEasing) {
    GameObject* o = e.CreateObject("Mover");
    tweens->LocalPosition(*o, {10, 0, 0}, 1.0f, {.ease = Ease::Linear});
    GameObject* p = e.CreateObject("Eased");
    tweens->LocalPosition(*p, {10, 0, 0}, 1.0f);  // default: ease-out
    d.Step(30);
    // After 30 frames the progress is 0.5. Linear gives 5, while the default gives 7.5, which is
    // 10 * (1 - (1 - 0.5)^2), a quadratic ease-out.
    EXPECT_NEAR(o->LocalPosition().x, 5.0f, 1e-3f);
    EXPECT_NEAR(p->LocalPosition().x, 7.5f, 1e-3f);

    for (Ease ease :
         {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
          Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::OutBack}) {
        EXPECT_NEAR(tween::Evaluate(ease, 0), 0, 1e-6f);
        EXPECT_NEAR(tween::Evaluate(ease, 1), 1, 1e-6f);
    }
}

TEST_F(TweenTest, ZeroDurationAppliesAndCompletesAtOnceEvenWhilePaused) {
    e.SetTimeScale(0);
    GameObject* o = e.CreateObject("Blur");
    auto* mat = o->AddComponent<TestSprite>();
    mat->blur = 2;
    bool hidden = false;
    // No step runs between this call and the checks, so the write, the callback and the end of the
    // tween must all happen inside it; the handle it returns is already inactive.
    auto h = tweens->MaterialFloat(*mat, "_Blur", 0, 0, {.onComplete = [&] { hidden = true; }});
    EXPECT_FLOAT_EQ(mat->blur, 0);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(tweens->IsActive(h));
    EXPECT_EQ(tweens->ActiveCount(), 0u);

    // A timed one in game time does not move while paused.
    tweens->MaterialFloat(*mat, "_Blur", 4, 0.3f, {.ease = Ease::Linear});
    d.Step(60);
    EXPECT_FLOAT_EQ(mat->blur, 0);
    e.SetTimeScale(1);
    d.Step(18);
    EXPECT_FLOAT_EQ(mat->blur, 4);
}

TEST_F(TweenTest, DelayWaitsAndTheStartValueIsReadWhenItEnds) {
    GameObject* o = e.CreateObject("Bg");
    auto* s = o->AddComponent<TestSprite>();
    s->color = Color(1, 1, 1, 0);
    tweens->Color(*s, Color(1, 1, 1, 1), 0.5f, {.delay = 0.5f, .ease = Ease::Linear});
    d.Step(15);
    s->color = Color(1, 1, 1, 0.5f);  // changed during the delay
    d.Step(15);                       // delay over: starts from 0.5
    EXPECT_NEAR(s->color.a, 0.5f, 1e-4f);
    d.Step(15);
    // Halfway from 0.5 to 1 is 0.75. A start value read when the tween was made, alpha 0, would
    // give 0.5 here.
    EXPECT_NEAR(s->color.a, 0.75f, 1e-3f);
    d.Step(15);
    EXPECT_FLOAT_EQ(s->color.a, 1);
}

TEST_F(TweenTest, TweensOfDestroyedOrKilledTargetsEndSilently) {
    GameObject* a = e.CreateObject("A");
    GameObject* b = e.CreateObject("B");
    auto* sprite = b->AddComponent<TestSprite>();
    int callbacks = 0;
    auto count = [&] { ++callbacks; };
    tweens->LocalScale(*a, {2, 2, 2}, 0.5f, {.onComplete = count});
    tweens->Color(*sprite, Color::Black(), 0.5f, {.onComplete = count});
    float last = -1;
    tweens->Float(b->Handle(), 0, 1, 0.5f, [&](float v) { last = v; }, {.onComplete = count});
    GameObject* c = e.CreateObject("C");
    auto kept = tweens->LocalPosition(*c, {1, 0, 0}, 0.5f, {.onComplete = count});
    d.Step(5);
    EXPECT_EQ(tweens->ActiveCount(), 4u);

    e.Destroy(a);
    e.Destroy(sprite);  // the component alone: its colour tween ends, the float tween goes on
    EXPECT_FALSE(tweens->IsActive(tweens->Color(*sprite, Color::White(), 1)));  // refused
    d.Step();
    // Left are the float tween bound to B's handle and C's move. B itself still exists, so
    // KillTweensOf finds exactly one.
    EXPECT_EQ(tweens->ActiveCount(), 2u);
    EXPECT_EQ(tweens->KillTweensOf(*b), 1);
    const float frozen = last;
    d.Step(60);
    EXPECT_FLOAT_EQ(last, frozen);
    EXPECT_EQ(callbacks, 1);  // only C's tween completed
    EXPECT_FALSE(tweens->IsActive(kept));
    EXPECT_EQ(tweens->ActiveCount(), 0u);

    // Kill with completion jumps to the end and runs the callback.
    auto h = tweens->LocalPosition(*c, {5, 0, 0}, 1.0f, {.onComplete = count});
    tweens->Kill(h, true);
    EXPECT_EQ(c->LocalPosition(), Vec3(5, 0, 0));
    EXPECT_EQ(callbacks, 2);
}

TEST_F(TweenTest, CompletionCallbackMayStartTheNextTween) {
    GameObject* icon = e.CreateObject("Icon");
    icon->SetLocalScale({3, 3, 3});
    int phase = 0;
    tweens->LocalScale(*icon, {0, 0, 0}, 0.25f, {.onComplete = [&] {
        icon->SetLocalScale({3, 3, 3});
        phase = 1;
        tweens->LocalScale(*icon, {1, 1, 1}, 0.25f, {.onComplete = [&] { phase = 2; }});
    }});
    d.Step(15);
    EXPECT_EQ(phase, 1);
    // The follow-up tween is made in frame 15 but has not moved the scale yet. It takes its own
    // full 15 frames, so the second phase ends at frame 30.
    EXPECT_EQ(icon->LocalScale(), Vec3(3, 3, 3));
    d.Step(15);
    EXPECT_EQ(phase, 2);
    EXPECT_EQ(icon->LocalScale(), Vec3(1, 1, 1));
}

}  // namespace
