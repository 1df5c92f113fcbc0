#pragma once
// Scene objects and their components.
//
// Lifecycle of a component, in the order it sees its callbacks:
//   OnCreate     once, when its object is first active in the hierarchy. An object created or
//                loaded inactive is created when it is first activated. A scene load (and a
//                template copy) makes every object and component exist first, with the authored
//                active and enabled flags, and only then runs OnCreate in file order, so a
//                scene-wide lookup made in OnCreate sees the whole scene.
//   OnEnable     right after OnCreate (if enabled), and again every time the component becomes
//                enabled while its object is active in the hierarchy. Enabling a component of an
//                active object runs OnEnable at once.
//   Start        once, before its first FixedUpdate or Update, in the frame's next pending-start
//                pass. Deferred while the component is disabled or its object inactive.
//   FixedUpdate  every fixed step of game time while enabled and active.
//   Update       every frame while enabled and active.
//   OnDisable    at once when it stops being enabled-and-active: disabled, its object or a parent
//                deactivated (children included), or destroyed.
//   OnDestroy    at the end of the frame in which Destroy was called (only if OnCreate ran).
// Routines hosted by a component end when its object is deactivated or destroyed; disabling
// the component alone does not end them.
// Trigger, contact and pointer callbacks reach every component of the object, enabled or not.
// Every handle (ObjectRef, Ref<T>) to a destroyed object reads as none from the Destroy call on.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace engine::physics {
class Collider2D;
struct Contact2D;
}  // namespace engine::physics

namespace engine {

class Engine;
struct PointerEvent;
class RoutineHandle;

/// Base of everything attached to a scene object: engine components (colliders, sprites, audio
/// sources) and game behaviours alike.
class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& Object() const { return *owner; }
    ObjectRef ObjectHandle() const;
    /// Unique 32-bit id of this component (distinct from every object's and clip's id).
    int32_t InstanceId() const { return instanceId; }

    bool Enabled() const { return enabled; }
    /// Enables or disables; runs OnEnable/OnDisable at once when that changes the live state.
    void SetEnabled(bool on);
    /// Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const { return live; }
    bool IsDestroyed() const { return destroyed; }

