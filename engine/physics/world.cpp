// The physics world: Box2D bodies and fixtures for the live components, the step, the event
// recording and delivery, and the area queries.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::physics {
namespace {

// The two ToB2 and FromB2 helpers mark the boundary between engine vectors and Box2D vectors.
// Lengths pass through unscaled, so one world unit is one Box2D metre; angles are converted
// separately where they cross.
b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

b2BodyType ToB2(BodyType t) {
    switch (t) {
        case BodyType::Dynamic:
            return b2_dynamicBody;
        case BodyType::Kinematic:
            return b2_kinematicBody;
        case BodyType::Static:
            return b2_staticBody;
    }
    // Reached when the value is none of the three enumerators; such a body is treated as dynamic.
    return b2_dynamicBody;
}

// The fixture filter carries the layer number in categoryBits (Box2D's 16 bits cannot hold a
// 32-layer mask); ShouldCollide reads the collision matrix.
class LayerFilter : public b2ContactFilter {
  public:
    // Box2D asks this before it makes a contact and again after a Refilter. Replacing the default
    // test means maskBits and groupIndex play no part in the answer.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        return PhysicsSettings::LayersCollide(a->GetFilterData().categoryBits,
                                              b->GetFilterData().categoryBits);
    }
};
// The filter has no state, so one instance serves all worlds. Box2D keeps the bare pointer, which
// is why it has static lifetime.
LayerFilter gLayerFilter;

// Layer 5 is stored as the number 5, not as the bit 1 << 5. Code that reads categoryBits back has
// to treat it as an index, as InMask and LayerFilter do.
b2Filter FilterFor(int layer) {
    b2Filter f;
    f.categoryBits = static_cast<uint16>(layer);
    f.maskBits = 0xFFFF;
    f.groupIndex = 0;
    return f;
}

// Shifts the mask down by the fixture's layer number and tests the lowest bit. A mask of 0b100100
// and layer 5 leave 1, so the fixture is in; layer 4 leaves 0b10, so it is not. The layer has to
// be below 32, since a larger shift is undefined.
bool InMask(const b2Fixture* f, uint32_t mask) {
    return (mask >> f->GetFilterData().categoryBits) & 1u;
}

using detail::Geometry;

// Compares what Box2D is given, with a small tolerance for rounding in the rotated offsets. The
// scale field is left out: it is a record for ColliderMoved and not part of the shape.
bool Same(const Geometry& a, const Geometry& b) {
    auto eq = [](float x, float y) { return std::fabs(x - y) <= 1e-6f; };
    return a.circle == b.circle && eq(a.center.x, b.center.x) && eq(a.center.y, b.center.y) &&
           eq(a.angle, b.angle) && eq(a.hx, b.hx) && eq(a.hy, b.hy) && eq(a.radius, b.radius);
}

constexpr float kMinExtent = 0.01f;

// Works out the shape in the local frame of the Box2D body that will carry it. Box2D bodies have
// no scale, so the object's scale is multiplied into the offset and the extents here. With no
// Rigidbody2D, or with one on the same object, the body sits at the object's own position and
// rotation, so relPos and relRot stay zero.
Geometry ComputeGeometry(Collider2D& c, Rigidbody2D* rb, bool& warned) {
    GameObject& o = c.Object();
    Geometry g;
    Vec3 ls = o.LossyScale();
    // Extents take the absolute scale, while the offset below takes the signed one, so a mirrored
    // object moves its collider to the other side without a negative size. With scale.x -2,
    // offset.x 0.5 and size.x 1 the centre lands at -1 and hx is 1.
    Vec2 scale{std::fabs(ls.x), std::fabs(ls.y)};
    g.scale = scale;
    Vec2 relPos;
    float relRot = 0;
    if (rb && &rb->Object() != &o) {
        const GameObject& bo = rb->Object();
        // The world difference is turned back by the body's rotation to get body coordinates. For
        // a body at (1, 0) turned by 90 degrees and a collider object at (1, 2), the difference
        // (0, 2) becomes (2, 0).
        relPos = Mathf::Rotate(o.Position().XY() - bo.Position().XY(), -bo.Rotation());
        relRot = Mathf::WrapAngle(o.Rotation() - bo.Rotation());
    }
    Vec2 off{c.Offset().x * ls.x, c.Offset().y * ls.y};
    Vec2 center = relPos + Mathf::Rotate(off, relRot);
    g.center = ToB2(center);
    g.angle = relRot * kDegToRad;
    if (auto* box = dynamic_cast<BoxCollider2D*>(&c)) {
        Vec2 size = box->Size();
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // sizes. The warned flag belongs to the collider and limits the log to one error until the
        // size becomes positive again.
        if (!(size.x > 0) || !(size.y > 0)) {
            if (!warned)
                Log::Errorf("\"{}\": BoxCollider2D size ({}, {}) is not positive; built as {}",
                            o.Name(), size.x, size.y, kMinExtent);
            warned = true;
            if (!(size.x > 0)) size.x = kMinExtent;
            if (!(size.y > 0)) size.y = kMinExtent;
        } else {
            warned = false;
        }
        // The lower limit applies after scaling too, so a valid size on an object scaled to zero
        // still gives a box of half extent 0.005. A polygon with no area would be degenerate for
        // Box2D.
        g.hx = std::max(size.x * scale.x * 0.5f, kMinExtent * 0.5f);
        g.hy = std::max(size.y * scale.y * 0.5f, kMinExtent * 0.5f);
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(&c)) {
        g.circle = true;
        float r = circle->Radius();
        if (!(r > 0)) {
            if (!warned)
                Log::Errorf("\"{}\": CircleCollider2D radius {} is not positive; built as {}",
                            o.Name(), r, kMinExtent);
            warned = true;
            r = kMinExtent;
        } else {
            warned = false;
        }
        // A Box2D circle cannot become an ellipse, so the larger axis decides: radius 0.5 under
        // scale (2, 3) becomes 1.5.
        g.radius = std::max(r * std::max(scale.x, scale.y), kMinExtent * 0.5f);
    }
    return g;
}

