#pragma once
// Tweens: a value moved from its current (or a given) value to an end value over a duration,
// after an optional delay, shaped by an easing curve, in game time (default) or real time.
//
//   auto& tweens = engine::tween::TweenSystem::Get();
//   tweens.LocalScale(icon, {0, 0, 0}, 0.25f, {.onComplete = [=] { ... }});
//   tweens.MaterialFloat(*blurMaterial, "_Size", 0, immediately ? 0 : 0.3f,
//                        {.ease = Ease::Linear, .onComplete = hideBlur});
//
// Timing: a tween's clock starts when it is created; the TweenSystem moves it in LateFrame by
// the time elapsed since (game time stands still at time scale 0). The start value is read when
// the delay has passed. A tween with zero duration and zero delay applies its end value and
// completes inside the call that creates it, whatever the time scale.
//
// A tween belongs to an object (the object it moves, or the object of its target component);
// when that object or component is destroyed the tween ends silently, without its completion
// callback. KillTweensOf ends every tween of an object.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace engine::tween {

using anim::ColorTarget;
using anim::FloatPropertyTarget;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    OutBack,
    Default = OutQuad,
};

/// The eased fraction for a linear fraction `t` in 0..1.
float Evaluate(Ease ease, float t);

enum class TimeMode { Game, Real };

struct TweenOptions {
    float delay = 0;
    Ease ease = Ease::Default;
    TimeMode time = TimeMode::Game;
    std::function<void()> onComplete;
};

/// Identifies one tween; reads as not active once it has completed or been killed.
struct TweenHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const TweenHandle&) const = default;
};

class TweenSystem : public EngineSystem {
  public:
    /// The system of the current engine (engine::AddSystems adds it).
    static TweenSystem& Get();

    TweenHandle LocalScale(GameObject& obj, Vec3 to, float duration, TweenOptions opt = {});
    TweenHandle LocalPosition(GameObject& obj, Vec3 to, float duration, TweenOptions opt = {});
    /// `target` is normally a component (sprite, UI image or text, FunctionTarget ...); the tween
    /// ends when it goes. A target that is not a component needs `owner` and must live as long as
    /// that object: the tween ends when the object goes.
    TweenHandle Color(ColorTarget& target, engine::Color to, float duration, TweenOptions opt = {},
                      ObjectRef owner = {});
    TweenHandle MaterialFloat(FloatPropertyTarget& target, std::string_view property, float to,
                              float duration, TweenOptions opt = {}, ObjectRef owner = {});
    /// A plain float from `from` to `to`, handed to `apply` every frame; owned by `owner`.
    TweenHandle Float(ObjectRef owner, float from, float to, float duration,
                      std::function<void(float)> apply, TweenOptions opt = {});

    bool IsActive(TweenHandle h) const;
    /// Ends a tween; with `complete` it first jumps to its end value and runs its callback.
    void Kill(TweenHandle h, bool complete = false);
    /// Ends every tween owned by that object (without completion). Answers how many ended.
    int KillTweensOf(const GameObject& obj, bool complete = false);
    size_t ActiveCount() const { return active; }

    void LateFrame(float dt) override;
    void Shutdown() override;

  private:
    enum class Kind : uint8_t { LocalScale, LocalPosition, Color, MaterialFloat, Float };
    struct Record {
        uint32_t generation = 1;
        bool live = false;
        bool started = false;  // delay passed and start value read
        bool hasFrom = false;  // start value given by the caller
        Kind kind = Kind::Float;
        Ease ease = Ease::Default;
        TimeMode time = TimeMode::Game;
        double startTime = 0;
        float delay = 0;
        float duration = 0;
        ObjectRef owner;
        Ref<Component> component;  // set when the target is a component
        bool viaComponent = false;
        ColorTarget* color = nullptr;  // valid while `component` (or `owner`) resolves
        FloatPropertyTarget* material = nullptr;
        std::string property;
        Vec3 fromV, toV;
        engine::Color fromC, toC;
        float fromF = 0, toF = 0;
        std::function<void(float)> apply;
        std::function<void()> onComplete;
    };

    TweenHandle Add(Record&& r, TweenOptions&& opt);
    bool TargetAlive(const Record& r) const;
    void ReadStart(Record& r);
    void Write(Record& r, float easedFraction);
    void Finish(uint32_t index, bool runCallback);
    double Now(TimeMode m) const;

    // A deque: tweens started from inside a tween's own writes or callbacks never move the
    // records that are being worked on.
    std::deque<Record> records;
    std::vector<uint32_t> freeList;
    size_t active = 0;
};

}  // namespace engine::tween
