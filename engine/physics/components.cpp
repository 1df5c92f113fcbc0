// Rigidbody2D and the colliders: authored values, and forwarding to the world's simulation.
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::physics {
namespace {

// Apart from OnEnable, callers get here only when their link already holds a body or fixture.
// Asking for a world the engine doesn't have is a fault, so the destructors go through
// ExistingWorld instead.
PhysicsWorld::Impl& World() {
    return Physics(Engine::Current()).Internal();
}

// The world only while one exists (destructors must not create one).
PhysicsWorld::Impl* ExistingWorld() {
    // Must come before Engine::Current(): a component may be destroyed when no engine is current,
    // and then there is nothing to remove it from.
    if (!Engine::HasCurrent()) return nullptr;
    PhysicsWorld* w = Engine::Current().FindSystem<PhysicsWorld>();
    return w ? &w->Internal() : nullptr;
}

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

}  // namespace

// ---- Rigidbody2D ------------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D() : link(std::make_unique<detail::BodyLink>()) {}
Rigidbody2D::Rigidbody2D(BodyType t) : type(t), link(std::make_unique<detail::BodyLink>()) {}

// The destructor body runs before the members are destroyed, so RemoveBody can still read link
// through the reference.
Rigidbody2D::~Rigidbody2D() {
    if (link && link->body)
        if (PhysicsWorld::Impl* w = ExistingWorld()) w->RemoveBody(*this);
}

void Rigidbody2D::OnEnable() {
    if (!link->body) World().AddBody(*this);
}

void Rigidbody2D::OnDisable() {
    if (link->body) World().RemoveBody(*this);
}

// Writing simulated positions back to the objects also lands here. The writingBack test keeps
// those writes from being treated as teleports of the body that produced them.
void Rigidbody2D::OnTransformSet() {
    if (!link->body) return;
    PhysicsWorld::Impl& w = World();
    if (!w.writingBack) w.TeleportBody(*this);
}

bool Rigidbody2D::IsSimulated() const {
    return link->body != nullptr;
}

// The type is stored first because ApplyBodySettings receives only the component. While not live,
// storing it is enough.
void Rigidbody2D::SetType(BodyType t) {
    if (t == type) return;
    type = t;
    if (link->body) World().ApplyBodySettings(*this);
}

// Zero, negative and NaN masses all fail the comparison and become 0.0001, so the stored mass is
// always positive.
void Rigidbody2D::SetMass(float m) {
    mass = m > 1e-4f ? m : 1e-4f;
    if (link->body) World().UpdateMass(*this);
}

void Rigidbody2D::SetLinearDrag(float d) {
    linearDrag = d > 0 ? d : 0;
    if (link->body) link->body->SetLinearDamping(linearDrag);
}

void Rigidbody2D::SetAngularDrag(float d) {
    angularDrag = d > 0 ? d : 0;
    if (link->body) link->body->SetAngularDamping(angularDrag);
}

void Rigidbody2D::SetGravityScale(float s) {
    gravityScale = s;
    if (link->body) link->body->SetGravityScale(s);
}

// When the flag changes, Box2D's SetFixedRotation zeroes the angular velocity and recomputes the
// mass from the fixtures' densities. UpdateMass therefore has to come after it, or the authored
// mass would be lost.
void Rigidbody2D::SetFreezeRotation(bool on) {
    freezeRotation = on;
    if (link->body) {
        link->body->SetFixedRotation(on);
        World().UpdateMass(*this);
    }
}

Vec2 Rigidbody2D::Velocity() const {
    return link->body ? FromB2(link->body->GetLinearVelocity()) : pendingVelocity;
}

// The pending copy is what Velocity() answers while there is no body. Box2D ignores the call on a
// static body, and a non-zero velocity wakes a sleeping one.
void Rigidbody2D::SetVelocity(Vec2 v) {
    pendingVelocity = v;
    if (link->body) link->body->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::AngularVelocity() const {
    return link->body ? link->body->GetAngularVelocity() * kRadToDeg : pendingAngularVelocity;
}

// Degrees outside, radians inside: 180 is stored as 180 and handed to Box2D as about 3.14.
// AngularVelocity() converts back.
void Rigidbody2D::SetAngularVelocity(float degPerSecond) {
    pendingAngularVelocity = degPerSecond;
    if (link->body) link->body->SetAngularVelocity(degPerSecond * kDegToRad);
}

Vec2 Rigidbody2D::Position() const {
    return link->body ? FromB2(link->body->GetPosition()) : Object().Position().XY();
}

void Rigidbody2D::SetPosition(Vec2 p) {
    // The object moves; OnTransformSet places the body there.
    Object().SetPosition(p);
}

// Box2D's angle keeps counting through full turns, so 7 rad reads as about 401 degrees before
// WrapAngle. Without a body the object's own rotation is returned as it is.
float Rigidbody2D::Rotation() const {
    return link->body ? Mathf::WrapAngle(link->body->GetAngle() * kRadToDeg) : Object().Rotation();
}

void Rigidbody2D::SetRotation(float deg) {
    Object().SetRotation(deg);
}

// Without a body the call is dropped, not kept for later as a velocity is. For a mass of 2, an
// impulse of 10 changes the velocity by 5 at once, while a force of 10 over a 0.02 s step adds
// about 0.1. Passing true wakes a sleeping body, which would otherwise ignore the push.
void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
    if (!link->body) return;
    if (mode == ForceMode2D::Force)
        link->body->ApplyForceToCenter(ToB2(force), true);
    else
        link->body->ApplyLinearImpulseToCenter(ToB2(force), true);
}

// Off the centre of mass this also turns the body: a force of (0, 10) applied 2 units to its right
// adds a torque of 20.
void Rigidbody2D::AddForceAtPosition(Vec2 force, Vec2 position, ForceMode2D mode) {
    if (!link->body) return;
    if (mode == ForceMode2D::Force)
        link->body->ApplyForce(ToB2(force), ToB2(position), true);
    else
        link->body->ApplyLinearImpulse(ToB2(force), ToB2(position), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!link->body) return;
    if (mode == ForceMode2D::Force)
        link->body->ApplyTorque(torque, true);
    else
        link->body->ApplyAngularImpulse(torque, true);
}

// Box2D clears the velocities and pending forces of a body put to sleep, so they don't return on
// WakeUp.
void Rigidbody2D::Sleep() {
    if (link->body) link->body->SetAwake(false);
}

void Rigidbody2D::WakeUp() {
    if (link->body) link->body->SetAwake(true);
}

bool Rigidbody2D::IsAwake() const {
    return link->body && link->body->IsAwake();
}

// ---- Collider2D -------------------------------------------------------------------------------

Collider2D::Collider2D() : link(std::make_unique<detail::ShapeLink>()) {}

Collider2D::~Collider2D() {
    if (link && link->fixture)
        if (PhysicsWorld::Impl* w = ExistingWorld()) w->RemoveCollider(*this);
}

void Collider2D::OnEnable() {
    if (!link->fixture) World().BuildCollider(*this);
}

void Collider2D::OnDisable() {
    if (link && link->fixture) World().RemoveCollider(*this);
}

void Collider2D::OnLayerChanged() {
    if (link && link->fixture) World().ApplyFilter(*this);
}

void Collider2D::OnTransformSet() {
    if (!link || !link->fixture) return;
    PhysicsWorld::Impl& w = World();
    if (!w.writingBack) w.ColliderMoved(*this);
}

// The early return matters: a rebuild forgets current overlaps and reports them again, so setting
// the same value must not cause one.
void Collider2D::SetIsTrigger(bool on) {
    if (on == isTrigger) return;
    isTrigger = on;
    if (link && link->fixture) World().RebuildCollider(*this);
}

void Collider2D::SetOffset(Vec2 o) {
    offset = o;
    ShapeChanged();
}

// Uses ApplyShape, not RebuildCollider, so resizing keeps the current overlaps. Before the fixture
// exists it does nothing, which lets the derived constructors call SetOffset.
void Collider2D::ShapeChanged() {
    if (link && link->fixture) World().ApplyShape(*this);
}

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    return link ? link->attached.Get() : nullptr;
}

