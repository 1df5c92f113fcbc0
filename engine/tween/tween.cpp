// Tween records, easing curves and the per-frame step.
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace engine::tween {

// Maps linear progress to eased progress. Clamping first means a t outside 0..1 gives the curve's
// nearest end.
float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = 1 - t;
            return 1 - 4 * u * u * u;
        }
        case Ease::InSine:
            return 1 - std::cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return 0.5f * (1 - std::cos(t * kPi));
        case Ease::OutBack: {
            const float s = 1.70158f;
            float u = t - 1;
            // u runs from -1 to 0, and the result passes 1 before settling back: t = 0.5 gives u =
            // -0.5 and 1 + 0.25 * 0.35079, about 1.088.
            return 1 + u * u * ((s + 1) * u + s);
        }
    }
    return t;
}

TweenSystem& TweenSystem::Get() {
    return Engine::Current().RequireSystem<TweenSystem>();
}

double TweenSystem::Now(TimeMode m) const {
    const TimeState& t = Engine::Current().Time();
    return m == TimeMode::Real ? t.unscaledTime : t.time;
}

// ---- creation ----

TweenHandle TweenSystem::LocalScale(GameObject& obj, Vec3 to, float duration, TweenOptions opt) {
    Record r;
    r.kind = Kind::LocalScale;
    r.owner = obj.Handle();
    r.toV = to;
    r.duration = duration;
    return Add(std::move(r), std::move(opt));
}

TweenHandle TweenSystem::LocalPosition(GameObject& obj, Vec3 to, float duration, TweenOptions opt) {
    Record r;
    r.kind = Kind::LocalPosition;
    r.owner = obj.Handle();
    r.toV = to;
    r.duration = duration;
    return Add(std::move(r), std::move(opt));
}

TweenHandle TweenSystem::Color(ColorTarget& target, engine::Color to, float duration,
                               TweenOptions opt, ObjectRef owner) {
    Record r;
    r.kind = Kind::Color;
    r.color = &target;
    // A target that is also a component is tracked through its component reference. Its object
    // becomes the owner, so KillTweensOf finds the tween, and the owner argument is ignored.
    if (auto* c = dynamic_cast<Component*>(&target)) {
        r.viaComponent = true;
        r.component = c;  // none when the component is already destroyed
        r.owner = c->ObjectHandle();
    } else {
        // Any other target is held by a bare pointer whose lifetime the owner stands for. Without
        // an owner nothing reveals its end, so the caller must keep the target alive until the
        // tween finishes or is killed.
        r.owner = owner;
    }
    r.toC = to;
    r.duration = duration;
    return Add(std::move(r), std::move(opt));
}

TweenHandle TweenSystem::MaterialFloat(FloatPropertyTarget& target, std::string_view property,
                                       float to, float duration, TweenOptions opt,
                                       ObjectRef owner) {
    Record r;
    r.kind = Kind::MaterialFloat;
    r.material = &target;
    if (auto* c = dynamic_cast<Component*>(&target)) {
        r.viaComponent = true;
        r.component = c;  // none when the component is already destroyed
        r.owner = c->ObjectHandle();
    } else {
        r.owner = owner;
    }
    r.property = std::string(property);
    r.toF = to;
    r.duration = duration;
    return Add(std::move(r), std::move(opt));
}

TweenHandle TweenSystem::Float(ObjectRef owner, float from, float to, float duration,
                               std::function<void(float)> apply, TweenOptions opt) {
    Record r;
    r.kind = Kind::Float;
    r.owner = owner;
    r.fromF = from;
    r.toF = to;
    r.hasFrom = true;
    r.apply = std::move(apply);
    r.duration = duration;
    return Add(std::move(r), std::move(opt));
}