// Overwrites a shape in place, either a new one in BuildCollider or the one a fixture already owns
// in ApplyShape. The casts rely on g.circle matching the real type of the shape, which holds
// because both follow from the collider's class.
void WriteShape(const Geometry& g, b2Shape* shape) {
    if (g.circle) {
        auto* s = static_cast<b2CircleShape*>(shape);
        s->m_p = g.center;
        s->m_radius = g.radius;
    } else {
        static_cast<b2PolygonShape*>(shape)->SetAsBox(g.hx, g.hy, g.center, g.angle);
    }
}

}  // namespace

// ---- Impl -------------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl(Engine& e) : engine(e), world(b2Vec2(0, 0)) {
    // The world stores this pointer and calls BeginContact and EndContact through it, so the Impl
    // must stay at one address for as long as the world exists.
    world.SetContactListener(this);
    world.SetContactFilter(&gLayerFilter);
    settingsRevision = PhysicsSettings::Revision();
}

PhysicsWorld::Impl::~Impl() {
    // The world member is destroyed after this body has run, so the listener is detached first and
    // no callback can reach a partly destroyed Impl.
    world.SetContactListener(nullptr);
}

// Walks from the collider's own object up through its parents and returns the first Rigidbody2D
// that has a Box2D body, so the nearest one wins. Components that are destroyed or have no body
// yet are passed over. A null result means the collider is static.
Rigidbody2D* PhysicsWorld::Impl::FindBody(const Collider2D& c) {
    for (const GameObject* o = &c.Object(); o; o = o->Parent())
        for (const auto& comp : o->Components()) {
            if (comp->IsDestroyed()) continue;
            if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get()))
                if (rb->link->body) return rb;
        }
    return nullptr;
}

// ---- bodies -----------------------------------------------------------------------------------

void PhysicsWorld::Impl::AddBody(Rigidbody2D& rb) {
    GameObject& o = rb.Object();
    b2BodyDef bd;
    bd.type = ToB2(rb.type);
    bd.position = ToB2(o.Position().XY());
    bd.angle = o.Rotation() * kDegToRad;
    // RemoveBody stores the last velocities in these fields, so a body that is taken out and added
    // again goes on moving. Angular velocity is kept in degrees per second on the component and in
    // radians in Box2D.
    bd.linearVelocity = ToB2(rb.pendingVelocity);
    bd.angularVelocity = rb.pendingAngularVelocity * kDegToRad;
    bd.linearDamping = rb.linearDrag;
    bd.angularDamping = rb.angularDrag;
    bd.gravityScale = rb.gravityScale;
    bd.fixedRotation = rb.freezeRotation;
    // Box2D gets a packed slot and generation instead of a pointer to the component, so a stale
    // handle can be told from a live one.
    bd.userData.pointer =
        detail::PackHandle(Ref<Rigidbody2D>(&rb).SlotIndex(), Ref<Rigidbody2D>(&rb).Generation());
    detail::BodyLink& L = *rb.link;
    L.body = world.CreateBody(&bd);
    // The body was just created from this transform, so its version counts as seen; otherwise the
    // next Sync would teleport the body to where it already is.
    L.seenVersion = o.TransformVersion();
    // The index is the component's place in bodies and is taken before the append. RemoveBody
    // needs it to remove the entry without a search.
    L.listIndex = static_cast<int32_t>(bodies.size());
    bodies.emplace_back(&rb);
    // Colliders below that were static (or part of an outer body) now belong to this body.
    for (Collider2D* c : o.GetComponentsInChildren<Collider2D>(false)) {
        if (!c->link->fixture) continue;
        // FindBody decides ownership again, so colliders beneath a nested inner body stay with
        // that one. Colliders without a fixture are left alone and find this body when they are
        // built.
        if (c->link->attached.Get() != &rb && FindBody(*c) == &rb) RebuildCollider(*c);
    }
    // Needed even though rebuilding colliders updates the mass as well: a body with no colliders
    // would otherwise keep Box2D's default mass.
    UpdateMass(rb);
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody2D& rb) {
    detail::BodyLink& L = *rb.link;
    if (!L.body) return;
    // A copy, because RemoveCollider erases entries from L.colliders while this loop runs. The
    // same copy is used at the end to rebuild the colliders.
    std::vector<Ref<Collider2D>> cols = L.colliders;
    for (const Ref<Collider2D>& r : cols)
        if (Collider2D* c = r.Get()) RemoveCollider(*c);
    // The velocities have to be read before DestroyBody, which frees the Box2D body.
    rb.pendingVelocity = FromB2(L.body->GetLinearVelocity());
    rb.pendingAngularVelocity = L.body->GetAngularVelocity() * kRadToDeg;
    suppressEvents = true;
    world.DestroyBody(L.body);
    suppressEvents = false;
    // Must come before the rebuilding at the end. FindBody ignores a component without a Box2D
    // body, and that is how the colliders get past this one to an outer body or to none.
    L.body = nullptr;
    L.colliders.clear();
    if (L.listIndex >= 0 && L.listIndex < static_cast<int32_t>(bodies.size())) {
        // Removes by moving the last entry into the gap, so no other entry shifts. Removing index
        // 0 from [A, B, C] gives [C, B], and C's listIndex becomes 0. If the removed entry was the
        // last one, nothing moved and there is no index to correct.
        const int32_t i = L.listIndex;
        bodies[i] = bodies.back();
        bodies.pop_back();
        if (i < static_cast<int32_t>(bodies.size()))
            if (Rigidbody2D* moved = bodies[i].Get()) moved->link->listIndex = i;
    }
    L.listIndex = -1;
    // Colliders that stay live go static or join an outer body.
    for (const Ref<Collider2D>& r : cols)
        if (Collider2D* c = r.Get())
            if (WantsLive(*c) && !c->link->fixture) BuildCollider(*c);
}

