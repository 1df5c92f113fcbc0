// The Animator component and the system that advances animators every frame.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/anim/anim.h"
#include "engine/core/log.h"

namespace engine::anim {

namespace {

// CurrentStateName answers by reference, so its "no state" result needs a string that outlives the
// call.
const std::string kEmpty;

// Samples a track at `t` seconds. Sprite and active keys hold until the next key; the rest
// interpolate linearly and hold the first/last key outside the keyed span.
Key Sample(const Track& tr, float t) {
    // The track needs at least one key, since front() and back() are read unchecked, and the keys
    // must be in time order.
    const std::vector<Key>& k = tr.keys;
    if (t <= k.front().time || k.size() == 1) return k.front();
    if (t >= k.back().time) return k.back();
    // The returns above leave t strictly before the last key, so the loop stops with a.time <= t <
    // b.time and the division below is never by zero. Of two keys at the same time inside the
    // span, the later one becomes `a`, which makes a hard step.
    size_t i = 1;
    while (i < k.size() && k[i].time <= t) ++i;
    const Key& a = k[i - 1];
    const Key& b = k[i];
    if (tr.property == TrackProperty::Sprite || tr.property == TrackProperty::Active) return a;
    // Alpha keyed 1 at 0 s and 0 at 0.5 s, sampled at 0.125 s, gives f = 0.25 and number = 0.75.
    float f = (t - a.time) / (b.time - a.time);
    Key out = a;
    out.vec = Vec3::Lerp(a.vec, b.vec, f);
    out.color = Color::Lerp(a.color, b.color, f);
    out.number = a.number + (b.number - a.number) * f;
    return out;
}

// Compares only the field the property uses, and exactly, so the smallest change still counts as a
// new value and is written.
bool SameValue(TrackProperty p, const Key& a, const Key& b) {
    switch (p) {
        case TrackProperty::Sprite:
            return a.sprite == b.sprite;
        case TrackProperty::Color:
            return a.color == b.color;
        case TrackProperty::Alpha:
        case TrackProperty::Active:
            return a.number == b.number;
        case TrackProperty::Scale:
        case TrackProperty::Position:
            return a.vec == b.vec;
    }
    return false;
}

}  // namespace

// ---- controller and state changes ----

void Animator::SetController(std::shared_ptr<const Controller> c) {
    // Remember each layer's state (short name id) and normalized time before the swap.
    std::vector<std::pair<int, float>> kept;
    // Must run before the new controller is stored, because both queries read names and lengths
    // from the old one. A layer without a state is kept as id 0.
    if (controller)
        for (size_t i = 0; i < layers.size(); ++i)
            kept.emplace_back(layers[i].state >= 0 ? CurrentStateShortId(static_cast<int>(i)) : 0,
                              NormalizedTime(static_cast<int>(i)));
    controller = std::move(c);
    reported.clear();
    // Puts every layer in its default state and clears the triggers. The loop below then moves the
    // layers whose old state name also exists in the new controller.
    Rebuild(false);
    if (!controller) return;
    // Layers are paired by index, not by name; extra layers on either side are ignored. The time
    // carries over as a fraction: halfway through a 1 s state resumes at 1 s in a 2 s state of the
    // same name.
    for (size_t i = 0; i < kept.size() && i < layers.size(); ++i) {
        int s = controller->Layers()[i].FindState(kept[i].first);
        if (s >= 0) Enter(i, s, kept[i].second);
    }
}

void Animator::SetController(const std::string& path) {
    // Loading comes first, so a failure leaves the current controller, its states and its triggers
    // untouched.
    auto c = LoadController(path);
    if (!c) {
        Log::Errorf(
            "Animator on '{}': controller '{}' could not be loaded; keeping the current one",
            Object().Name(), path);
        return;
    }
    SetController(std::move(c));
}

void Animator::Rebuild(bool keepStates) {
    if (!controller) {
        layers.clear();
        triggers.clear();
        return;
    }
    const auto& cl = controller->Layers();
    if (!keepStates || layers.size() != cl.size()) {
        layers.resize(cl.size());
        for (size_t i = 0; i < cl.size(); ++i) {
            // Room for the largest state of the controller, so later state changes refill the
            // bindings without allocating.
            layers[i].bindings.reserve(controller->MaxTracks());
            Enter(i, cl[i].defaultState, 0);
        }
    }
    // Flags are indexed like the controller's trigger names, so they are resized and cleared
    // together with every rebuild.
    triggers.assign(controller->TriggerNames().size(), 0);
}

// The single place where a layer changes state. `state` must be a valid index in that layer.
// Nothing is written to the object here; the next Apply does that.
void Animator::Enter(size_t layer, int state, float normalizedTime) {
    LayerState& ls = layers[layer];
    const State& st = controller->Layers()[layer].states[static_cast<size_t>(state)];
    if (!(normalizedTime >= 0)) normalizedTime = 0;  // also catches NaN
    if (!st.loop) normalizedTime = std::min(normalizedTime, 1.0f);
    ls.state = state;
    // Whole loops are kept in the time: entering a 2 s looping state at 1.25 stores 2.5 s, which
    // Apply wraps to 0.5 s. A play-once state was limited to its end above.
    ls.time = static_cast<double>(normalizedTime) * st.length;
    ls.fresh = true;
    // Clearing before resizing matters: resize alone would keep old entries with their targets and
    // last values. Empty bindings look their objects up again and write every track once, even
    // when the value has not changed.
    ls.bindings.clear();
    ls.bindings.resize(st.tracks.size());
}

void Animator::Play(int stateId, int layer, float normalizedTime) {
    if (!controller) {
        LogUnknown("state (no controller)", stateId, {});
        return;
    }
    const auto& cl = controller->Layers();
    if (layer >= static_cast<int>(cl.size())) {
        Log::Errorf("Animator on '{}': controller '{}' has no layer {}", Object().Name(),
                    controller->Name(), layer);
        return;
    }
    // Any negative layer searches all layers in order, and only the first one that has the state
    // is changed.
    size_t first = layer < 0 ? 0 : static_cast<size_t>(layer);
    size_t last = layer < 0 ? cl.size() : first + 1;
    for (size_t i = first; i < last; ++i) {
        int s = cl[i].FindState(stateId);
        if (s >= 0) {
            Enter(i, s, normalizedTime);
            return;
        }
    }
    LogUnknown("state", stateId, {});
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (controller) {
        int id = NameToId(stateName);
        bool found = false;
        // Checked here so the warning can show the name, as the id overload knows only the number.
        // A state that exists, but not on the requested layer, is reported by id in that overload.
        for (const Layer& l : controller->Layers()) found = found || l.FindState(id) >= 0;
        if (!found) {
            LogUnknown("state", id, stateName);
            return;
        }
    }
    Play(NameToId(stateName), layer, normalizedTime);
}

// ---- triggers ----

int Animator::TriggerIndex(int id, std::string_view name) const {
    int i = controller ? controller->FindTrigger(id) : -1;
    // The size check covers an animator constructed with a controller: its flags do not exist
    // until Rebuild runs on enable.
    if (i < 0 || static_cast<size_t>(i) >= triggers.size()) {
        LogUnknown(controller ? "trigger" : "trigger (no controller)", id, name);
        return -1;
    }
    return i;
}

void Animator::SetTrigger(int id) {
    int i = TriggerIndex(id, {});
    if (i >= 0) triggers[static_cast<size_t>(i)] = 1;
}
void Animator::SetTrigger(std::string_view name) {
    int i = TriggerIndex(NameToId(name), name);
    if (i >= 0) triggers[static_cast<size_t>(i)] = 1;
}
void Animator::ResetTrigger(int id) {
    int i = TriggerIndex(id, {});
    if (i >= 0) triggers[static_cast<size_t>(i)] = 0;
}
void Animator::ResetTrigger(std::string_view name) {
    int i = TriggerIndex(NameToId(name), name);
    if (i >= 0) triggers[static_cast<size_t>(i)] = 0;
}
bool Animator::IsTriggerSet(int id) const {
    int i = controller ? controller->FindTrigger(id) : -1;
    return i >= 0 && static_cast<size_t>(i) < triggers.size() && triggers[static_cast<size_t>(i)];
}

void Animator::LogUnknown(const char* what, int id, std::string_view name) const {
    // The id and name overloads produce the same key for the same item, so whichever is called
    // first logs the only line. SetController clears the list, so a new controller reports afresh.
    const int key = id ^ NameToId(what);  // one line per (kind, name)
    if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
    reported.push_back(key);
    std::string ctrl = controller ? controller->Name() : std::string("none");
    if (name.empty())
        Log::Warningf("Animator on '{}': controller '{}' has no {} with id {}", Object().Name(),
                      ctrl, what, id);
    else
        Log::Warningf("Animator on '{}': controller '{}' has no {} \"{}\"", Object().Name(), ctrl,
                      what, name);
}

// ---- queries ----

bool Animator::IsInState(int stateId, int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return false;
    int s = layers[static_cast<size_t>(layer)].state;
    if (s < 0) return false;
    const State& st =
        controller->Layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(s)];
    return st.shortId == stateId || st.fullId == stateId;
}