// Shared last step of the creation methods: it normalises the timing, then refuses the record,
// finishes it at once or stores it. Refused and instant tweens both return an empty handle, and a
// refused one drops its completion callback without running it.
TweenHandle TweenSystem::Add(Record&& r, TweenOptions&& opt) {
    if (!(r.duration >= 0)) r.duration = 0;  // negative or NaN durations act as instant
    r.delay = opt.delay >= 0 ? opt.delay : 0;
    r.ease = opt.ease;
    r.time = opt.time;
    r.onComplete = std::move(opt.onComplete);
    r.startTime = Now(r.time);
    // Must come before the instant path, whose Write dereferences the owner or target.
    if (!TargetAlive(r)) {
        Log::Warning("Tween: its target object is gone; the tween is not started");
        return {};
    }
    if (r.duration == 0 && r.delay == 0) {
        // Instant: end value and completion now, even while the game is paused.
        Write(r, 1.0f);
        if (r.onComplete) r.onComplete();
        return {};
    }
    uint32_t index;
    if (!freeList.empty()) {
        index = freeList.back();
        freeList.pop_back();
    } else {
        index = static_cast<uint32_t>(records.size());
        records.emplace_back();
    }
    uint32_t gen = records[index].generation;
    // The slot's generation goes into the record first because the move below overwrites the whole
    // slot; otherwise handles to earlier tweens in this slot could match again.
    r.generation = gen;
    r.live = true;
    records[index] = std::move(r);
    ++active;
    // Handles hold index + 1, leaving 0 for no tween: slot 0 is handed out as index 1.
    return {index + 1, gen};
}

// ---- control ----

bool TweenSystem::IsActive(TweenHandle h) const {
    if (h.index == 0 || h.index > records.size()) return false;
    const Record& r = records[h.index - 1];
    return r.live && r.generation == h.generation;
}

// A stale handle does nothing. Completing writes the end value and runs the callback even during
// the delay; when the target is gone it falls back to plain removal without the callback.
void TweenSystem::Kill(TweenHandle h, bool complete) {
    if (!IsActive(h)) return;
    Record& r = records[h.index - 1];
    if (complete && TargetAlive(r)) {
        Write(r, 1.0f);
        Finish(h.index - 1, true);
    } else {
        Finish(h.index - 1, false);
    }
}

int TweenSystem::KillTweensOf(const GameObject& obj, bool complete) {
    ObjectRef ref = obj.Handle();
    int n = 0;
    for (uint32_t i = 0; i < records.size(); ++i) {
        if (!records[i].live || !(records[i].owner == ref)) continue;
        Kill({i + 1, records[i].generation}, complete);
        ++n;
    }
    return n;
}

// Discards running tweens without writing end values or calling completion callbacks.
void TweenSystem::Shutdown() {
    records.clear();
    freeList.clear();
    active = 0;
}

// ---- the per-frame step ----

bool TweenSystem::TargetAlive(const Record& r) const {
    if (r.kind == Kind::Color || r.kind == Kind::MaterialFloat) {
        if (r.viaComponent) return r.component.Get() != nullptr;
        // Slot index 0 means no owner was given, which counts as alive; an owner that was given
        // and then destroyed does not.
        return r.owner.SlotIndex() == 0 || r.owner.Get() != nullptr;
    }
    if (r.kind == Kind::Float) return r.owner.SlotIndex() == 0 || r.owner.Get() != nullptr;
    return r.owner.Get() != nullptr;
}

// Called at the first step after the delay rather than at creation, so a change made to the target
// during the delay becomes the start value. Float tweens already carry theirs and return early.
void TweenSystem::ReadStart(Record& r) {
    r.started = true;
    if (r.hasFrom) return;
    switch (r.kind) {
        case Kind::LocalScale:
            r.fromV = r.owner->LocalScale();
            break;
        case Kind::LocalPosition:
            r.fromV = r.owner->LocalPosition();
            break;
        case Kind::Color:
            r.fromC = r.color->GetColor();
            break;
        case Kind::MaterialFloat:
            r.fromF = r.material->GetFloat(r.property);
            break;
        case Kind::Float:
            break;
    }
}