// Carries a transform set by other code from the object to Box2D; WriteBack is the opposite
// direction. The body's velocity is left as it is.
void PhysicsWorld::Impl::TeleportBody(Rigidbody2D& rb) {
    detail::BodyLink& L = *rb.link;
    GameObject& o = rb.Object();
    L.body->SetTransform(ToB2(o.Position().XY()), o.Rotation() * kDegToRad);
    L.seenVersion = o.TransformVersion();
    // A static body does not take part in sleeping, so its neighbours are woken instead. Without
    // that, a box asleep on a platform would stay in the air after the platform moved away.
    if (rb.type != BodyType::Static)
        L.body->SetAwake(true);
    else
        for (b2Fixture* f = L.body->GetFixtureList(); f; f = f->GetNext()) WakeAround(f);
}

// Makes the body weigh rb.mass whatever its colliders' sizes are. ResetMassData first sums the
// fixtures at density 1, and the inertia is then scaled by the ratio of the masses. A centred 2 by
// 2 box sums to mass 4 and inertia 2.67; with rb.mass 2 the inertia becomes 1.33. The centre of
// mass found from the fixtures is kept.
void PhysicsWorld::Impl::UpdateMass(Rigidbody2D& rb) {
    b2Body* b = rb.link->body;
    if (!b) return;
    b->ResetMassData();
    if (rb.type != BodyType::Dynamic) return;
    b2MassData md;
    b->GetMassData(&md);
    if (b->GetFixtureList() && md.mass > 0) {
        md.I *= rb.mass / md.mass;
    } else {
        // With no fixtures there is nothing to scale, so the mass is placed at the body's origin.
        md.center.SetZero();
        md.I = rb.mass / 6.0f;  // a unit square's inertia
    }
    md.mass = rb.mass;
    b->SetMassData(&md);
}

void PhysicsWorld::Impl::ApplyBodySettings(Rigidbody2D& rb) {
    b2Body* b = rb.link->body;
    if (!b) return;
    // Box2D ends the body's contacts when its type changes; those leaves are real.
    b->SetType(ToB2(rb.type));
    // Has to follow SetType, which recomputes the mass from the fixture densities and so discards
    // the value from rb.mass.
    UpdateMass(rb);
    b->SetAwake(true);
}

// ---- colliders --------------------------------------------------------------------------------

void PhysicsWorld::Impl::BuildCollider(Collider2D& c) {
    detail::ShapeLink& L = *c.link;
    // A collider has at most one fixture, so building one that is already built does nothing.
    if (L.fixture) return;
    GameObject& o = c.Object();
    Rigidbody2D* rb = FindBody(c);
    b2Body* body = nullptr;
    // A collider under a body adds its fixture to that body. One without a body gets a static
    // Box2D body of its own, which ownBody records so that RemoveCollider knows to destroy it.
    if (rb) {
        body = rb->link->body;
    } else {
        b2BodyDef bd;
        bd.type = b2_staticBody;
        bd.position = ToB2(o.Position().XY());
        bd.angle = o.Rotation() * kDegToRad;
        body = world.CreateBody(&bd);
        L.ownBody = body;
        L.staticIndex = static_cast<int32_t>(statics.size());
        statics.emplace_back(&c);
    }
    Geometry g = ComputeGeometry(c, rb, L.warnedSize);
    // Both shapes can live on the stack because CreateFixture clones the one it is given.
    b2CircleShape circle;
    b2PolygonShape box;
    b2Shape* shape = g.circle ? static_cast<b2Shape*>(&circle) : static_cast<b2Shape*>(&box);
    WriteShape(g, shape);
    b2FixtureDef fd;
    fd.shape = shape;
    // A density of 1 makes each fixture's mass equal to its area, so larger colliders weigh more
    // in the centre of mass and the inertia. UpdateMass then scales the total to the body's mass.
    fd.density = 1.0f;
    fd.friction = 0.4f;
    fd.restitution = 0.0f;
    fd.isSensor = c.isTrigger;
    fd.filter = FilterFor(o.Layer());
    Ref<Collider2D> self(&c);
    fd.userData.pointer = detail::PackHandle(self.SlotIndex(), self.Generation());
    L.fixture = body->CreateFixture(&fd);
    // A new number for each built fixture. Recorded events carry it, so an event from an earlier
    // fixture of this collider can be recognised and dropped.
    L.buildId = nextBuildId++;
    L.seenVersion = o.TransformVersion();
    L.builtScale = g.scale;
    L.built = g;
    L.attached = rb;
    if (rb) {
        rb->link->colliders.push_back(self);
        // The new fixture changes the mass sum, so the total has to be brought back to rb.mass.
        UpdateMass(*rb);
        if (rb->type != BodyType::Static) body->SetAwake(true);
    }
    // Sleeping bodies that the new fixture overlaps have to wake, or their contacts with it would
    // not be evaluated.
    WakeAround(L.fixture);
}

