// Object pool: reuse of returned template copies.
#include "engine/pool/pool.h"

#include "engine/core/log.h"

namespace engine::pool {

ObjectPool& ObjectPool::Get() {
    return Engine::Current().RequireSystem<ObjectPool>();
}

// Runs from the first Spawn after BeforeSceneSwitch has set the flag, not during the switch
// itself.
void ObjectPool::Prune() {
    pruneDue = false;
    for (auto& [t, list] : free) {
        size_t w = 0;
        // Compacts in place, keeping order: [A, dead, C] leaves w at 2 and the list as [A, C].
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]) list[w++] = list[i];
        list.resize(w);
    }
    for (auto it = known.begin(); it != known.end();) {
        if (it->second.ref)
            ++it;
        else
            it = known.erase(it);
    }
}

GameObject* ObjectPool::Spawn(const Template& t, Vec3 position, float rotation,
                              GameObject* parent) {
    if (pruneDue) Prune();
    auto it = free.find(&t);
    if (it != free.end()) {
        auto& list = it->second;
        // Takes the most recently returned copy first; dead references met on the way are dropped
        // from both containers.
        while (!list.empty()) {
            ObjectRef ref = list.back();
            list.pop_back();
            GameObject* o = ref.Get();
            if (!o) {
                known.erase(Key(ref));
                continue;
            }
            // Without this, the next Return of the object would stop at its waiting check.
            known[Key(ref)].waiting = false;
            if (parent && o->Parent() != parent) o->SetParent(parent, true);
            // Placed before activation, so code that runs on enabling sees the new position.
            o->SetPositionAndRotation(position, rotation);
            o->SetActive(true);
            return o;
        }
    }
    GameObject* o = Engine::Current().Instantiate(t, position, rotation, parent);
    if (!o) return nullptr;
    known[Key(o->Handle())] = Entry{&t, o->Handle(), false};
    return o;
}

void ObjectPool::Return(GameObject& obj) {
    if (obj.IsDestroyed()) return;
    ObjectRef ref = obj.Handle();
    auto it = known.find(Key(ref));
    if (it == known.end()) {
        Log::Warningf("ObjectPool: '{}' was not spawned by the pool; deactivating it", obj.Name());
        obj.SetActive(false);
        return;
    }
    if (it->second.waiting) return;
    // Set before SetActive, so a nested Return of the same object during deactivation cannot queue
    // it twice.
    it->second.waiting = true;
    free[it->second.source].push_back(ref);
    obj.SetActive(false);
}

size_t ObjectPool::AvailableCount(const Template& t) const {
    auto it = free.find(&t);
    if (it == free.end()) return 0;
    size_t n = 0;
    // Destroyed objects can linger in the list until Spawn or Prune drops them, so its size may be
    // too high.
    for (const ObjectRef& r : it->second)
        if (r) ++n;
    return n;
}

bool ObjectPool::IsPooled(const GameObject& obj) const {
    return !obj.IsDestroyed() && known.count(Key(obj.Handle())) != 0;
}

void ObjectPool::Shutdown() {
    // Drops the references only; the objects are not destroyed here.
    free.clear();
    known.clear();
}

}  // namespace engine::pool
