#pragma once
// The maker's general helpers: a float range, timed and conditional waits that run across
// frames, per-frame colour fades, and small numeric helpers.
//
// The waits and fades run as routines on the single Helper component, which lives on a scene
// object named "Brightmoor" made on first use. It belongs to the scene that first needed it and
// goes with that scene; its pending waits and fades end with it without calling their actions.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace ViruVeveva {

class Helper : public engine::Component {
  public:
    /// A pair of floats; random draws from it are uniform with both ends included.
    struct Range {
        float Minimum = 0;
        float Maximum = 0;
        Range() = default;
        Range(float min, float max) : Minimum(min), Maximum(max) {}
        float Clamp(float value) const;
        /// A uniform draw in [Minimum, Maximum].
        float Random() const;
        /// "[Range {0} To {1}]"
        std::string ToString() const;
    };

    enum class Side { Left = -1, Center = 0, Right = 1 };

    static constexpr float minColorCorrectionCheck = 0.05f;

    /// The single helper; made (object "Brightmoor") when there is none.
    static Helper& Instance();

    /// Calls `todo` once after `time` seconds of game time (stands still while paused). Never
    /// calls it during this call, even for 0 seconds.
    static void WaitAndDo(float time, std::function<void()> todo);
    /// Evaluates `check` once per frame while it answers true, then calls `todo`.
    static void WaitWhile(std::function<bool()> check, std::function<void()> todo);
    /// Evaluates `check` once per frame until it answers true, then calls `todo`.
    static void WaitUntil(std::function<bool()> check, std::function<void()> todo);
    /// At once and then at the end of every frame: while `check` answers true, calls `todo`;
    /// ends the first time `check` is false.
    static void WaitWhileUpdate(std::function<bool()> check, std::function<void()> todo);
    /// Evaluates `todo` once per frame until it answers false.
    static void DoWhile(std::function<bool()> todo);

    /// Fades a colour over `duration` seconds of game time, one step per frame, then calls
    /// `completeCallback`. `get` reads the start colour once; `set` writes every frame. The
    /// sprite, UI and material fades are this with their own accessors. A later fade on the same
    /// target does not cancel an earlier one. `alive` (optional) ends the fade silently when the
    /// target is gone.
    static void ChangeColor(std::function<engine::Color()> get,
                            std::function<void(engine::Color)> set, engine::Color to,
                            float duration, std::function<void()> completeCallback = {},
                            std::function<bool()> alive = {});

    static engine::Color ChangeColorAlpha(engine::Color c, float a);
    static bool ColorAlmostEqual(engine::Color a, engine::Color b);
    static int CycleNumber(int value, int min, int max);
    static float Map(float value, float max) { return value / max; }
    static float Map(float number, float value, float max) { return value / max * number; }
    static float Map(float number, float value, float min, float max) {
        return (value - min) / (max - min) * number;
    }
    /// The element at a uniform random index; the array must not be empty.
    template <typename T>
    static const T& SelectRandom(const std::vector<T>& array) {
        return array[engine::Random::RangeInclusive(0, static_cast<int>(array.size()) - 1)];
    }

    void OnDestroy() override;

  private:
    static inline engine::Ref<Helper> _instance;
};

}  // namespace ViruVeveva