void PhysicsWorld::Impl::RemoveCollider(Collider2D& c) {
    detail::ShapeLink& L = *c.link;
    if (!L.fixture) return;
    // Destroying a touching fixture makes Box2D call EndContact from inside the call. The flag
    // discards those calls, so removal records no leave event; a rebuilt trigger that still
    // overlaps something reports a new enter in the next step.
    suppressEvents = true;
    if (L.ownBody) {
        // This frees the fixture along with the body. The statics entry is then removed by the
        // same move of the last entry that RemoveBody uses.
        world.DestroyBody(L.ownBody);
        const int32_t i = L.staticIndex;
        if (i >= 0 && i < static_cast<int32_t>(statics.size())) {
            statics[i] = statics.back();
            statics.pop_back();
            if (i < static_cast<int32_t>(statics.size()))
                if (Collider2D* moved = statics[i].Get()) moved->link->staticIndex = i;
        }
    } else {
        Rigidbody2D* rb = L.attached.Get();
        // Taken from the fixture and not from rb, so the fixture can be destroyed even if the
        // reference to the Rigidbody2D no longer resolves.
        b2Body* body = L.fixture->GetBody();
        body->DestroyFixture(L.fixture);
        if (rb) {
            auto& v = rb->link->colliders;
            // Drops this collider and, in the same pass, references whose collider is gone.
            v.erase(std::remove_if(v.begin(), v.end(),
                                   [&](const Ref<Collider2D>& r) {
                                       Collider2D* x = r.Get();
                                       return x == &c || x == nullptr;
                                   }),
                    v.end());
            UpdateMass(*rb);
        }
    }
    suppressEvents = false;
    L.fixture = nullptr;
    L.ownBody = nullptr;
    L.staticIndex = -1;
    L.attached = nullptr;
    ++L.buildId;  // events recorded for the old shape are stale
}

// Used when a collider changes its body. It comes back with a new fixture and build id, or stays
// out if WantsLive says no.
void PhysicsWorld::Impl::RebuildCollider(Collider2D& c) {
    RemoveCollider(c);
    if (WantsLive(c)) BuildCollider(c);
}

// Changes the existing fixture's shape instead of replacing it. The contacts and the build id
// survive, so resizing a trigger does not make the things inside it leave and enter again.
void PhysicsWorld::Impl::ApplyShape(Collider2D& c) {
    detail::ShapeLink& L = *c.link;
    if (!L.fixture) return;
    Rigidbody2D* rb = L.attached.Get();
    Geometry g = ComputeGeometry(c, rb, L.warnedSize);
    // Stored before the early return, because a scale can change without changing the shape. A
    // circle with no offset going from scale (2, 1) to (2, 1.5) keeps its radius, and
    // ColliderMoved must not find the same difference again next time.
    L.builtScale = g.scale;
    if (Same(g, L.built)) return;
    L.built = g;
    b2Shape* shape = L.fixture->GetShape();
    WriteShape(g, shape);
    b2Body* body = L.fixture->GetBody();
    // Moving the body onto itself refreshes the broad-phase boxes of its fixtures.
    body->SetTransform(body->GetPosition(), body->GetAngle());
    if (rb) UpdateMass(*rb);
    if (body->GetType() != b2_staticBody)
        body->SetAwake(true);
    else
        WakeAround(L.fixture);
}

// Brings a collider up to date after its object's transform changed. There are three cases: a
// static collider moves its own body, a collider on the body's object can only change by scale,
// and a collider on a child object may have shifted within the body or changed to another one.
void PhysicsWorld::Impl::ColliderMoved(Collider2D& c) {
    detail::ShapeLink& L = *c.link;
    GameObject& o = c.Object();
    Rigidbody2D* rb = L.attached.Get();
    if (!rb) {
        if (FindBody(c)) {  // moved under a body
            RebuildCollider(c);
            return;
        }
        L.ownBody->SetTransform(ToB2(o.Position().XY()), o.Rotation() * kDegToRad);
        L.seenVersion = o.TransformVersion();
        Vec3 ls = o.LossyScale();
        // An exact comparison is enough, since builtScale holds the result of the same
        // calculation.
        if (std::fabs(ls.x) != L.builtScale.x || std::fabs(ls.y) != L.builtScale.y) ApplyShape(c);
        WakeAround(L.fixture);
        return;
    }
    L.seenVersion = o.TransformVersion();
    // The fixture is fixed in the frame of this very object, so moving or turning the object
    // leaves its geometry unchanged.
    if (&rb->Object() == &o) {
        Vec3 ls = o.LossyScale();
        if (std::fabs(ls.x) != L.builtScale.x || std::fabs(ls.y) != L.builtScale.y) ApplyShape(c);
        return;
    }
    // The object was moved to another parent, or a nearer body now exists. A fixture cannot change
    // its body, so it is built again.
    if (FindBody(c) != rb) {
        RebuildCollider(c);
        return;
    }
    // If the collider kept its place relative to the body, the comparison in ApplyShape ends the
    // work here.
    ApplyShape(c);
}