const std::string& Animator::CurrentStateName(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return kEmpty;
    int s = layers[static_cast<size_t>(layer)].state;
    return s < 0 ? kEmpty
                 : controller->Layers()[static_cast<size_t>(layer)]
                       .states[static_cast<size_t>(s)]
                       .name;
}

int Animator::CurrentStateShortId(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return 0;
    int s = layers[static_cast<size_t>(layer)].state;
    return s < 0 ? 0
                 : controller->Layers()[static_cast<size_t>(layer)]
                       .states[static_cast<size_t>(s)]
                       .shortId;
}

float Animator::NormalizedTime(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return 0;
    const LayerState& ls = layers[static_cast<size_t>(layer)];
    if (ls.state < 0) return 0;
    const State& st =
        controller->Layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    // Bounded before the conversion: a looping state can count more loops than a float holds.
    const double n = ls.time / st.length;
    // With a length of 0.5 s, 1.25 s in a looping state gives 2.5, two full loops and a half; a
    // play-once state never answers more than 1.
    return static_cast<float>(std::min(n, st.loop ? static_cast<double>(FLT_MAX) : 1.0));
}

bool Animator::IsStateFinished(int layer) const {
    if (!controller || layer < 0 || static_cast<size_t>(layer) >= layers.size()) return false;
    const LayerState& ls = layers[static_cast<size_t>(layer)];
    if (ls.state < 0) return false;
    const State& st =
        controller->Layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    // No tolerance is needed, because Advance clamps the time to exactly the length.
    return !st.loop && ls.time >= st.length;
}

