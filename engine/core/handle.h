#pragma once
// Weak handles to scene objects and components. A handle stores a slot index and the slot's
// generation; destroying the object bumps the generation, so every handle to it reads as none
// from the moment Destroy is called, while the memory itself is freed at the end of the frame.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine {

class GameObject;
class Component;

namespace detail {
struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 1;
};
/// The slot tables of the current engine (set while an engine exists).
struct SlotTables {
    Slot* objects = nullptr;
    uint32_t objectCount = 0;
    Slot* components = nullptr;
    uint32_t componentCount = 0;
};
extern SlotTables gSlots;
inline void* Resolve(const Slot* table, uint32_t count, uint32_t index, uint32_t gen) {
    if (index == 0 || index >= count) return nullptr;
    const Slot& s = table[index];
    return s.generation == gen ? s.ptr : nullptr;
}
}  // namespace detail

/// Weak handle to a scene object. Reads as none once the object is destroyed.
class ObjectRef {
  public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(const GameObject* obj);
    GameObject* Get() const {
        return static_cast<GameObject*>(
            detail::Resolve(detail::gSlots.objects, detail::gSlots.objectCount, index, generation));
    }
    explicit operator bool() const { return Get() != nullptr; }
    GameObject* operator->() const {
        GameObject* g = Get();
        assert(g && "use of a destroyed or empty object handle");
        return g;
    }
    GameObject& operator*() const { return *operator->(); }
    bool operator==(const ObjectRef& o) const {
        return index == o.index && generation == o.generation;
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    uint32_t SlotIndex() const { return index; }
    uint32_t Generation() const { return generation; }

  private:
    uint32_t index = 0;
    uint32_t generation = 0;
};

/// Weak handle to a component of kind T. Reads as none once the component or its object is
/// destroyed.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* c);
    template <typename U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Ref(const Ref<U>& o)
        : index(o.SlotIndex()), generation(o.Generation()) {}

    T* Get() const {
        return static_cast<T*>(static_cast<Component*>(detail::Resolve(
            detail::gSlots.components, detail::gSlots.componentCount, index, generation)));
    }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const {
        T* c = Get();
        assert(c && "use of a destroyed or empty component handle");
        return c;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return index == o.index && generation == o.generation; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    uint32_t SlotIndex() const { return index; }
    uint32_t Generation() const { return generation; }

  private:
    uint32_t index = 0;
    uint32_t generation = 0;
};

}  // namespace engine