// Requires a built collider, since the fixture is used without a test. SetFilterData also makes
// Box2D filter the fixture's existing contacts again, so a layer change affects things already
// touching.
void PhysicsWorld::Impl::ApplyFilter(Collider2D& c) {
    b2Fixture* f = c.link->fixture;
    f->SetFilterData(FilterFor(c.Object().Layer()));
    b2Body* body = f->GetBody();
    if (body->GetType() != b2_staticBody)
        body->SetAwake(true);
    else
        WakeAround(f);
}

// Wakes sleeping bodies whose fixtures have boxes overlapping this fixture's box. Boxes are
// compared and not shapes, so a near neighbour may wake without touching, which costs little.
// Circles and boxes have a single child, hence index 0. Returning true keeps the query going.
void PhysicsWorld::Impl::WakeAround(b2Fixture* f) {
    struct Waker : b2QueryCallback {
        b2Fixture* self;
        bool ReportFixture(b2Fixture* other) override {
            b2Body* b = other->GetBody();
            if (other != self && b->GetType() != b2_staticBody && !b->IsAwake()) b->SetAwake(true);
            return true;
        }
    } waker;
    waker.self = f;
    world.QueryAABB(&waker, f->GetAABB(0));
}

// Box2D remembers the filter's decision for existing contacts, so a change in the collision matrix
// has to be announced fixture by fixture. The statics list and the fixtures of the bodies together
// cover the built colliders.
void PhysicsWorld::Impl::Refilter() {
    settingsRevision = PhysicsSettings::Revision();
    for (const Ref<Collider2D>& r : statics)
        if (Collider2D* c = r.Get()) c->link->fixture->Refilter();
    for (const Ref<Rigidbody2D>& r : bodies)
        if (Rigidbody2D* rb = r.Get())
            for (b2Fixture* f = rb->link->body->GetFixtureList(); f; f = f->GetNext())
                f->Refilter();
}

// ---- the step ---------------------------------------------------------------------------------

void PhysicsWorld::Impl::Sync() {
    if (settingsRevision != PhysicsSettings::Revision()) Refilter();
    // The loops go by index and read the size anew, because ColliderMoved can rebuild a collider
    // and so change the lists being walked. Iterators would not survive that.
    for (size_t i = 0; i < bodies.size(); ++i) {
        Rigidbody2D* rb = bodies[i].Get();
        if (!rb) continue;
        GameObject& o = rb->Object();
        // WriteBack and TeleportBody record the version they leave behind, so a difference here
        // means other code changed the transform since then.
        if (o.TransformVersion() != rb->link->seenVersion) TeleportBody(*rb);
        for (size_t k = 0; k < rb->link->colliders.size(); ++k) {
            Collider2D* c = rb->link->colliders[k].Get();
            if (!c || &c->Object() == &o) continue;
            if (c->Object().TransformVersion() != c->link->seenVersion) ColliderMoved(*c);
        }
    }
    for (size_t i = 0; i < statics.size(); ++i) {
        Collider2D* c = statics[i].Get();
        if (c && c->Object().TransformVersion() != c->link->seenVersion) ColliderMoved(*c);
    }
}

void PhysicsWorld::Impl::WriteBack() {
    writingBack = true;
    for (const Ref<Rigidbody2D>& r : bodies) {
        Rigidbody2D* rb = r.Get();
        if (!rb) continue;
        b2Body* b = rb->link->body;
        // Bodies that are static or asleep were not moved by the solver, so their objects keep
        // their transforms and versions.
        if (b->GetType() == b2_staticBody || !b->IsAwake()) continue;
        GameObject& o = rb->Object();
        const b2Vec2 p = b->GetPosition();
        // Box2D knows no depth, so the object's own z is put back. For an object without a parent
        // the local z is the world z.
        const float z = o.Parent() ? o.Position().z : o.LocalPosition().z;
        o.SetPositionAndRotation(Vec3(p.x, p.y, z), Mathf::WrapAngle(b->GetAngle() * kRadToDeg));
        // Marks the version made by this write as seen. Without it the next Sync would take the
        // solver's own result for a teleport.
        rb->link->seenVersion = o.TransformVersion();
    }
    writingBack = false;
}

// Box2D calls this while it is stepping and the world is locked, so bodies must not be created or
// destroyed here. The contact is only recorded, with copies of everything needed, and Dispatch
// delivers it after the step.
void PhysicsWorld::Impl::BeginContact(b2Contact* contact) {
    if (suppressEvents) return;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = detail::ResolveCollider(fa->GetUserData().pointer);
    Collider2D* cb = detail::ResolveCollider(fb->GetUserData().pointer);
    if (!ca || !cb) return;
    Event e;
    // One sensor is enough to make the pair a trigger event, which carries no points or normal.
    e.kind = fa->IsSensor() || fb->IsSensor() ? EventKind::TriggerEnter : EventKind::ContactEnter;
    e.a = {fa->GetUserData().pointer, ca->link->buildId};
    e.b = {fb->GetUserData().pointer, cb->link->buildId};
    if (e.kind == EventKind::ContactEnter) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        // Box2D's normal points from fixture A to fixture B; Dispatch turns it round for the side
        // that needs the other direction.
        e.normal = wm.normal;
        e.pointCount = std::min(contact->GetManifold()->pointCount, 2);
        for (int i = 0; i < e.pointCount; ++i) e.points[i] = wm.points[i];
        // The speeds are taken at the first contact point, so the spin of a body counts too. The
        // solver has not yet handled this contact, so they are the speeds of the impact and not
        // those after the bounce.
        const b2Vec2 at = e.pointCount > 0 ? e.points[0] : fa->GetBody()->GetPosition();
        e.velocityA = fa->GetBody()->GetLinearVelocityFromWorldPoint(at);
        e.velocityB = fb->GetBody()->GetLinearVelocityFromWorldPoint(at);
    }
    events.push_back(e);
}