    // Lookups forwarded to the object.
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInParent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    /// Starts a routine hosted by this component. Runs it up to its first wait at once.
    /// Refused (with an error line) when the object is inactive.
    RoutineHandle StartRoutine(class Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    /// Ends every routine this component hosts.
    void StopAllRoutines();

    // Lifecycle callbacks (see the table at the top of this file).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() { wantsUpdate = false; }
    virtual void FixedUpdate() { wantsFixedUpdate = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Physics callbacks, delivered after each step to every component of the object.
    virtual void OnTriggerEnter(physics::Collider2D& other) { (void)other; }
    virtual void OnTriggerLeave(physics::Collider2D& other) { (void)other; }
    virtual void OnContactEnter(const physics::Contact2D& contact) { (void)contact; }

    // Pointer callbacks from the UI layer.
    virtual void OnPointerEnter(const PointerEvent& e) { (void)e; }
    virtual void OnPointerLeave(const PointerEvent& e) { (void)e; }
    virtual void OnPointerPress(const PointerEvent& e) { (void)e; }
    virtual void OnPointerRelease(const PointerEvent& e) { (void)e; }
    virtual void OnPointerClick(const PointerEvent& e) { (void)e; }

    /// Engine hook: the object's physics layer changed (colliders refilter).
    virtual void OnLayerChanged() {}
    /// Engine hook: the object (or a parent) was moved by code (bodies teleport).
    virtual void OnTransformSet() {}

  private:
    friend class Engine;
    friend class GameObject;
    GameObject* owner = nullptr;
    uint32_t slot = 0;
    uint32_t slotGeneration = 0;
    int32_t instanceId = 0;
    int32_t updateIndex = -1;
    int32_t fixedIndex = -1;
    int32_t routineCount = 0;
    bool enabled = true;
    bool created = false;
    bool started = false;
    bool startQueued = false;
    bool live = false;
    bool destroyed = false;
    bool wantsUpdate = true;
    bool wantsFixedUpdate = true;
    bool destroyedCallbackDone = false;
    bool slotFreed = false;

    template <typename T>
    friend class Ref;
    friend class ObjectRef;
};

/// Game behaviours derive from this name; it is a component with the full callback set.
using Behaviour = Component;

/// A scene object: name, tag, physics layer, active flag, parent and ordered children,
/// transform, and components.
class GameObject {
  public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    ObjectRef Handle() const { return ObjectRef(this); }
    int32_t InstanceId() const { return instanceId; }
    const std::string& Name() const { return name; }
    void SetName(std::string n) { name = std::move(n); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string t) { tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag == t; }
    /// Physics layer number (0..31).
    int Layer() const { return layer; }
    void SetLayer(int l);
    bool IsDestroyed() const { return destroyed; }
    /// Build index of the scene this object belongs to; -1 for objects kept across scene loads.
    int SceneIndex() const { return sceneIndex; }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    /// Activates or deactivates; runs the callbacks of the whole subtree at once.
    void SetActive(bool on);

    // Transform. Rotation is one angle about z in degrees.
    Vec3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vec3 p);
    float LocalRotation() const { return localRotation; }
    void SetLocalRotation(float deg);
    Vec3 LocalScale() const { return localScale; }
    void SetLocalScale(Vec3 s);
    Vec3 Position() const;
    void SetPosition(Vec3 p);
    void SetPosition(Vec2 p) { SetPosition(Vec3(p, Position().z)); }
    float Rotation() const;
    void SetRotation(float deg);
    void SetPositionAndRotation(Vec3 p, float deg);
    /// Product of the scales up the chain.
    Vec3 LossyScale() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    /// Rotation only (no scale): a local direction in world space and back.
    Vec2 TransformDirection(Vec2 local) const;
    Vec2 InverseTransformDirection(Vec2 world) const;
    /// World direction of the local x axis.
    Vec2 Right() const { return Mathf::Direction(Rotation()); }
    /// World direction of the local y axis.
    Vec2 Up() const { return Mathf::Direction(Rotation() + 90.0f); }
    /// Raised by every transform write; lets the physics layer notice moved static colliders.
    uint32_t TransformVersion() const { return transformVersion; }

    // Hierarchy.
    GameObject* Parent() const { return parent; }
    GameObject* Root();
    /// Moves this object under `newParent` (or to the scene root when null), as the last child.
    /// With `worldPositionStays` the world position and rotation are kept.
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    size_t ChildCount() const { return children.size(); }
    GameObject* Child(size_t i) const { return i < children.size() ? children[i] : nullptr; }
    const std::vector<GameObject*>& Children() const { return children; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    /// Direct child by name, or a path of names joined by "/".
    GameObject* Find(std::string_view path) const;
    bool IsChildOf(const GameObject* ancestor) const;

    // Components.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);
    /// Adds an already constructed component (used by the scene loader's registry).
    Component* AddComponent(std::unique_ptr<Component> c);
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    /// On this object or the nearest parent that has one (active or not).
    template <typename T>
    T* GetComponentInParent() const;
    /// This object and its descendants in hierarchy order; inactive ones only when asked.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

  private:
    friend class Engine;
    friend class Component;
    friend class ObjectRef;
    GameObject() = default;

    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;
    void MarkTransformChanged();

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    int sceneIndex = 0;
    int32_t instanceId = 0;
    uint32_t slot = 0;
    uint32_t slotGeneration = 0;
    uint32_t transformVersion = 0;
    bool activeSelf = true;
    bool activeInHierarchy = false;
    bool destroyed = false;
    bool pendingCreation = false;  // built inside an open batch: callbacks wait for its end
    bool childrenDirty = false;    // destroyed children wait for one sweep at the frame end
    Vec3 localPosition;
    float localRotation = 0;
    Vec3 localScale{1, 1, 1};
    GameObject* parent = nullptr;
    std::vector<GameObject*> children;
    std::vector<std::unique_ptr<Component>> components;
};

// ---- inline implementations ----

inline ObjectRef::ObjectRef(const GameObject* obj) {
    if (obj && !obj->destroyed) {
        index = obj->slot;
        generation = obj->slotGeneration;
    }
}

template <typename T>
Ref<T>::Ref(T* c) {
    if (c) {
        const Component* base = c;
        if (!base->destroyed) {
            index = base->slot;
            generation = base->slotGeneration;
        }
    }
}

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <typename T>
T* GameObject::GetComponent() const {
    for (const auto& c : components)
        if (!c->destroyed)
            if (T* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components)
        if (!c->destroyed)
            if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <typename T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (destroyed || (!includeInactive && !activeInHierarchy)) return;
    for (const auto& c : components) {
        if (c->destroyed) continue;
        if (T* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (const GameObject* child : children) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <typename T>
T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInParent() const {
    return owner->GetComponentInParent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return owner->GetComponentsInChildren<T>(includeInactive);
}

}  // namespace engine
