/*
 * Carries the state changes and queries of scene objects and their components. Setters store the
 * new value first and then tell the current Engine, which is handed the object or component to act
 * on. World position, rotation and scale are not stored: they are computed on request by walking
 * the parent chain, and writes in world space are converted to local values. A transform write
 * therefore raises the version of the whole subtree before the engine is notified. The setters
 * that reach the engine need a current one.
 */
#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

namespace detail {
SlotTables gSlots;
}

Component::~Component() = default;

ObjectRef Component::ObjectHandle() const {
    return ObjectRef(owner);
}

void Component::SetEnabled(bool on) {
    if (enabled == on) return;
    enabled = on;
    // A destroyed component still records the flag, but the engine is no longer asked to refresh
    // it.
    if (!destroyed) Engine::Current().RefreshComponent(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return Engine::Current().StartRoutine(this, std::move(routine));
}
void Component::StopRoutine(const RoutineHandle& handle) {
    Engine::Current().StopRoutine(handle.Id());
}
void Component::StopAllRoutines() {
    Engine::Current().StopRoutinesOf(this);
}

bool RoutineHandle::Running() const {
    // Id 0 marks a refused start. The HasCurrent test lets a handle that outlives the engine
    // answer false.
    return id != 0 && Engine::HasCurrent() && Engine::Current().RoutineRunning(id);
}

// Frees the components, which it owns through unique_ptr. Children are plain pointers and are not
// deleted here.
GameObject::~GameObject() = default;

void GameObject::SetLayer(int l) {
    // Out-of-range layers fall back to 0 instead of the nearest limit: 40 becomes 0, not 31.
    if (l < 0 || l > 31) l = 0;
    if (layer == l) return;
    layer = l;
    // OnLayerChanged must not add components to this object, since growing the vector would
    // invalidate this loop.
    for (auto& c : components)
        if (!c->destroyed) c->OnLayerChanged();
}

void GameObject::SetActive(bool on) {
    if (activeSelf == on || destroyed) return;
    activeSelf = on;
    Engine::Current().OnActiveChanged(this);
}

void GameObject::MarkTransformChanged() {
    ++transformVersion;
    // Descendants derive their world pose from this object, so their versions must rise too.
    for (GameObject* c : children) c->MarkTransformChanged();
}

void GameObject::SetLocalPosition(Vec3 p) {
    localPosition = p;
    MarkTransformChanged();
    Engine::Current().OnTransformSet(this);
}
void GameObject::SetLocalRotation(float deg) {
    localRotation = deg;
    MarkTransformChanged();
    Engine::Current().OnTransformSet(this);
}
void GameObject::SetLocalScale(Vec3 s) {
    localScale = s;
    MarkTransformChanged();
    Engine::Current().OnTransformSet(this);
}

Vec3 GameObject::TransformPoint(Vec3 p) const {
    // Each level scales, rotates, then translates. With scale 2, rotation 90 and position (5,0),
    // the point (1,0) becomes (2,0), (0,2), then (5,2).
    for (const GameObject* o = this; o; o = o->parent) {
        Vec2 scaled{p.x * o->localScale.x, p.y * o->localScale.y};
        Vec2 r = Mathf::Rotate(scaled, o->localRotation);
        p = Vec3(r.x + o->localPosition.x, r.y + o->localPosition.y,
                 p.z * o->localScale.z + o->localPosition.z);
    }
    return p;
}

Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
    // Undo the chain from the root down.
    std::vector<const GameObject*> chain;
    for (const GameObject* o = this; o; o = o->parent) chain.push_back(o);
    Vec3 p = world;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const GameObject* o = *it;
        Vec2 d{p.x - o->localPosition.x, p.y - o->localPosition.y};
        Vec2 r = Mathf::Rotate(d, -o->localRotation);
        // Keeps a zero scale from dividing by zero; a tiny negative scale also becomes positive
        // here.
        auto safe = [](float s) { return std::fabs(s) < 1e-12f ? 1e-12f : s; };
        p = Vec3(r.x / safe(o->localScale.x), r.y / safe(o->localScale.y),
                 (p.z - o->localPosition.z) / safe(o->localScale.z));
    }
    return p;
}

Vec2 GameObject::TransformDirection(Vec2 local) const {
    return Mathf::Rotate(local, Rotation());
}
Vec2 GameObject::InverseTransformDirection(Vec2 world) const {
    return Mathf::Rotate(world, -Rotation());
}

Vec3 GameObject::Position() const {
    return parent ? parent->TransformPoint(localPosition) : localPosition;
}
void GameObject::SetPosition(Vec3 p) {
    SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}
float GameObject::Rotation() const {
    float r = localRotation;
    for (const GameObject* o = parent; o; o = o->parent) r += o->localRotation;
    // Angles add up along the chain and are then wrapped: 170 under a parent at 30 gives 200,
    // reported as -160.
    return Mathf::WrapAngle(r);
}
void GameObject::SetRotation(float deg) {
    SetLocalRotation(Mathf::WrapAngle(parent ? deg - parent->Rotation() : deg));
}
void GameObject::SetPositionAndRotation(Vec3 p, float deg) {
    // Both fields are written before the single notification, so the engine never sees the new
    // position with the old rotation.
    localPosition = parent ? parent->InverseTransformPoint(p) : p;
    localRotation = Mathf::WrapAngle(parent ? deg - parent->Rotation() : deg);
    MarkTransformChanged();
    Engine::Current().OnTransformSet(this);
}
Vec3 GameObject::LossyScale() const {
    Vec3 s = localScale;
    for (const GameObject* o = parent; o; o = o->parent) s = Vec3::Scale(s, o->localScale);
    return s;
}

GameObject* GameObject::Root() {
    GameObject* o = this;
    while (o->parent) o = o->parent;
    return o;
}

int GameObject::SiblingIndex() const {
    // A root object reports 0 whatever its place among the other roots.
    if (!parent) return 0;
    auto it = std::find(parent->children.begin(), parent->children.end(), this);
    return static_cast<int>(it - parent->children.begin());
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent) return;
    auto& v = parent->children;
    v.erase(std::find(v.begin(), v.end(), this));
    // The index counts positions after removal, so size() is a valid value meaning last: moving A
    // to 2 in A, B, C gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, this);
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        // The first live match wins and there is no backtracking into a later sibling of the same
        // name. An empty path returns this object, and a trailing slash is ignored.
        for (const GameObject* c : cur->children)
            if (!c->destroyed && c->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    // The walk starts at the parent, so an object is not a child of itself.
    for (const GameObject* o = parent; o; o = o->parent)
        if (o == ancestor) return true;
    return false;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner and the list entry are set before registration, so the component can already reach
    // its object, and be found on it, when the engine receives it. The pointer must not be null.
    raw->owner = this;
    components.push_back(std::move(c));
    Engine::Current().RegisterComponent(this, raw);
    return raw;
}

}  // namespace engine
