#pragma once
// Routines: work that runs across frames, written as C++ coroutines.
//
//   Routine Blink(Ref<Sprite> s) {
//       while (true) { s->Toggle(); co_await Wait::Seconds(0.5f); }
//   }
//   behaviour->StartRoutine(Blink(sprite));
//
// A routine is hosted by a component and ends when the host's object is deactivated or
// destroyed (disabling the component does not end it). A wait started in frame N resumes no
// earlier than frame N+1, even a wait of 0 seconds. Time waits and "next frame" resume after the
// per-frame callbacks; "next fixed step" after that step's physics; "end of frame" after
// rendering. A routine may co_await another Routine, which then runs as part of it.
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/core/coro.h"

namespace engine {

namespace detail {
struct RoutineRecord;
}

class Routine {
  public:
    struct promise_type {
        coro::coroutine_handle<> continuation;
        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            coro::coroutine_handle<> await_suspend(
                coro::coroutine_handle<promise_type> h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : coro::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }
    explicit operator bool() const { return static_cast<bool>(handle); }

    // Awaiting a routine runs it as a part of the awaiting one.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    coro::coroutine_handle<> await_suspend(coro::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation = awaiting;
        return handle;
    }
    void await_resume() noexcept {}

    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    coro::coroutine_handle<promise_type> Release() { return std::exchange(handle, {}); }

  private:
    explicit Routine(coro::coroutine_handle<promise_type> h) : handle(h) {}
    void Reset() {
        if (handle) handle.destroy();
        handle = {};
    }
    coro::coroutine_handle<promise_type> handle;
};

/// Names a running routine so it can be stopped. Empty when the start was refused.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id_) : id(id_) {}
    uint64_t Id() const { return id; }
    explicit operator bool() const { return id != 0; }
    /// True while the routine has not finished or been stopped.
    bool Running() const;

  private:
    uint64_t id = 0;
};

enum class WaitKind : uint8_t {
    None,
    GameSeconds,
    RealSeconds,
    NextFrame,
    EndOfFrame,
    NextFixedStep,
    Until,
    While
};

/// The thing a routine awaits. Build one with the functions of `Wait`.
struct WaitFor {
    WaitKind kind = WaitKind::NextFrame;
    float seconds = 0;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return false; }
    void await_suspend(coro::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

namespace Wait {
/// Seconds of game time (scaled; stands still while the time scale is 0).
inline WaitFor Seconds(float s) {
    return {WaitKind::GameSeconds, s, {}};
}
/// Seconds of real time (unaffected by the time scale).
inline WaitFor RealSeconds(float s) {
    return {WaitKind::RealSeconds, s, {}};
}
inline WaitFor NextFrame() {
    return {WaitKind::NextFrame, 0, {}};
}
inline WaitFor EndOfFrame() {
    return {WaitKind::EndOfFrame, 0, {}};
}
inline WaitFor NextFixedStep() {
    return {WaitKind::NextFixedStep, 0, {}};
}
/// Resumes in the first frame (after the current one) in which `c` answers true.
inline WaitFor Until(std::function<bool()> c) {
    return {WaitKind::Until, 0, std::move(c)};
}
/// Resumes in the first frame (after the current one) in which `c` answers false.
inline WaitFor While(std::function<bool()> c) {
    return {WaitKind::While, 0, std::move(c)};
}
}  // namespace Wait

}  // namespace engine

namespace engine {
/// Turns a callable that returns a Routine (such as a lambda with captures) into a routine that
/// keeps the callable alive for as long as it runs. A capturing lambda called directly would
/// leave its coroutine pointing at a destroyed temporary.
template <typename F>
Routine MakeRoutine(F f) {
    co_await f();
}
}  // namespace engine