void PhysicsWorld::Impl::EndContact(b2Contact* contact) {
    if (suppressEvents) return;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (!fa->IsSensor() && !fb->IsSensor()) return;  // solid contacts report their start only
    Collider2D* ca = detail::ResolveCollider(fa->GetUserData().pointer);
    Collider2D* cb = detail::ResolveCollider(fb->GetUserData().pointer);
    if (!ca || !cb) return;
    Event e;
    e.kind = EventKind::TriggerLeave;
    e.a = {fa->GetUserData().pointer, ca->link->buildId};
    e.b = {fb->GetUserData().pointer, cb->link->buildId};
    events.push_back(e);
}

// Tells whether a recorded side still means the same thing: the handle resolves, the collider has
// a fixture, it is the same build and its object is active. An event recorded with build 7 fails
// once the collider has been rebuilt as 12. The out pointer is written even when the answer is
// false and may then be null.
bool PhysicsWorld::Impl::SideLive(const Side& s, Collider2D*& out) {
    out = detail::ResolveCollider(s.handle);
    return out && out->link->fixture && out->link->buildId == s.buildId &&
           out->Object().ActiveInHierarchy();
}

void PhysicsWorld::Impl::Dispatch() {
    dispatching.clear();
    // The swap leaves events empty for anything recorded during the callbacks, such as the leaves
    // that a body type change causes. Those wait for the next Dispatch and do not disturb this
    // loop.
    dispatching.swap(events);
    for (const Event& e : dispatching) {
        // Each event is told twice, once from each collider's point of view, with self and other
        // exchanged.
        for (int side = 0; side < 2; ++side) {
            const Side& self = side == 0 ? e.a : e.b;
            const Side& other = side == 0 ? e.b : e.a;
            Collider2D* me = nullptr;
            Collider2D* them = nullptr;
            if (!SideLive(self, me) || !SideLive(other, them)) continue;
            // The collider's own object hears the event, and so does the object of its body when
            // that is a different one. A script on the body thus learns about contacts of
            // colliders on its children.
            GameObject* targets[2] = {&me->Object(), nullptr};
            if (Rigidbody2D* rb = me->AttachedRigidbody())
                if (&rb->Object() != targets[0]) targets[1] = &rb->Object();
            Contact2D contact;
            if (e.kind == EventKind::ContactEnter) {
                // With A to the left of B, the recorded normal is (1, 0). A receives (-1, 0) and B
                // receives (1, 0).
                const float sign = side == 0 ? -1.0f : 1.0f;  // towards this side
                contact.normal = FromB2(e.normal) * sign;
                contact.pointCount = e.pointCount;
                for (int i = 0; i < e.pointCount; ++i) contact.points[i] = FromB2(e.points[i]);
                const b2Vec2 vSelf = side == 0 ? e.velocityA : e.velocityB;
                const b2Vec2 vOther = side == 0 ? e.velocityB : e.velocityA;
                // The other side's velocity as seen from this side. A ball falling at (0, -5) onto
                // a resting floor receives (0, 5), and the floor receives (0, -5).
                contact.relativeVelocity = FromB2(vOther - vSelf);
            }
            for (GameObject* target : targets) {
                if (!target) continue;
                for (size_t i = 0; i < target->Components().size(); ++i) {
                    // The previous callback may have destroyed, disabled or rebuilt either
                    // collider, so both are checked before each component. The check also
                    // refreshes me and them.
                    if (!SideLive(self, me) || !SideLive(other, them)) break;
                    Component* comp = target->Components()[i].get();
                    if (comp->IsDestroyed()) continue;
                    switch (e.kind) {
                        case EventKind::TriggerEnter:
                            comp->OnTriggerEnter(*them);
                            break;
                        case EventKind::TriggerLeave:
                            comp->OnTriggerLeave(*them);
                            break;
                        case EventKind::ContactEnter:
                            // Filled in for each call and not once above, because a callback can
                            // change which body a collider belongs to.
                            contact.collider = me;
                            contact.rigidbody = me->AttachedRigidbody();
                            contact.otherCollider = them;
                            contact.otherRigidbody = them->AttachedRigidbody();
                            comp->OnContactEnter(contact);
                            break;
                    }
                }
            }
        }
    }
    dispatching.clear();
}

// ---- queries ----------------------------------------------------------------------------------

