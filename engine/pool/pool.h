#pragma once
// An object pool: copies of templates that are handed out, returned and handed out again.
//
// Spawn gives a returned copy of the same template when one is waiting (it is moved to the
// position and rotation and activated, nothing else is touched: its layer, sorting orders and
// component fields are those of its previous life), or builds a new copy. Return deactivates
// an object and keeps it for the next Spawn of its template. Objects destroyed while pooled
// (with their scene, say) are simply forgotten.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::pool {

class ObjectPool : public EngineSystem {
  public:
    /// The pool of the current engine (engine::AddSystems adds it).
    static ObjectPool& Get();

    /// A copy of `t` at a world position and rotation (degrees), active, under `parent` when
    /// given (a reused copy is moved under it).
    GameObject* Spawn(const Template& t, Vec3 position, float rotation,
                      GameObject* parent = nullptr);
    /// Deactivates the object and keeps it for reuse. An object the pool did not hand out is
    /// deactivated with a warning; returning a pooled object twice changes nothing.
    void Return(GameObject& obj);

    /// Objects of that template waiting for reuse.
    size_t AvailableCount(const Template& t) const;
    /// Whether the pool handed out this object (and it still exists).
    bool IsPooled(const GameObject& obj) const;

    void BeforeSceneSwitch() override { pruneDue = true; }
    void Shutdown() override;

  private:
    struct Entry {
        const Template* source = nullptr;  // identity of the template only; never dereferenced
        ObjectRef ref;
        bool waiting = false;  // returned and not yet handed out again
    };
    static uint64_t Key(const ObjectRef& r) {
        return (static_cast<uint64_t>(r.SlotIndex()) << 32) | r.Generation();
    }
    void Prune();

    std::unordered_map<const Template*, std::vector<ObjectRef>> free;
    std::unordered_map<uint64_t, Entry> known;
    bool pruneDue = false;
};

}  // namespace engine::pool