// ---- the per-frame step ----

bool Animator::TryTransitions(size_t layer) {
    // Fires at most one transition per call. Any-state transitions are tried before the state's
    // own, and within each list the first ready one wins.
    const Layer& l = controller->Layers()[layer];
    LayerState& ls = layers[layer];
    const State& st = l.states[static_cast<size_t>(ls.state)];
    const float n = NormalizedTime(static_cast<int>(layer));
    auto ready = [&](const Transition& t) {
        // The small margin absorbs rounding just below the exit time. Loops keep counting up, so
        // on a looping state an exit time of 0.5 stays reached in every later loop.
        if (t.exitTime >= 0 && n + 1e-6f < t.exitTime) return false;
        if (t.trigger != -1) {
            int i = controller->FindTrigger(t.trigger);
            // A trigger fired before the exit time is not lost: it stays set and the transition
            // goes once the time is reached.
            if (i < 0 || !triggers[static_cast<size_t>(i)]) return false;
        }
        return true;  // a transition with neither condition fires at once
    };
    auto fire = [&](const Transition& t) {
        if (t.trigger != -1) {
            int i = controller->FindTrigger(t.trigger);
            // Triggers are shared by all layers, and layers run in order. One consumed by layer 0
            // is already clear when layer 1 looks at it in the same Advance.
            if (i >= 0) triggers[static_cast<size_t>(i)] = 0;
        }
        Enter(layer, t.to, 0);
        return true;
    };
    // Without the self check, an any-state transition that is ready while its target is playing
    // would keep restarting that state.
    for (const Transition& t : l.anyState)
        if ((t.to != ls.state || t.canTransitionToSelf) && ready(t)) return fire(t);
    for (const Transition& t : st.transitions)
        if (ready(t)) return fire(t);
    return false;
}

