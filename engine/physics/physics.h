#pragma once
// 2D physics: rigid bodies, box and circle colliders (solid or trigger), physics layers with a
// collision matrix, trigger and contact callbacks, and area queries.
//
//   PhysicsSettings   layer names and which layers collide ("content/ProjectSettings/physics.json")
//   LayerMask         a set of layers; NameToLayer, LayerMaskFromNames, SetLayerByName
//   Rigidbody2D       Dynamic / Kinematic / Static body: velocity, rotation, forces, impulses,
//   sleep Collider2D        base of BoxCollider2D and CircleCollider2D: trigger flag, offset, layer
//   Contact2D         what OnContactEnter receives
//   PhysicsWorld      the engine system: steps the simulation and runs the queries
//   Physics(engine)   the world of an engine (engine::AddSystems adds it)
//
// One fixed step (PhysicsWorld::FixedStep):
//   1. sync: bodies and colliders whose objects were moved by code are placed where the objects
//      are (kinematic and dynamic bodies teleport; colliders without a body follow their object)
//   2. the simulation step
//   3. positions and rotations of the moving bodies are written back to their objects
//   4. the trigger enter/leave and contact enter events recorded during the step are delivered
//
// Delivery: every event goes to every component of the collider's object (and of the body's
// object when the collider sits on a child of it), enabled or not. An event is dropped when,
// by the time it would be delivered, either collider has been disabled, deactivated or
// destroyed, or its object is no longer active.
// A collider that is disabled, deactivated or destroyed forgets its overlaps without any leave
// event, on either side; when it is live again it reports enter for what it overlaps.
// Events carry the state at the moment of the step; a Contact2D is only valid inside the call.
//
// A collider on an object without a Rigidbody2D (on itself or a parent) is static and follows
// its object's transform. A collider on a child of a body's object becomes part of that body.
// A collider's size and offset are scaled by its object's scale.
// Physics layers: an object's layer (GameObject::Layer) decides what its colliders touch;
// changing it refilters at once. Box2D never sees engine objects, only their handles.
// Pairs need a dynamic body on one side: a kinematic body meets no static shape (trigger or
// not) and no other kinematic body; cars, being dynamic, meet everything.
// The world is added with the engine's other systems at start-up (engine::AddSystems); an engine
// without one is a fault when something asks for it.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine::detail {
struct BodyLink;
struct ShapeLink;
}  // namespace engine::detail

namespace engine::physics {

class Rigidbody2D;
class Collider2D;
class PhysicsWorld;

// ---- layers -----------------------------------------------------------------------------------

/// Layer names and the collision matrix of the current engine (its Engine::Context). Until a
/// file is loaded the built-in table is used (the same names and matrix as the project's file);
/// a new engine starts from it again.
class PhysicsSettings {
  public:
    static constexpr int kLayerCount = 32;
    /// Loads the settings file. A missing or damaged file logs one error line and keeps the
    /// built-in table (answers false). Unknown names inside the matrix are skipped with a warning.
    static bool Load(const std::string& path);
    /// Name of a layer ("" for an unnamed or out-of-range layer).
    static const std::string& LayerName(int layer);
    /// Layer of a name, or -1 (silent; NameToLayer is the logging variant).
    static int FindLayer(std::string_view name);
    /// Whether colliders on the two layers touch each other.
    static bool LayersCollide(int a, int b);
    /// Bit i set: layer `layer` collides with layer i.
    static uint32_t CollisionMask(int layer);
    /// Sets whether two layers collide (both directions). Worlds refilter before their next step.
    static void SetLayersCollide(int a, int b, bool collide);
    /// Raised by every change; worlds compare it to refilter.
    static uint32_t Revision();
};

/// A set of physics layers (bit i = layer i).
struct LayerMask {
    /// Authored fields of this type are lists of layer names (engine/scene/scene.h).
    using AuthoredAsLayerMask = void;
    uint32_t value = 0;
    constexpr LayerMask() = default;
    constexpr explicit LayerMask(uint32_t bits) : value(bits) {}
    static constexpr LayerMask All() { return LayerMask(0xFFFFFFFFu); }
    static constexpr LayerMask Of(int layer) {
        return layer >= 0 && layer < 32 ? LayerMask(1u << layer) : LayerMask();
    }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && (value >> layer) & 1u;
    }
    constexpr bool Empty() const { return value == 0; }
    constexpr LayerMask operator|(LayerMask o) const { return LayerMask(value | o.value); }
    constexpr bool operator==(const LayerMask&) const = default;
};