bool PhysicsWorld::Impl::ShapeOverlapsCircle(b2Fixture* f, b2Vec2 center, float radius) const {
    const b2Shape* s = f->GetShape();
    const b2Transform& xf = f->GetBody()->GetTransform();
    if (s->GetType() == b2Shape::e_circle) {
        const auto* cs = static_cast<const b2CircleShape*>(s);
        // Compares squares to avoid a root. Radii 1 and 0.5 with centres 1.5 apart give 2.25 <=
        // 2.25, so circles that just touch count as overlapping.
        const b2Vec2 d = b2Mul(xf, cs->m_p) - center;
        const float r = radius + cs->m_radius;
        return b2Dot(d, d) <= r * r;
    }
    // Exact distance to the polygon itself, without Box2D's collision skin.
    b2CircleShape point;
    point.m_radius = 0;
    // The centre is brought into the body's frame, where the polygon's vertices are stored, so
    // both transforms can be the identity.
    point.m_p = b2MulT(xf, center);
    b2DistanceInput in;
    in.proxyA.Set(&point, 0);
    in.proxyB.Set(s, 0);
    in.transformA.SetIdentity();
    in.transformB.SetIdentity();
    in.useRadii = false;
    b2SimplexCache cache;
    // Zero tells b2Distance that there is no earlier result to start from; the cache has to be set
    // up this way before its first use.
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    // The distance is zero when the centre lies inside the polygon, so a radius of 0 works as a
    // point test.
    return out.distance <= radius;
}

namespace {

// Box2D reports fixtures in the order of its tree, which changes as things move. Sorting by id
// gives the same order for the same set of colliders.
void SortByCreation(std::vector<Collider2D*>& v) {
    std::sort(v.begin(), v.end(), [](const Collider2D* a, const Collider2D* b) {
        return a->InstanceId() < b->InstanceId();
    });
}

}  // namespace

// ---- PhysicsWorld -----------------------------------------------------------------------------

namespace {
// The last world looked up, so components reach their world without a system lookup on every
// call. Cleared by the world's destructor, so it never outlives the world.
Engine* gCachedEngine = nullptr;
PhysicsWorld* gCachedWorld = nullptr;
}  // namespace

PhysicsWorld::PhysicsWorld(Engine& engine) : impl(std::make_unique<Impl>(engine)) {}

PhysicsWorld::~PhysicsWorld() {
    // The cache may already point at another engine's world, which must stay.
    if (gCachedWorld == this) {
        gCachedWorld = nullptr;
        gCachedEngine = nullptr;
    }
}

// The order matters. Sync hands outside transform changes to Box2D before it solves, WriteBack
// puts the results into the objects, and Dispatch comes last so that callbacks see the new
// positions and may create or destroy bodies, the world being unlocked again. The step uses 8
// velocity and 3 position iterations.
void PhysicsWorld::FixedStep(float dt) {
    impl->Sync();
    impl->world.Step(dt, 8, 3);
    impl->WriteBack();
    impl->Dispatch();
}

void PhysicsWorld::Shutdown() {
    // Contacts recorded but not yet delivered are dropped, so no callback follows from them.
    impl->events.clear();
}

Vec2 PhysicsWorld::Gravity() const {
    return FromB2(impl->world.GetGravity());
}

void PhysicsWorld::SetGravity(Vec2 g) {
    impl->world.SetGravity(ToB2(g));
}

// Hands transform changes to Box2D without a step. The queries below do not call Sync themselves,
// so this is the way to make them see objects that were just moved.
void PhysicsWorld::SyncTransforms() {
    impl->Sync();
}

// Counts Box2D bodies, including the static one made for each collider without a Rigidbody2D. Two
// bodies and three static colliders give 5.
size_t PhysicsWorld::BodyCount() const {
    return static_cast<size_t>(impl->world.GetBodyCount());
}

size_t PhysicsWorld::ColliderCount() const {
    // A built collider is listed either in statics or under its body, so the two sums do not
    // overlap.
    size_t n = impl->statics.size();
    for (const Ref<Rigidbody2D>& r : impl->bodies)
        if (Rigidbody2D* rb = r.Get()) n += rb->link->colliders.size();
    return n;
}

int PhysicsWorld::OverlapCircleAll(Vec2 center, float radius, LayerMask mask,
                                   std::vector<Collider2D*>& out) {
    out.clear();
    if (impl->settingsRevision != PhysicsSettings::Revision()) impl->Refilter();
    if (mask.Empty()) {
        // The flag limits the warning to one per world and is shared with OverlapPointAll.
        if (!impl->warnedEmptyMask)
            Log::Warning("OverlapCircleAll: the layer mask holds no layers; nothing is found");
        impl->warnedEmptyMask = true;
        return 0;
    }
    // The negated test also catches NaN, which would otherwise spoil the query box.
    if (!(radius >= 0)) {
        if (!impl->warnedRadius)
            Log::Warningf("OverlapCircleAll: radius {} is negative; 0 is used", radius);
        impl->warnedRadius = true;
        radius = 0;
    }
    struct Query : b2QueryCallback {
        const Impl* w;
        b2Vec2 c;
        float r;
        uint32_t mask;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            // The tree yields candidates by box, so the exact test decides. A circle's box has
            // corners that the circle does not reach.
            if (!InMask(f, mask) || !w->ShapeOverlapsCircle(f, c, r)) return true;
            if (Collider2D* col = detail::ResolveCollider(f->GetUserData().pointer))
                out->push_back(col);
            return true;
        }
    } q;
    q.w = impl.get();
    q.c = ToB2(center);
    q.r = radius;
    q.mask = mask.value;
    q.out = &out;
    b2AABB box;
    box.lowerBound = q.c - b2Vec2(radius, radius);
    box.upperBound = q.c + b2Vec2(radius, radius);
    impl->world.QueryAABB(&q, box);
    SortByCreation(out);
    return static_cast<int>(out.size());
}