void Animator::Advance(float dt) {
    if (!controller) return;
    for (size_t i = 0; i < layers.size(); ++i) {
        LayerState& ls = layers[i];
        if (ls.state < 0) continue;
        const State& st = controller->Layers()[i].states[static_cast<size_t>(ls.state)];
        // A state entered since the last Advance, by Play for example, is shown at its entry time
        // first and starts moving on the following call.
        if (!ls.fresh) {
            ls.time += static_cast<double>(dt) * speed * st.speed;
            // A negative speed runs the state backwards, and it then holds at its start.
            if (ls.time < 0) ls.time = 0;
            if (!st.loop && ls.time > st.length) ls.time = st.length;
        }
        // The state is shown at its new time first, so a play-once state leaves with its last
        // keys written; a transition then shows the next state at its start.
        Apply(i);
        // The new state starts at 0 and time past the old state's end is dropped. With a length of
        // 0.5 s and steps of 0.2 s, the time goes 0.2, 0.4, 0.5, and an exit time of 1 fires on
        // that third step.
        if (TryTransitions(i)) Apply(i);
        ls.fresh = false;
    }
}

void Animator::ResolveBinding(Binding& b, const Track& t) {
    // Set before the lookup, so a missing child or target is searched for once per state entry,
    // not every frame.
    b.resolved = true;
    GameObject* o = t.path.empty() ? &Object() : Object().Find(t.path);
    if (!o) {
        LogUnknown("child object", NameToId(t.path), t.path);
        return;
    }
    b.object = o;
    if (t.property == TrackProperty::Position) {
        // The place recorded at the first move is reused on later entries. Reading the current
        // position again could take an already offset place as the origin, and the object would
        // drift with each state change.
        auto it = std::find_if(restPositions.begin(), restPositions.end(),
                               [o](const auto& r) { return r.first.Get() == o; });
        if (it == restPositions.end()) {
            restPositions.emplace_back(ObjectRef(o), o->LocalPosition());
            // emplace_back may move the storage, so the iterator has to be taken again.
            it = restPositions.end() - 1;
        }
        b.rest = it->second;
        return;
    }
    if (t.property == TrackProperty::Color || t.property == TrackProperty::Alpha ||
        t.property == TrackProperty::Sprite) {
        // The first live component that implements the interface wins. When none does, `component`
        // stays empty and Apply skips the track.
        for (const auto& c : o->Components()) {
            if (c->IsDestroyed()) continue;
            if (t.property == TrackProperty::Sprite) {
                if (auto* s = dynamic_cast<SpriteTarget*>(c.get())) {
                    b.sprite = s;
                    b.component = c.get();
                    return;
                }
            } else if (auto* ct = dynamic_cast<ColorTarget*>(c.get())) {
                b.color = ct;
                b.component = c.get();
                return;
            }
        }
        LogUnknown(t.property == TrackProperty::Sprite ? "sprite target on object"
                                                       : "colour target on object",
                   NameToId(o->Name()), o->Name());
    }
}

