#pragma once
// Animation state machines defined in data files.
//
// A controller (JSON, usually under content/Animations/) lists trigger parameters and one or more
// layers; each layer is a state machine with a default state. A state has a length in seconds,
// loops or plays once, and carries tracks that set properties of its object or of a child
// (sprite name, colour, alpha, local scale, local position, active flag). Transitions fire on a
// trigger, at a normalized exit time (1 = the end of the state) or both; a layer may also list
// "any state" transitions. Transitions are instant; a fired trigger stays set until a transition
// consumes it or it is reset.
//
//   {
//     "name": "TrafficLight",
//     "triggers": ["Red", "Yellow", "Green"],
//     "layers": [{
//       "name": "Base Layer", "default": "Red",
//       "states": [
//         {"name": "Red", "length": 1, "loop": true,
//          "tracks": [{"path": "", "property": "sprite", "keys": [{"t": 0, "value":
//          "light_red"}]}], "transitions": [{"trigger": "Yellow", "to": "Yellow"}]},
//         {"name": "Flash", "length": 0.5, "loop": false,
//          "tracks": [{"path": "Glow", "property": "color",
//                      "keys": [{"t": 0, "value": [1, 1, 1, 1]}, {"t": 0.5, "value": [1, 1, 1,
//                      0]}]}],
//          "transitions": [{"exitTime": 1, "to": "Red"}]}
//       ],
//       "anyState": [{"trigger": "Red", "to": "Red"}]
//     }]
//   }
//
// Track properties: "sprite" (string, steps), "color" ([r,g,b,a], linear), "alpha" (number,
// linear, keeps rgb), "scale" ([x,y] or [x,y,z], linear, local), "position" (the same, an
// offset from the object's own place: a shake keyed around [0,0] shakes a UI element where it
// was laid out), "active" (bool, steps). "path" names a child ("" = the animator's own object,
// "a/b" a deeper child).
//
// Sprites and colours are set through the small target interfaces below; a renderer component
// (or an adapter component next to it) implements them and the animator finds it on the track's
// object. Tracks write only when their sampled value changes (and on every state entry), so code
// may set an animated property between changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/targets.h"
#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::anim {