std::vector<Collider2D*> PhysicsWorld::OverlapCircleAll(Vec2 center, float radius, LayerMask mask) {
    std::vector<Collider2D*> out;
    OverlapCircleAll(center, radius, mask, out);
    return out;
}

std::vector<Collider2D*> PhysicsWorld::OverlapPointAll(Vec2 point, LayerMask mask) {
    std::vector<Collider2D*> out;
    if (impl->settingsRevision != PhysicsSettings::Revision()) impl->Refilter();
    if (mask.Empty()) {
        if (!impl->warnedEmptyMask)
            Log::Warning("OverlapPoint: the layer mask holds no layers; nothing is found");
        impl->warnedEmptyMask = true;
        return out;
    }
    struct Query : b2QueryCallback {
        b2Vec2 p;
        uint32_t mask;
        std::vector<Collider2D*>* out;
        bool ReportFixture(b2Fixture* f) override {
            if (InMask(f, mask) && f->TestPoint(p))
                if (Collider2D* col = detail::ResolveCollider(f->GetUserData().pointer))
                    out->push_back(col);
            return true;
        }
    } q;
    q.p = ToB2(point);
    q.mask = mask.value;
    q.out = &out;
    b2AABB box;
    // The margin makes the search box slightly larger than a point. It adds candidates but no
    // results, since TestPoint decides with the exact point.
    box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
    box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
    impl->world.QueryAABB(&q, box);
    SortByCreation(out);
    return out;
}

// Where several colliders cover the point, the one with the lowest instance id is returned.
Collider2D* PhysicsWorld::OverlapPoint(Vec2 point, LayerMask mask) {
    auto all = OverlapPointAll(point, mask);
    return all.empty() ? nullptr : all.front();
}

std::vector<CastHit2D> PhysicsWorld::CircleCastAll(Vec2 origin, float radius, Vec2 direction,
                                                   float distance, LayerMask mask) {
    std::vector<CastHit2D> hits;
    const Vec2 dir = direction.Normalized();
    // With no direction or no positive distance there is no sweep, so the cast becomes an overlap
    // test at the origin and its hits have distance 0.
    if (dir.SqrLength() == 0 || !(distance > 0)) {
        for (Collider2D* c : OverlapCircleAll(origin, radius, mask)) hits.push_back({c, 0, origin});
        return hits;
    }
    if (mask.Empty()) {
        OverlapCircleAll(origin, radius, mask);  // logs
        return hits;
    }
    if (impl->settingsRevision != PhysicsSettings::Revision()) impl->Refilter();
    // A negative or NaN radius becomes 0, which casts a point.
    radius = radius > 0 ? radius : 0;
    const Vec2 end = origin + dir * distance;
    struct Query : b2QueryCallback {
        uint32_t mask;
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            if (InMask(f, mask)) found.push_back(f);
            return true;
        }
    } q;
    q.mask = mask.value;
    b2AABB box;
    // The box covers the whole path of the circle. From (0, 0) to (10, 0) with radius 1 it reaches
    // from (-1, -1) to (11, 1).
    box.lowerBound = b2Vec2(std::min(origin.x, end.x) - radius, std::min(origin.y, end.y) - radius);
    box.upperBound = b2Vec2(std::max(origin.x, end.x) + radius, std::max(origin.y, end.y) + radius);
    impl->world.QueryAABB(&q, box);
    b2CircleShape probe;
    probe.m_radius = radius;
    probe.m_p.SetZero();
    for (b2Fixture* f : q.found) {
        Collider2D* col = detail::ResolveCollider(f->GetUserData().pointer);
        if (!col) continue;
        // Colliders already touched at the start are reported at distance 0. This has to be tested
        // separately, because b2ShapeCast does not report shapes that overlap from the beginning.
        if (impl->ShapeOverlapsCircle(f, ToB2(origin), radius)) {
            hits.push_back({col, 0, origin});
            continue;
        }
        b2ShapeCastInput in;
        // The fixture stands still as shape A, and the probe circle travels from the origin along
        // translationB.
        in.proxyA.Set(f->GetShape(), 0);
        in.transformA = f->GetBody()->GetTransform();
        in.proxyB.Set(&probe, 0);
        in.transformB.Set(ToB2(origin), 0);
        in.translationB = ToB2(dir * distance);
        b2ShapeCastOutput out;
        if (b2ShapeCast(&out, &in) && out.lambda <= 1.0f) {
            // lambda is the fraction of the path covered before the hit: 0.25 of a distance of 10
            // gives 2.5. The stored point is the circle's centre at that moment, not the point of
            // contact.
            const float d = out.lambda * distance;
            hits.push_back({col, d, origin + dir * d});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const CastHit2D& a, const CastHit2D& b) {
        // Nearest first. Equal distances are common, as all colliders overlapped at the start have
        // 0, so the id settles their order.
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->InstanceId() < b.collider->InstanceId();
    });
    return hits;
}

// The cache holds a single pair, so a call for another engine replaces it. Both pointers are
// tested because the destructor clears them together.
PhysicsWorld& Physics(Engine& engine) {
    if (gCachedEngine == &engine && gCachedWorld) return *gCachedWorld;
    PhysicsWorld* w = &engine.RequireSystem<PhysicsWorld>();
    gCachedEngine = &engine;
    gCachedWorld = w;
    return *w;
}

PhysicsWorld& Physics() {
    return Physics(Engine::Current());
}

}  // namespace engine::physics