void Animator::Apply(size_t layer) {
    LayerState& ls = layers[layer];
    const State& st = controller->Layers()[layer].states[static_cast<size_t>(ls.state)];
    // Wraps in double before narrowing, so long-running loops keep their precision: 2.25 s in a 1
    // s loop samples at 0.25 s.
    float t = static_cast<float>(st.loop ? std::fmod(ls.time, static_cast<double>(st.length))
                                         : std::min(ls.time, static_cast<double>(st.length)));
    for (size_t k = 0; k < st.tracks.size() && k < ls.bindings.size(); ++k) {
        const Track& tr = st.tracks[k];
        Binding& b = ls.bindings[k];
        if (!b.resolved) ResolveBinding(b, tr);
        Key v = Sample(tr, t);
        if (b.hasLast && SameValue(tr.property, v, b.last)) continue;
        GameObject* o = b.object.Get();
        if (!o) continue;
        bool viaComponent = tr.property == TrackProperty::Sprite ||
                            tr.property == TrackProperty::Color ||
                            tr.property == TrackProperty::Alpha;
        // The raw target pointers may be used only while this reference resolves, since a
        // destroyed component leaves them dangling. Skipping happens before the value is recorded
        // as written.
        if (viaComponent && !b.component.Get()) continue;
        b.last = v;
        b.hasLast = true;
        switch (tr.property) {
            case TrackProperty::Sprite:
                b.sprite->SetSprite(controller->SpriteNames()[static_cast<size_t>(v.sprite)]);
                break;
            case TrackProperty::Color:
                b.color->SetColor(v.color);
                break;
            case TrackProperty::Alpha: {
                // Reads the current colour so that only alpha changes and rgb set by code or
                // another track survives.
                Color c = b.color->GetColor();
                c.a = v.number;
                b.color->SetColor(c);
                break;
            }
            case TrackProperty::Scale:
                o->SetLocalScale(v.vec);
                break;
            case TrackProperty::Position:
                // With a recorded place of (100, 20), a key of (3, 0) puts the object at (103,
                // 20), and a key of (0, 0) puts it back.
                o->SetLocalPosition(b.rest + v.vec);
                break;
            case TrackProperty::Active:
                o->SetActive(v.number > 0.5f);
                break;
        }
    }
}

// ---- lifecycle ----

void Animator::Register() {
    // The flag stays set until the system drops the animator, so disabling and enabling again
    // before its next pass does not list it twice.
    if (registered) return;
    AnimationSystem::Get().animators.push_back(Ref<Animator>(this));
    registered = true;
}

void Animator::OnEnable() {
    Register();
    if (!controller && !ControllerPath.empty() && !pathTried) {
        pathTried = true;  // a missing file is reported once
        controller = LoadController(ControllerPath);
        if (!controller)
            Log::Errorf("Animator on '{}': controller '{}' could not be loaded", Object().Name(),
                        ControllerPath);
    }
    // When the state is kept, the triggers, times and last written values survive too, so tracks
    // resume without rewriting unchanged values.
    if (!keepStateOnDisable || layers.empty()) Rebuild(false);
}

void Animator::OnDisable() {
    // The system drops this animator at its next pass; the animated values stay as they are.
}

AnimationSystem& AnimationSystem::Get() {
    return Engine::Current().RequireSystem<AnimationSystem>();
}

void AnimationSystem::LateFrame(float dt) {
    const TimeState& time = Engine::Current().Time();
    // Animators enabled during this pass (by an active track, say) wait for the next frame.
    const size_t n = animators.size();
    // Goes by index, as Advance can enable other animators, which append to this list and may move
    // its storage. Removal waits until the loop is done for the same reason.
    for (size_t i = 0; i < n; ++i) {
        Animator* a = animators[i].Get();
        if (!a || !a->IsActiveAndEnabled()) continue;
        a->Advance(a->updateMode == Animator::UpdateMode::UnscaledTime ? time.unscaledDeltaTime
                                                                       : dt);
    }
    // Drop destroyed and switched-off animators (no allocation: erase in place).
    auto end = std::remove_if(animators.begin(), animators.end(), [](const Ref<Animator>& r) {
        Animator* a = r.Get();
        if (a && a->IsActiveAndEnabled()) return false;
        // Lets the next OnEnable add the animator again; without this reset it would never be
        // advanced after being dropped.
        if (a) a->registered = false;
        return true;
    });
    animators.erase(end, animators.end());
}

}  // namespace engine::anim
