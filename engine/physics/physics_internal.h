#pragma once
// Private to engine/physics: the Box2D side of the components and the world.
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "engine/physics/physics.h"

namespace engine::detail {

/// A collider's handle as Box2D stores it in a fixture's user data: slot and generation of the
/// component, never a pointer. Resolves to null once the component is destroyed.
/// Where the user data has 64 bits it holds the whole generation. With 32 bits (the
/// WebAssembly build) the slot takes the low 20 bits and the generation's low 12 bits the rest:
/// a stale fixture would have to outlive 4096 reuses of its component's slot to be taken for
/// the new component. A slot past 2^20 packs as none.
#if UINTPTR_MAX > 0xFFFFFFFFu
inline uintptr_t PackHandle(uint32_t slot, uint32_t generation) {
    return static_cast<uintptr_t>((static_cast<uint64_t>(generation) << 32) | slot);
}
inline physics::Collider2D* ResolveCollider(uintptr_t packed) {
    const uint64_t v = static_cast<uint64_t>(packed);
    return static_cast<physics::Collider2D*>(static_cast<Component*>(
        Resolve(gSlots.components, gSlots.componentCount, static_cast<uint32_t>(v & 0xFFFFFFFFu),
                static_cast<uint32_t>(v >> 32))));
}
#else
constexpr uint32_t kHandleSlotBits = 20;
constexpr uint32_t kHandleSlotMask = (1u << kHandleSlotBits) - 1;
inline uintptr_t PackHandle(uint32_t slot, uint32_t generation) {
    if (slot > kHandleSlotMask) return 0;
    return static_cast<uintptr_t>((generation << kHandleSlotBits) | slot);
}
inline physics::Collider2D* ResolveCollider(uintptr_t packed) {
    const uint32_t slot = static_cast<uint32_t>(packed) & kHandleSlotMask;
    const uint32_t generation = static_cast<uint32_t>(packed) >> kHandleSlotBits;
    if (slot == 0 || slot >= gSlots.componentCount) return nullptr;
    const Slot& s = gSlots.components[slot];
    if ((s.generation & (0xFFFFFFFFu >> kHandleSlotBits)) != generation) return nullptr;
    return static_cast<physics::Collider2D*>(static_cast<Component*>(s.ptr));
}
#endif

/// Shape of a collider in its body's frame, as last built.
struct Geometry {
    bool circle = false;
    b2Vec2 center{0, 0};
    float angle = 0;
    float hx = 0.5f, hy = 0.5f, radius = 0.5f;
    Vec2 scale{1, 1};
};

/// Simulation state of a live Rigidbody2D.
struct BodyLink {
    b2Body* body = nullptr;
    uint32_t seenVersion = 0;  // transform version of the object when last synced
    int32_t listIndex = -1;    // index in the world's body list
    std::vector<Ref<physics::Collider2D>> colliders;  // colliders that are part of this body
};

/// Simulation state of a live collider.
struct ShapeLink {
    b2Fixture* fixture = nullptr;
    b2Body* ownBody = nullptr;           // the static body of a collider that has no Rigidbody2D
    Ref<physics::Rigidbody2D> attached;  // the body it is part of (none when static)
    uint64_t buildId = 0;  // changes with every build: events of an older shape are stale
    uint32_t seenVersion = 0;
    int32_t staticIndex = -1;  // index in the world's static list
    Vec2 builtScale{1, 1};
    Geometry built;
    bool warnedSize = false;
};

}  // namespace engine::detail

namespace engine::physics {

struct PhysicsWorld::Impl : public b2ContactListener {
    explicit Impl(Engine& e);
    ~Impl() override;

    struct Side {
        uintptr_t handle = 0;
        uint64_t buildId = 0;
    };
    enum class EventKind : uint8_t { TriggerEnter, TriggerLeave, ContactEnter };
    struct Event {
        EventKind kind;
        Side a, b;
        // Contacts only: Box2D's normal points from A to B.
        b2Vec2 normal{0, 0};
        b2Vec2 points[2];
        int pointCount = 0;
        b2Vec2 velocityA{0, 0}, velocityB{0, 0};
    };

    Engine& engine;
    b2World world;
    std::vector<Ref<Rigidbody2D>> bodies;
    std::vector<Ref<Collider2D>> statics;
    std::vector<Event> events;
    std::vector<Event> dispatching;
    uint64_t nextBuildId = 1;
    uint32_t settingsRevision = 0;
    bool suppressEvents = false;  // our own removals: Box2D's end-contact calls are not leaves
    bool writingBack = false;     // transforms written from the simulation: not teleports
    bool warnedEmptyMask = false;
    bool warnedRadius = false;

    // b2ContactListener: only records; delivery happens after the step.
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    // Bodies.
    void AddBody(Rigidbody2D& rb);
    void RemoveBody(Rigidbody2D& rb);
    void TeleportBody(Rigidbody2D& rb);
    void UpdateMass(Rigidbody2D& rb);
    void ApplyBodySettings(Rigidbody2D& rb);

    // Colliders.
    void BuildCollider(Collider2D& c);
    void RemoveCollider(Collider2D& c);
    void RebuildCollider(Collider2D& c);
    /// Writes the collider's geometry into its existing fixture (overlaps are kept).
    void ApplyShape(Collider2D& c);
    void ColliderMoved(Collider2D& c);
    void ApplyFilter(Collider2D& c);
    void WakeAround(b2Fixture* f);

    void Sync();
    void WriteBack();
    void Dispatch();
    void Refilter();

    /// The nearest simulated body on the collider's object or its parents.
    static Rigidbody2D* FindBody(const Collider2D& c);
    static bool WantsLive(const Component& c) {
        return c.IsActiveAndEnabled() && c.Object().ActiveInHierarchy();
    }
    /// The side's collider, when it is still the live shape the event was recorded for.
    static bool SideLive(const Side& s, Collider2D*& out);
    bool ShapeOverlapsCircle(b2Fixture* f, b2Vec2 center, float radius) const;
};

}  // namespace engine::physics