// From f = 1 on, the stored target is assigned as it is. The end is thus free of rounding and
// needs no start value, which lets Add and Kill call this before ReadStart has run.
void TweenSystem::Write(Record& r, float f) {
    switch (r.kind) {
        case Kind::LocalScale:
            r.owner->SetLocalScale(f >= 1 ? r.toV : Vec3::Lerp(r.fromV, r.toV, f));
            break;
        case Kind::LocalPosition:
            r.owner->SetLocalPosition(f >= 1 ? r.toV : Vec3::Lerp(r.fromV, r.toV, f));
            break;
        case Kind::Color: {
            // Overshooting curves (OutBack) may leave 0..1, so interpolate unclamped.
            engine::Color c = f >= 1 ? r.toC
                                     : engine::Color{r.fromC.r + (r.toC.r - r.fromC.r) * f,
                                                     r.fromC.g + (r.toC.g - r.fromC.g) * f,
                                                     r.fromC.b + (r.toC.b - r.fromC.b) * f,
                                                     r.fromC.a + (r.toC.a - r.fromC.a) * f};
            r.color->SetColor(c);
            break;
        }
        case Kind::MaterialFloat:
            r.material->SetFloat(r.property,
                                 f >= 1 ? r.toF : Mathf::LerpUnclamped(r.fromF, r.toF, f));
            break;
        case Kind::Float:
            if (r.apply) r.apply(f >= 1 ? r.toF : Mathf::LerpUnclamped(r.fromF, r.toF, f));
            break;
    }
}

// Frees the slot completely before the callback runs: the callback is moved out, whatever apply
// captured is released, and the new generation invalidates old handles. A tween started by the
// callback can therefore take this same slot.
void TweenSystem::Finish(uint32_t index, bool runCallback) {
    Record& r = records[index];
    std::function<void()> cb = std::move(r.onComplete);
    r.onComplete = nullptr;
    r.apply = nullptr;
    r.live = false;
    ++r.generation;
    freeList.push_back(index);
    --active;
    // The callback may start tweens (and grow `records`), so nothing refers into it any more.
    if (runCallback && cb) cb();
}

// Progress is worked out from the clock rather than summed from dt, so a long frame lands on the
// end value instead of beyond it.
void TweenSystem::LateFrame(float dt) {
    (void)dt;
    const TimeState& ts = Engine::Current().Time();
    // Tweens started by completion callbacks during this pass wait for the next frame.
    const uint32_t n = static_cast<uint32_t>(records.size());
    for (uint32_t i = 0; i < n; ++i) {
        if (!records[i].live) continue;
        {
            Record& r = records[i];
            // A target destroyed since the last step ends the tween without its callback, before
            // ReadStart or Write can touch it.
            if (!TargetAlive(r)) {
                Finish(i, false);
                continue;
            }
            double now = r.time == TimeMode::Real ? ts.unscaledTime : ts.time;
            // Negative while the delay lasts: start 10, delay 0.5 and now 10.3 give -0.2, so the
            // tween waits. At 10.75 with duration 1, progress is 0.25, which InQuad turns into
            // 0.0625.
            double elapsed = now - r.startTime - r.delay;
            if (elapsed < -1e-6) continue;
            if (!r.started) ReadStart(r);
            // The small margin finishes a tween that rounding left just short: elapsed 0.2999995
            // of 0.3 ends in this frame instead of the next.
            if (elapsed + 1e-6 < r.duration) {
                float lin = r.duration > 0 ? static_cast<float>(elapsed / r.duration) : 1.0f;
                Write(r, Evaluate(r.ease, lin < 0 ? 0 : lin));
                continue;
            }
            Write(r, 1.0f);
        }
        // Writing may have run code that destroyed the target or killed this tween.
        if (records[i].live) Finish(i, true);
    }
}

}  // namespace engine::tween
