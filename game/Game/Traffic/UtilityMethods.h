#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/core/core.h"

namespace Veloran {

class UtilityMethods {
  public:
    /// `c` with its alpha replaced by `a`.
    static engine::Color SetAlpha(engine::Color c, float a) { return {c.r, c.g, c.b, a}; }

    /// True when some element equals `main`; scans from the first and stops at the first match.
    template <typename T>
    static bool InArray(const T& main, std::initializer_list<T> array) {
        for (const T& v : array)
            if (v == main) return true;
        return false;
    }
    template <typename T>
    static bool InArray(const T& main, const std::vector<T>& array) {
        for (const T& v : array)
            if (v == main) return true;
        return false;
    }

    /// A countdown its owner advances once per frame (the cars' anger timers).
    class WaitingClass {
      public:
        float FinishTime = 0;
        bool Done = false;
        std::function<void()> OnFinish;

        explicit WaitingClass(float finishTime) : FinishTime(finishTime) {}
        WaitingClass(float finishTime, std::function<void()> onFinish)
            : FinishTime(finishTime), OnFinish(std::move(onFinish)) {}

        /// Fires (sets Done, calls OnFinish) on the first update at which the time added by
        /// earlier updates has reached FinishTime; then adds this frame's delta. Does nothing
        /// once done.
        void Update();
        /// Back to running with no elapsed time.
        void Reset();
        /// Makes the next update fire (unless already done).
        void FinishNow() { time = FinishTime; }
        float Elapsed() const { return time; }

      private:
        float time = 0;
    };
};

}  // namespace Veloran