/// Layer number of a name; -1 and one error line when no layer has that name.
int NameToLayer(std::string_view name);
/// Mask of the named layers. Unknown names are logged (NameToLayer) and left out.
LayerMask LayerMaskFromNames(std::initializer_list<std::string_view> names);
LayerMask LayerMaskFromNames(const std::vector<std::string>& names);
/// Puts the object on the named layer. An unknown name logs one error line naming the object
/// and leaves the layer as it was (answers false).
bool SetLayerByName(GameObject& obj, std::string_view layerName);

/// One hit of a circle cast.
struct CastHit2D {
    Collider2D* collider = nullptr;
    /// Distance travelled along the direction before the touch (0: overlapping at the start).
    float distance = 0;
    /// Centre of the circle at the touch.
    Vec2 centroid;
};

// ---- the world --------------------------------------------------------------------------------

/// The physics of one engine. Gravity is zero unless set. Queries see a collider where its own
/// object is now (moved by code since the last step included); a collider that only moved with
/// a parent object is placed at the next step (or by SyncTransforms).
class PhysicsWorld : public EngineSystem {
  public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    void FixedStep(float dt) override;
    void Shutdown() override;

    Vec2 Gravity() const;
    void SetGravity(Vec2 g);

    /// Every live collider overlapping the circle whose layer is in the mask, triggers included,
    /// in creation order of the colliders. An empty mask finds nothing (logged once).
    std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius, LayerMask mask);
    /// The same, into `out` (cleared first); answers the count. Avoids an allocation per call.
    int OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& out);
    /// Every live collider containing the point (creation order); the first of them, or null.
    std::vector<Collider2D*> OverlapPointAll(Vec2 point, LayerMask mask);
    Collider2D* OverlapPoint(Vec2 point, LayerMask mask);
    /// Sweeps a circle from `origin` along `direction` for `distance`. A zero direction (or
    /// distance) is an area query: every overlap at the origin, distance 0. Hits are ordered by
    /// distance, then creation order.
    std::vector<CastHit2D> CircleCastAll(Vec2 origin, float radius, Vec2 direction, float distance,
                                         LayerMask mask);

    /// Places every body and collider where its object is now (the step does this itself).
    void SyncTransforms();
    /// Number of bodies inside the simulation (static collider bodies included).
    size_t BodyCount() const;
    /// Number of live colliders.
    size_t ColliderCount() const;

    struct Impl;
    Impl& Internal() { return *impl; }

  private:
    std::unique_ptr<Impl> impl;
};

// ---- bodies -----------------------------------------------------------------------------------

enum class BodyType { Dynamic, Kinematic, Static };

/// How AddForce-style calls apply: a force over the coming step, or an impulse at once.
enum class ForceMode2D { Force, Impulse };

/// A rigid body for the object and the colliders on it and its children. Simulated while the
/// component is enabled and its object active. Angles are degrees, angular velocity degrees/s.
/// Authored values (type, mass, drags, gravity scale) may be set before or after it goes live.
class Rigidbody2D : public Component {
  public:
    Rigidbody2D();
    explicit Rigidbody2D(BodyType type);
    ~Rigidbody2D() override;

    BodyType Type() const { return type; }
    void SetType(BodyType t);
    /// Mass in kilograms (dynamic bodies); the inertia follows the colliders' shapes.
    float Mass() const { return mass; }
    void SetMass(float m);
    float LinearDrag() const { return linearDrag; }
    void SetLinearDrag(float d);
    float AngularDrag() const { return angularDrag; }
    void SetAngularDrag(float d);
    /// Scale of the world gravity for this body (the world has none by default).
    float GravityScale() const { return gravityScale; }
    void SetGravityScale(float s);
    bool FreezeRotation() const { return freezeRotation; }
    void SetFreezeRotation(bool on);