/// Stable integer id of a trigger or state name (32-bit FNV-1a of the UTF-8 bytes, as int).
/// The same name gives the same id on every platform and in every run.
constexpr int NameToId(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

/// An adapter component for objects whose renderer does not implement the targets itself: it
/// forwards to the functions it is given (unset ones do nothing; an unset getColor answers
/// white, an unset getFloat 0). Add it next to the renderer; tracks and tweens find it there.
///
///   auto* t = obj->AddComponent<engine::anim::FunctionTarget>();
///   engine::Ref<SpriteRenderer> r = obj->GetComponent<SpriteRenderer>();
///   t->setColor = [r](engine::Color c) { if (r) r->color = c; };
///   t->getColor = [r] { return r ? r->color : engine::Color::White(); };
class FunctionTarget : public Component,
                       public ColorTarget,
                       public SpriteTarget,
                       public FloatPropertyTarget {
  public:
    std::function<Color()> getColor;
    std::function<void(Color)> setColor;
    std::function<void(const std::string&)> setSprite;
    std::function<float(std::string_view)> getFloat;
    std::function<void(std::string_view, float)> setFloat;

    Color GetColor() const override { return getColor ? getColor() : Color::White(); }
    void SetColor(Color c) override {
        if (setColor) setColor(c);
    }
    void SetSprite(const std::string& name) override {
        if (setSprite) setSprite(name);
    }
    float GetFloat(std::string_view p) const override { return getFloat ? getFloat(p) : 0.0f; }
    void SetFloat(std::string_view p, float v) override {
        if (setFloat) setFloat(p, v);
    }
};

// ---- controller data ----

enum class TrackProperty { Sprite, Color, Alpha, Scale, Position, Active };

struct Key {
    float time = 0;    // seconds from the start of the state
    Vec3 vec;          // scale, position
    Color color;       // color
    float number = 0;  // alpha; active (0 or 1)
    int sprite = -1;   // index into Controller::SpriteNames()
};

struct Track {
    std::string path;  // child path from the animator's object ("" = itself)
    TrackProperty property = TrackProperty::Sprite;
    std::vector<Key> keys;  // sorted by time
};

struct Transition {
    int to = -1;                       // state index in the layer
    int trigger = -1;                  // trigger id, or -1 for none
    float exitTime = -1;               // normalized time at which it may fire, or -1 for any time
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct State {
    std::string name;
    int shortId = 0;  // NameToId(name)
    int fullId = 0;   // NameToId(layer name + "." + name)
    float length = 1;
    float speed = 1;
    bool loop = true;
    std::vector<Track> tracks;
    std::vector<Transition> transitions;
};

struct Layer {
    std::string name;
    int defaultState = 0;
    std::vector<State> states;
    std::vector<Transition> anyState;
    /// Index of the state with that short or full id, or -1.
    int FindState(int id) const;
};

/// An immutable state-machine definition shared by every animator that uses it.
class Controller {
  public:
    /// Parses a controller; answers null (after one error line naming `sourceName`) when the
    /// text is not a valid controller.
    static std::shared_ptr<const Controller> Parse(std::string_view jsonText,
                                                   const std::string& sourceName);

    const std::string& Name() const { return name; }
    const std::string& SourcePath() const { return source; }
    const std::vector<Layer>& Layers() const { return layers; }
    const std::vector<std::string>& TriggerNames() const { return triggerNames; }
    const std::vector<std::string>& SpriteNames() const { return spriteNames; }
    /// Index of the trigger with that id, or -1.
    int FindTrigger(int id) const;
    bool HasTrigger(int id) const { return FindTrigger(id) >= 0; }
    /// Largest number of tracks of any state (animators reserve that many bindings).
    size_t MaxTracks() const { return maxTracks; }

  private:
    std::string name;
    std::string source;
    std::vector<Layer> layers;
    std::vector<std::string> triggerNames;
    std::vector<int> triggerIds;
    std::vector<std::string> spriteNames;
    size_t maxTracks = 0;
};

/// Loads (once per engine; later calls share the cached copy) a controller file. `path` is absolute
/// or relative to the content root (engine::platform::Resources::ContentRoot()), e.g.
/// "Animations/TrafficLight.json". A missing or broken file
/// answers null after one error line.
std::shared_ptr<const Controller> LoadController(const std::string& path);

// ---- the component ----

/// Plays a controller on its object. Advanced by the AnimationSystem in LateFrame, with scaled
/// game time unless told to use real time. Disabling it (or deactivating its object) freezes
/// the animated properties; enabling it again restarts every layer in its default state with
/// the triggers cleared (unless KeepStateOnDisable is set).
class Animator : public Component {
  public:
    enum class UpdateMode { GameTime, UnscaledTime };
    static constexpr int kAnyLayer = -1;

    Animator() = default;
    explicit Animator(std::shared_ptr<const Controller> c) : controller(std::move(c)) {}

    /// Swaps the controller. While a state is playing, its short name and normalized time are
    /// kept on each layer: the new controller's state of that name plays from that time (its
    /// default state from 0 when it has none of that name). Null clears the controller.
    void SetController(std::shared_ptr<const Controller> c);
    /// Loads by path (see LoadController); an unknown path logs one line and keeps the current
    /// controller.
    void SetController(const std::string& path);
    const std::shared_ptr<const Controller>& GetController() const { return controller; }
    bool HasController() const { return controller != nullptr; }

    void SetTrigger(int id);
    void SetTrigger(std::string_view name);
    void ResetTrigger(int id);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(int id) const;

    /// Plays a state (by short or full id) on a layer (kAnyLayer: the first layer that has it)
    /// from a normalized time (0 = start, 1 = end; loops take the fraction).
    void Play(int stateId, int layer = kAnyLayer, float normalizedTime = 0);
    void Play(std::string_view stateName, int layer = kAnyLayer, float normalizedTime = 0);

    /// Whether the layer's current state has that short or full id.
    bool IsInState(int stateId, int layer = 0) const;
    /// Short name of the layer's current state ("" without a controller).
    const std::string& CurrentStateName(int layer = 0) const;
    int CurrentStateShortId(int layer = 0) const;
    /// Time in the state divided by its length; grows past 1 on a looping state (the integer
    /// part counts the loops), stops at 1 on a play-once state.
    float NormalizedTime(int layer = 0) const;
    /// A play-once state has reached its end (false for a looping state).
    bool IsStateFinished(int layer = 0) const;

    UpdateMode GetUpdateMode() const { return updateMode; }
    void SetUpdateMode(UpdateMode m) { updateMode = m; }
    float Speed() const { return speed; }
    void SetSpeed(float s) { speed = s; }
    bool KeepStateOnDisable() const { return keepStateOnDisable; }
    void SetKeepStateOnDisable(bool keep) { keepStateOnDisable = keep; }

    /// Advances by `dt` seconds and applies the tracks (the AnimationSystem calls this).
    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

    /// Authored field: the controller file (see LoadController), loaded when the animator is
    /// first enabled without a controller.
    std::string ControllerPath;

  private:
    struct Binding {
        ObjectRef object;
        Ref<Component> component;      // the component behind `color`/`sprite`
        ColorTarget* color = nullptr;  // valid while `component` resolves
        SpriteTarget* sprite = nullptr;
        bool resolved = false;
        bool hasLast = false;
        Key last;
        Vec3 rest;  // position tracks: the object's own place, which the keys offset
    };
    struct LayerState {
        int state = -1;
        double time = 0;    // seconds in the state
        bool fresh = true;  // entered since the last Advance: apply without advancing
        std::vector<Binding> bindings;
    };

    void Rebuild(bool keepStates);
    void Enter(size_t layer, int state, float normalizedTime);
    bool TryTransitions(size_t layer);
    void Apply(size_t layer);
    void ResolveBinding(Binding& b, const Track& t);
    void Register();
    void LogUnknown(const char* what, int id, std::string_view name) const;
    int TriggerIndex(int id, std::string_view name) const;

    std::shared_ptr<const Controller> controller;
    std::vector<LayerState> layers;
    std::vector<uint8_t> triggers;      // set flags, by controller trigger index
    mutable std::vector<int> reported;  // ids already logged as unknown (one line each)
    // The place of every object a position track moved, as it was before the first move: keys
    // are offsets from it, whichever state or controller plays later.
    std::vector<std::pair<ObjectRef, Vec3>> restPositions;
    UpdateMode updateMode = UpdateMode::GameTime;
    float speed = 1;
    bool keepStateOnDisable = false;
    bool registered = false;
    bool pathTried = false;
    friend class AnimationSystem;
};

/// Advances every enabled animator on an active object once per frame (LateFrame).
class AnimationSystem : public EngineSystem {
  public:
    void LateFrame(float dt) override;
    /// The system of the current engine (engine::AddSystems adds it).
    static AnimationSystem& Get();
    size_t AnimatorCount() const { return animators.size(); }

  private:
    friend class Animator;
    std::vector<Ref<Animator>> animators;
};

}  // namespace engine::anim
