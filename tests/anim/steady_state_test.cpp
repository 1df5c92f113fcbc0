// Thousands of running animators and tweens: frames in the steady state allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/tween/tween.h"
#include "targets.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELORAN_COUNT_ALLOCATIONS 0  // the sanitizer owns the allocation functions
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELORAN_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef VELORAN_COUNT_ALLOCATIONS
#define VELORAN_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

#if VELORAN_COUNT_ALLOCATIONS
// GCC sees free() pair with the replaced operator new below and warns; they do match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Counts heap allocations while `counting` is on (this test binary only).
void* operator new(std::size_t n) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using namespace engine;

TEST(SteadyStateTest, RunningAnimatorsAndTweensAllocateNothingPerFrame) {
    if (!VELORAN_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocation counting is off under ASan";
    Log::SetStderr(false);
    engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
    Engine e;
    e.AddSystem<anim::AnimationSystem>();
    auto& tweens = e.AddSystem<tween::TweenSystem>();
    HeadlessDriver d(e, 60);
    auto controller = anim::LoadController("Animations/CarStatus.json");
    ASSERT_TRUE(controller);
    std::vector<anim::Animator*> animators;
    for (int i = 0; i < 2000; ++i) {
        GameObject* o = e.CreateObject("Icon");
        auto* s = o->AddComponent<animtest::TestSprite>();
        animators.push_back(o->AddComponent<anim::Animator>(controller));
        tweens.LocalPosition(*o, {100, 0, 0}, 60.0f);
        tweens.Color(*s, Color::Black(), 60.0f);
    }
    d.Step(2);
    // Every icon in an animated looping state (sprite, colour and scale tracks).
    for (anim::Animator* a : animators) a->SetTrigger("Waiting");
    d.Step(2);
    ASSERT_EQ(animators.front()->CurrentStateName(), "Waiting");

    allocations = 0;
    counting = true;
    d.Step(30);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(tweens.ActiveCount(), 4000u);
}

}  // namespace