bool Collider2D::IsSimulated() const {
    return link && link->fixture;
}

// A live shape's centre is stored in the body's frame, so the body's transform is applied: local
// (2, 0) on a body at (10, 5) turned by 90 degrees gives (10, 7). Otherwise the offset goes
// through the object's transform.
Vec2 Collider2D::WorldCenter() const {
    if (!link || !link->fixture) return Object().TransformPoint(Vec3(offset)).XY();
    b2AABB box = link->fixture->GetAABB(0);
    const b2Shape* s = link->fixture->GetShape();
    const b2Transform& xf = link->fixture->GetBody()->GetTransform();
    if (s->GetType() == b2Shape::e_circle)
        return FromB2(b2Mul(xf, static_cast<const b2CircleShape*>(s)->m_p));
    if (s->GetType() == b2Shape::e_polygon)
        return FromB2(b2Mul(xf, static_cast<const b2PolygonShape*>(s)->m_centroid));
    // Fallback for other shape types. Box2D enlarges this box for its broad phase, so its centre
    // is only approximate.
    return FromB2(box.GetCenter());
}

bool Collider2D::OverlapPoint(Vec2 p) const {
    return link && link->fixture && link->fixture->TestPoint(ToB2(p));
}

BoxCollider2D::BoxCollider2D(Vec2 size_, Vec2 offset_) : size(size_) {
    SetOffset(offset_);
}

// The size is stored as given, so Size() also returns a zero or negative value; only the built
// shape replaces it.
void BoxCollider2D::SetSize(Vec2 s) {
    size = s;
    ShapeChanged();
}

CircleCollider2D::CircleCollider2D(float radius_, Vec2 offset_) : radius(radius_) {
    SetOffset(offset_);
}

void CircleCollider2D::SetRadius(float r) {
    radius = r;
    ShapeChanged();
}

}  // namespace engine::physics