    Vec2 Velocity() const;
    void SetVelocity(Vec2 v);
    float AngularVelocity() const;
    void SetAngularVelocity(float degPerSecond);
    /// World position of the body (its object's position).
    Vec2 Position() const;
    /// Moves the body (and its object) at once.
    void SetPosition(Vec2 p);
    float Rotation() const;
    /// Turns the body (and its object) at once.
    void SetRotation(float deg);

    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    /// Applies a force or impulse at `position`, which is used exactly as given (a world point
    /// is what the physics expects; callers passing other coordinates get what they pass).
    void AddForceAtPosition(Vec2 force, Vec2 position, ForceMode2D mode = ForceMode2D::Force);
    void AddImpulseAtPosition(Vec2 impulse, Vec2 position) {
        AddForceAtPosition(impulse, position, ForceMode2D::Impulse);
    }
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

    /// Puts the body to sleep: it stops until something wakes it (a velocity, a force, a touch).
    void Sleep();
    void WakeUp();
    bool IsAwake() const;
    bool IsSleeping() const { return !IsAwake(); }
    /// In the simulation now (enabled and active).
    bool IsSimulated() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformSet() override;

  private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;
    BodyType type = BodyType::Dynamic;
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 0.0f;
    bool freezeRotation = false;
    Vec2 pendingVelocity;
    float pendingAngularVelocity = 0;
    std::unique_ptr<detail::BodyLink> link;
};

// ---- colliders --------------------------------------------------------------------------------

/// Base of the collider shapes. Solid colliders touch (contact events); triggers only overlap
/// (trigger events). Live while enabled and its object active.
class Collider2D : public Component {
  public:
    ~Collider2D() override;

    bool IsTrigger() const { return isTrigger; }
    /// Switching between solid and trigger rebuilds the shape: current overlaps are forgotten
    /// (no leave) and reported again as the new kind after the next step.
    void SetIsTrigger(bool on);
    /// Offset of the shape's centre in the object's local frame.
    Vec2 Offset() const { return offset; }
    void SetOffset(Vec2 o);
    /// The body this collider is part of, or null for a static collider without one.
    Rigidbody2D* AttachedRigidbody() const;
    /// Physics layer (its object's layer).
    int Layer() const { return Object().Layer(); }
    /// World centre of the shape.
    Vec2 WorldCenter() const;
    /// In the simulation now (enabled, active, shape built).
    bool IsSimulated() const;
    /// Whether the world point lies inside the shape.
    bool OverlapPoint(Vec2 worldPoint) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnLayerChanged() override;
    void OnTransformSet() override;

  protected:
    Collider2D();
    /// Rebuilds the shape after a change of size.
    void ShapeChanged();

  private:
    friend class PhysicsWorld;
    friend struct PhysicsWorld::Impl;
    bool isTrigger = false;
    Vec2 offset;
    std::unique_ptr<detail::ShapeLink> link;
};

/// A rectangle of `Size` (local units, before the object's scale) centred on the offset.
class BoxCollider2D : public Collider2D {
  public:
    BoxCollider2D() = default;
    explicit BoxCollider2D(Vec2 size_, Vec2 offset_ = {});
    Vec2 Size() const { return size; }
    /// A size with a part of zero or less is logged (naming the object) and built as 0.01.
    void SetSize(Vec2 s);

  private:
    Vec2 size{1, 1};
};

/// A circle of `Radius` (local units, scaled by the larger of the object's x and y scale).
class CircleCollider2D : public Collider2D {
  public:
    CircleCollider2D() = default;
    explicit CircleCollider2D(float radius_, Vec2 offset_ = {});
    float Radius() const { return radius; }
    /// A radius of zero or less is logged (naming the object) and built as 0.01.
    void SetRadius(float r);

  private:
    float radius = 0.5f;
};

// ---- events -----------------------------------------------------------------------------------

/// What OnContactEnter receives: the touch between this component's collider and another one.
struct Contact2D {
    /// This side's collider and body (body null for a static collider).
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    /// The other side's collider and body.
    Collider2D* otherCollider = nullptr;
    Rigidbody2D* otherRigidbody = nullptr;
    /// Unit normal pointing from the other body towards this one: pushing this body along it
    /// separates the two.
    Vec2 normal;
    /// Contact points in world coordinates (1 or 2).
    Vec2 points[2];
    int pointCount = 0;
    /// Velocity of the other body relative to this one at the first contact point.
    Vec2 relativeVelocity;
    Vec2 Point(int i = 0) const { return points[i < pointCount ? i : 0]; }
};

/// The physics world of an engine (added at start-up by engine::AddSystems).
PhysicsWorld& Physics(Engine& engine);
/// The physics world of the current engine.
PhysicsWorld& Physics();

}  // namespace engine::physics
