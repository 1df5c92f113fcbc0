/*
 * Runs delayed, conditional and per-frame work as routines on one shared component, next to small
 * colour, range and number helpers. Each static wait hands its callables to a coroutine and starts
 * it on Instance(), so they outlive the caller's stack frame. ChangeColor builds on WaitWhile: its
 * condition does the colour step, and its action reports completion.
 */
#include "ViruVeveva/Helper.h"

#include <cmath>

namespace ViruVeveva {

using engine::Routine;
namespace Wait = engine::Wait;

float Helper::Range::Clamp(float value) const {
    if (value < Minimum) return Minimum;
    if (value > Maximum) return Maximum;
    return value;
}

float Helper::Range::Random() const {
    return engine::Random::Range(Minimum, Maximum);
}

std::string Helper::Range::ToString() const {
    return fmt::format("[Range {} To {}]", Minimum, Maximum);
}

Helper& Helper::Instance() {
    if (Helper* h = _instance.Get()) return *h;
    engine::GameObject* o = engine::Engine::Current().CreateObject("Brightmoor");
    Helper* h = o->AddComponent<Helper>();
    _instance = h;
    return *h;
}

void Helper::OnDestroy() {
    // Only the registered helper, or one whose handle already reads none, clears the slot; another
    // live helper stays registered.
    if (_instance.Get() == this || !_instance) _instance = nullptr;
}

namespace {
// The parameters are taken by value so that they live in the coroutine frame; references would
// dangle once the starting call returned.
Routine WaitAndDoRoutine(float time, std::function<void()> todo) {
    co_await Wait::Seconds(time);
    if (todo) todo();
}
Routine WaitWhileRoutine(std::function<bool()> check, std::function<void()> todo) {
    co_await Wait::While(check);
    if (todo) todo();
}
Routine WaitUntilRoutine(std::function<bool()> check, std::function<void()> todo) {
    co_await Wait::Until(check);
    if (todo) todo();
}
Routine WaitWhileUpdateRoutine(std::function<bool()> check, std::function<void()> todo) {
    while (check()) {
        if (todo) todo();
        co_await Wait::EndOfFrame();
    }
}
}  // namespace

void Helper::WaitAndDo(float time, std::function<void()> todo) {
    Instance().StartRoutine(WaitAndDoRoutine(time, std::move(todo)));
}
void Helper::WaitWhile(std::function<bool()> check, std::function<void()> todo) {
    Instance().StartRoutine(WaitWhileRoutine(std::move(check), std::move(todo)));
}
void Helper::WaitUntil(std::function<bool()> check, std::function<void()> todo) {
    Instance().StartRoutine(WaitUntilRoutine(std::move(check), std::move(todo)));
}
void Helper::WaitWhileUpdate(std::function<bool()> check, std::function<void()> todo) {
    Instance().StartRoutine(WaitWhileUpdateRoutine(std::move(check), std::move(todo)));
}
// The condition does all the work here; WaitWhileRoutine skips the empty action at the end.
void Helper::DoWhile(std::function<bool()> todo) {
    WaitWhile(std::move(todo), {});
}

void Helper::ChangeColor(std::function<engine::Color()> get, std::function<void(engine::Color)> set,
                         engine::Color to, float duration, std::function<void()> completeCallback,
                         std::function<bool()> alive) {
    struct FadeState {
        engine::Color start;
        float t = 0;
    };
    // Shared because std::function copies its target: each copy of step must advance the same t.
    auto state = std::make_shared<FadeState>();
    state->start = get();
    // Each frame: advance t by the frame's share of the duration, write the colour, and keep
    // going while t is below 1. A zero duration reaches the colour on the first step.
    auto step = [state, set, to, duration, alive]() {
        // Returning false ends the wait, which then runs done; that checks alive again and so
        // skips the callback.
        if (alive && !alive()) return false;
        // With a duration of 0.5 and frames of 0.1, t grows by 0.2 and the fade takes five steps.
        state->t += duration > 0 ? engine::Time::DeltaTime() / duration : 1.0f;
        set(engine::Color::Lerp(state->start, to, state->t));
        // A hair of tolerance keeps float drift from adding a frame to a whole-frame duration.
        return state->t < 1.0f - 1e-5f;
    };
    auto done = [state, completeCallback, alive]() {
        if (alive && !alive()) return;
        if (completeCallback) completeCallback();
    };
    WaitWhile(step, done);
}

engine::Color Helper::ChangeColorAlpha(engine::Color c, float a) {
    return {c.r, c.g, c.b, a};
}

bool Helper::ColorAlmostEqual(engine::Color a, engine::Color b) {
    return std::fabs(a.r - b.r) <= minColorCorrectionCheck &&
           std::fabs(a.g - b.g) <= minColorCorrectionCheck &&
           std::fabs(a.b - b.b) <= minColorCorrectionCheck &&
           std::fabs(a.a - b.a) <= minColorCorrectionCheck;
}

// Jumps to the opposite end and drops the overshoot: for 0 to 3, 4 gives 0, 6 also gives 0, and -1
// gives 3.
int Helper::CycleNumber(int value, int min, int max) {
    if (value > max) return min;
    if (value < min) return max;
    return value;
}

}  // namespace ViruVeveva
