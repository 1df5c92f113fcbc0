/*
 * Drives the physics system through an engine's frames and checks which callbacks reach which
 * object, what contacts and queries return, and how bodies and objects move each other. Fixture
 * tests place boxes, attach bodies and logs, run a number of 0.02 s frames and then compare the
 * shared event list, or positions, with values worked out from speed and distance. The layer table
 * is static state shared by the tests, so the fixture loads it again before each one. The
 * determinism test stands apart from the fixture and builds a new engine for each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

namespace {

const std::string kSettings = std::string(VELORAN_CONTENT_DIR) + "/ProjectSettings/physics.json";

/// Writes every physics callback it receives as "<object>:<event>:<other object>".
class EventLog : public Component {
  public:
    // Keeps a reference to the caller's list, so several logs can write into one list and its
    // order is the order of delivery across objects.
    explicit EventLog(std::vector<std::string>& out) : lines(out) {}
    void OnTriggerEnter(Collider2D& other) override { Add("enter", other); }
    void OnTriggerLeave(Collider2D& other) override { Add("leave", other); }
    void OnContactEnter(const Contact2D& c) override {
        Add("contact", *c.otherCollider);
        lastContact = c;
        lastContact.collider = nullptr;  // pointers are only valid inside the call
        lastContact.otherCollider = nullptr;
        lastContact.rigidbody = lastContact.otherRigidbody = nullptr;
    }
    // Each contact overwrites the one before. The pointers are null by the time a test reads this,
    // so only plain data such as the normal, the points and the velocity can be checked
    // afterwards.
    Contact2D lastContact;

  private:
    void Add(const char* what, Collider2D& other) {
        lines.push_back(Object().Name() + ":" + what + ":" + other.Object().Name());
    }
    std::vector<std::string>& lines;
};

class PhysicsTest : public ::testing::Test {
  protected:
    // The table has to be reloaded here because the settings test leaves a three-layer table
    // behind, in which the car layers are not defined. A failed assert in SetUp also keeps the
    // test body from running.
    void SetUp() override { ASSERT_TRUE(PhysicsSettings::Load(kSettings)); }

    // Times in the tests follow from the 0.02 s frame: Steps(50) is one second, so a body at speed
    // 6 covers 6 units.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(0.02f);
    }
    // Without a following Body() call the collider has no rigidbody and behaves as a static shape,
    // which is how the tests make walls and areas. The size is the full extent: a box of size 1 at
    // x = 0 reaches from -0.5 to 0.5.
    GameObject* Box(const std::string& name, Vec2 pos, Vec2 size, bool trigger = false) {
        GameObject* o = engine.CreateObject(name);
        o->SetPosition(pos);
        o->AddComponent<BoxCollider2D>(size)->SetIsTrigger(trigger);
        return o;
    }
    Rigidbody2D* Body(GameObject* o, BodyType type = BodyType::Dynamic) {
        return o->AddComponent<Rigidbody2D>(type);
    }
    // Can be called at any point of a test; callbacks delivered before the call are not recorded.
    EventLog* Log(GameObject* o) { return o->AddComponent<EventLog>(events); }
    /// The events in sorted order, for steps whose pairs Box2D may report in either order.
    std::string SortedJoined() const {
        // Sorts a copy, so the recorded delivery order in events stays intact for Joined().
        std::vector<std::string> v = events;
        std::sort(v.begin(), v.end());
        std::string s;
        for (const auto& l : v) s += (s.empty() ? "" : " ") + l;
        return s;
    }
    // Keeps delivery order, so comparing against it also checks who hears first. Use it where the
    // order is fixed, and SortedJoined() where it is not.
    std::string Joined() const {
        std::string s;
        for (const auto& l : events) s += (s.empty() ? "" : " ") + l;
        return s;
    }

    std::vector<std::string> events;  // outlives the engine
    Engine engine;
    // Must stay below engine: members are initialised in declaration order, and this initialiser
    // already calls into it.
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(engine);
};

// ---- which pairs report what ------------------------------------------------------------------

struct PairCase {
    const char* name;
    // Read only when otherHasBody is true; in rows without a body the value has no effect.
    BodyType otherType;
    bool otherHasBody;
    bool otherTrigger;
    const char* moverLayer;
    const char* otherLayer;
    const char* expected;  // the mover's events, in order
};

class PairEvents : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// The shapes start 2 units apart (from -2.5 to -0.5), so at speed 6 they meet after about 0.33 s.
// A mover that is not stopped is clear of the other shape at x = 1, after about 0.67 s, and ends
// near x = 9, so both enter and leave fall well inside the run.
TEST_P(PairEvents, MoverCrossingTheOtherShapeReportsTheExpectedEvents) {
    const PairCase& p = GetParam();
    GameObject* mover = Box("mover", {-3, 0}, {1, 1});
    ASSERT_TRUE(SetLayerByName(*mover, p.moverLayer));
    Rigidbody2D* rb = Body(mover);
    rb->SetVelocity({6, 0});
    // Only the mover gets a log, so the expected strings hold one side of each pair.
    Log(mover);
    GameObject* other = Box("other", {0, 0}, {1, 1}, p.otherTrigger);
    ASSERT_TRUE(SetLayerByName(*other, p.otherLayer));
    if (p.otherHasBody) Body(other, p.otherType);
    Steps(100);  // 2 s: 12 units, well past the other shape when nothing stops the mover
    EXPECT_EQ(Joined(), p.expected);
}

// The rows vary three things: the kind of the other body, trigger or solid, and the two layers. A
// solid hit yields a contact and no enter or leave, while a trigger yields the enter and leave
// pair.
const PairCase kPairs[] = {
    {"DynamicThroughStaticTrigger", BodyType::Static, false, true, "Default", "Default",
     "mover:enter:other mover:leave:other"},
    {"DynamicThroughStaticBodyTrigger", BodyType::Static, true, true, "Default", "Default",
     "mover:enter:other mover:leave:other"},
    {"DynamicThroughKinematicTrigger", BodyType::Kinematic, true, true, "Default", "Default",
     "mover:enter:other mover:leave:other"},
    {"DynamicIntoDynamic", BodyType::Dynamic, true, false, "CarCollisionLayer1",
     "CarCollisionLayer1", "mover:contact:other"},
    {"DynamicIntoStaticWall", BodyType::Static, false, false, "Default", "Default",
     "mover:contact:other"},
    {"CarLayersDoNotTouch", BodyType::Dynamic, true, false, "CarCollisionLayer1",
     "CarCollisionLayer2", ""},
    {"CarLayersIgnoreEachOthersTriggers", BodyType::Static, false, true, "CarCollisionLayer2",
     "CarCollisionLayer1", ""},
    {"CarThroughTrafficLightTrigger", BodyType::Static, false, true, "CarCollisionLayer1",
     "TrafficLight", "mover:enter:other mover:leave:other"},
};

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Physics, PairEvents, ::testing::ValuesIn(kPairs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsTest, KinematicBodyGetsNoEventsFromStaticTriggers) {
    // Box2D only pairs shapes when one body is dynamic; a moving kinematic body is silent.
    GameObject* mover = Box("mover", {-3, 0}, {1, 1});
    Body(mover, BodyType::Kinematic)->SetVelocity({6, 0});
    Log(mover);
    // The area logs as well, so the check covers silence on both sides of the pair.
    Log(Box("area", {0, 0}, {1, 1}, true));
    Steps(100);
    EXPECT_EQ(Joined(), "");
    // Travelling 12 units from -3 ends near 9. Passing 5 shows that the body really crossed the
    // area, so the silence is not due to a mover that stood still.
    EXPECT_GT(mover->Position().x, 5.0f);
}

// ---- contact data -----------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactNormalPointsFromTheOtherBodyTowardsThisOne) {
    // The mover's right edge starts at -1.5 and the wall's face is at -0.5. That gap of 1 unit
    // takes 0.2 s at speed 5, or about 10 of the 30 steps.
    GameObject* mover = Box("mover", {-2, 0}, {1, 1});
    Body(mover)->SetVelocity({5, 0});
    EventLog* moverLog = Log(mover);
    GameObject* wall = Box("wall", {0, 0}, {1, 1});
    EventLog* wallLog = Log(wall);
    Steps(30);
    // An assert, because the checks below read lastContact, which means something only after a
    // contact has been logged on both sides.
    ASSERT_EQ(Joined(), "mover:contact:wall wall:contact:mover");
    // Each side receives the contact from its own point of view: the normal and the relative
    // velocity change sign between the two logs, while the pair is the same.
    const Contact2D& m = moverLog->lastContact;
    EXPECT_NEAR(m.normal.x, -1, 1e-4);
    EXPECT_NEAR(m.normal.y, 0, 1e-4);
    EXPECT_NEAR(wallLog->lastContact.normal.x, 1, 1e-4);
    // Two flat faces of equal height meet along their whole length, which gives one point at each
    // end, at y = -0.5 and y = 0.5. Their order is left open, hence the fabs below.
    ASSERT_EQ(m.pointCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(m.points[i].x, -0.5f, 0.05f);  // on the wall's face
        EXPECT_NEAR(std::fabs(m.points[i].y), 0.5f, 0.05f);
    }
    // The value is the other body's velocity minus this one's: 0 - 5 = -5 for the mover, and 5 - 0
    // = 5 for the wall.
    EXPECT_NEAR(m.relativeVelocity.x, -5, 0.1);  // the wall approaches the mover at 5
    EXPECT_NEAR(wallLog->lastContact.relativeVelocity.x, 5, 0.1);
}

TEST_F(PhysicsTest, ImpulseAlongTheContactNormalSeparatesTheBodies) {
    struct Pusher : Component {
        void OnContactEnter(const Contact2D& c) override {
            // Clears what is left of the approach speed first, so the speed after the push comes
            // from the impulse alone.
            c.rigidbody->SetVelocity({0, 0});
            // The normal points away from the wall, here (-1, 0), so the impulse is (-2, 0). It is
            // applied at the centre of the box and therefore adds no spin.
            c.rigidbody->AddImpulseAtPosition(c.normal * 2.0f, c.rigidbody->Position());
        }
    };
    GameObject* mover = Box("mover", {-2, 0}, {1, 1});
    Rigidbody2D* rb = Body(mover);
    rb->SetVelocity({5, 0});
    mover->AddComponent<Pusher>();
    Box("wall", {0, 0}, {1, 1});
    Steps(30);
    EXPECT_LT(rb->Velocity().x, -1.0f);
    // At the touch the mover's centre is at -0.5 - 0.5 = -1, so anything further left means that
    // it has moved away from the wall.
    EXPECT_LT(mover->Position().x, -1.0f);
}

TEST_F(PhysicsTest, ImpulsePositionIsUsedExactlyAsGiven) {
    GameObject* o = Box("car", {10, 0}, {1, 1});
    Rigidbody2D* rb = Body(o);
    Steps(1);
    // (1, 0) taken as a world point lies left of the body at (10, 0): an upward push there
    // turns it clockwise. Taken as a local point it would turn it counter-clockwise.
    rb->AddImpulseAtPosition({0, 1}, {1, 0});
    // The arm from the body to the point is (1 - 10, 0) = (-9, 0); its cross product with (0, 1)
    // is -9, a clockwise turn. Read as a local point the arm would be (1, 0) and the result +1.
    EXPECT_LT(rb->AngularVelocity(), 0.0f);
    EXPECT_GT(rb->Velocity().y, 0.0f);
}

// ---- delivery rules ---------------------------------------------------------------------------

TEST_F(PhysicsTest, EventsReachDisabledComponentsAndTheBodysObject) {
    GameObject* car = engine.CreateObject("car");
    car->SetPosition(Vec2{-3, 0});
    // The body sits on the parent and the collider on the child, so the object that owns the body
    // and the one that owns the shape are different listeners.
    Body(car)->SetVelocity({6, 0});
    GameObject* shape = engine.CreateObject("shape", car);
    shape->AddComponent<BoxCollider2D>(Vec2{1, 1});
    Log(car)->SetEnabled(false);
    Log(shape)->SetEnabled(false);
    Log(Box("area", {0, 0}, {1, 1}, true));
    Steps(100);
    // Three listeners, the car, the shape and the area, hear one enter and one leave each.
    ASSERT_EQ(events.size(), 6u) << Joined();
    // The list is split before sorting: the order among listeners within a step is left open, but
    // all three enters must still come before the first leave.
    std::vector<std::string> enters(events.begin(), events.begin() + 3);
    std::vector<std::string> leaves(events.begin() + 3, events.end());
    std::sort(enters.begin(), enters.end());
    std::sort(leaves.begin(), leaves.end());
    // The area is told of the collider's object, "shape", and not of the car that carries the
    // body, while both car and shape hear about the area.
    EXPECT_EQ(enters,
              (std::vector<std::string>{"area:enter:shape", "car:enter:area", "shape:enter:area"}));
    EXPECT_EQ(leaves,
              (std::vector<std::string>{"area:leave:shape", "car:leave:area", "shape:leave:area"}));
}

struct ForgetCase {
    const char* name;
    // Takes the car out of the overlap without moving it, by disabling, deactivating or destroying
    // something.
    std::function<void(GameObject* car)> leave;
    std::function<void(GameObject* car)> back;  // null: the car is gone for good
    // Compared only when back is null; rows that bring the car back leave it at zero.
    size_t bodiesLeft = 0;                      // Box2D bodies after a destroy
};

class ForgetOverlaps : public PhysicsTest, public ::testing::WithParamInterface<ForgetCase> {};

TEST_P(ForgetOverlaps, NoLeaveWhenTheColliderGoesAndEnterAgainWhenItIsBack) {
    // The car rests at the centre of the 3 x 3 area for the whole test, so any event after the
    // first enter comes from leave or back and not from movement.
    GameObject* car = Box("car", {0, 0}, {1, 1});
    Body(car);
    Log(car);
    Log(Box("area", {0, 0}, {3, 3}, true));
    Steps(2);
    // Car and area both log the same overlap, so the sorted form is compared.
    ASSERT_EQ(SortedJoined(), "area:enter:car car:enter:area");
    events.clear();
    GetParam().leave(car);
    Steps(3);
    EXPECT_EQ(Joined(), "");
    // An empty std::function converts to false, which marks the rows where nothing can be brought
    // back.
    if (!GetParam().back) {
        EXPECT_EQ(Physics(engine).BodyCount(), GetParam().bodiesLeft);
        return;
    }
    GetParam().back(car);
    Steps(2);
    EXPECT_EQ(SortedJoined(), "area:enter:car car:enter:area");
}

// The lambdas capture nothing and reach the engine through Engine::Current(). Destroying the
// object leaves 1 body, the area's; destroying only the collider leaves 2, because the car keeps
// its rigidbody.
const ForgetCase kForget[] = {
    {"DisableCollider", [](GameObject* c) { c->GetComponent<Collider2D>()->SetEnabled(false); },
     [](GameObject* c) { c->GetComponent<Collider2D>()->SetEnabled(true); }},
    {"DeactivateObject", [](GameObject* c) { c->SetActive(false); },
     [](GameObject* c) { c->SetActive(true); }},
    {"DestroyObject", [](GameObject* c) { Engine::Current().Destroy(c); }, nullptr, 1},
    {"DestroyCollider",
     [](GameObject* c) { Engine::Current().Destroy(c->GetComponent<Collider2D>()); }, nullptr, 2},
};

INSTANTIATE_TEST_SUITE_P(Physics, ForgetOverlaps, ::testing::ValuesIn(kForget),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsTest, EventsOfObjectsDeactivatedDuringDeliveryAreDropped) {
    // The area switches every car off on its first enter; the second car, entering in the
    // same step, must hear nothing, and the area only one enter.
    struct Gate : Component {
        // Filled after the component has been added, but before the first step can deliver an
        // enter.
        std::vector<GameObject*> cars;
        void OnTriggerEnter(Collider2D&) override {
            for (GameObject* c : cars) c->SetActive(false);
        }
    };
    GameObject* area = Box("area", {0, 0}, {3, 3}, true);
    Log(area);
    Gate* gate = area->AddComponent<Gate>();
    // The cars span y from -0.75 to -0.25 and from 0.25 to 0.75, so they lie inside the area
    // without touching each other, and both enter in the same step.
    for (float y : {-0.5f, 0.5f}) {
        GameObject* car = Box(y < 0 ? "carA" : "carB", {0, y}, {0.5f, 0.5f});
        Body(car);
        Log(car);
        gate->cars.push_back(car);
    }
    Steps(2);
    ASSERT_EQ(events.size(), 1u) << Joined();
    // rfind with position 0 tests for a prefix. It accepts carA as well as carB, since either may
    // be delivered first.
    EXPECT_EQ(events[0].rfind("area:enter:car", 0), 0u);
}

TEST_F(PhysicsTest, LayerChangeRefiltersAtOnce) {
    GameObject* car = Box("car", {0, 0}, {1, 1});
    ASSERT_TRUE(SetLayerByName(*car, "CarCollisionLayer1"));
    Body(car);
    PhysicsWorld& w = Physics(engine);
    // No step runs between the layer changes and the two queries, so the new layer has to be in
    // force straight away.
    const LayerMask car1 = LayerMaskFromNames({"CarCollisionLayer1"});
    EXPECT_EQ(w.OverlapCircleAll({0, 0}, 0.5f, car1).size(), 1u);
    ASSERT_TRUE(SetLayerByName(*car, "CarCollisionLayer2"));
    EXPECT_TRUE(w.OverlapCircleAll({0, 0}, 0.5f, car1).empty());

    // Two cars on one layer meet; the mover switching layer before the touch passes through.
    GameObject* other = Box("other", {3, 0}, {1, 1});
    ASSERT_TRUE(SetLayerByName(*other, "CarCollisionLayer1"));
    Body(other);
    Log(car);
    car->GetComponent<Rigidbody2D>()->SetVelocity({6, 0});
    // One second at speed 6 takes the car from 0 to 6. Touching would begin at x = 2, so a final x
    // above 4 shows that it passed through.
    Steps(50);
    EXPECT_EQ(Joined(), "");
    EXPECT_GT(car->Position().x, 4.0f);
}

TEST_F(PhysicsTest, SwitchingToTriggerForgetsTheTouchAndReportsTheNewKind) {
    GameObject* a = Box("a", {0, 0}, {1, 1});
    Body(a);
    Log(a);
    // The boxes reach to 0.5 and from 0.4, an overlap of 0.1, so they touch from the first step
    // without any movement.
    GameObject* b = Box("b", {0.9f, 0}, {1, 1});
    Steps(2);
    ASSERT_EQ(Joined(), "a:contact:b");
    events.clear();
    // Changing the kind must not report the end of the old touch; the only thing heard afterwards
    // is a trigger enter for the same pair.
    b->GetComponent<Collider2D>()->SetIsTrigger(true);
    Steps(2);
    EXPECT_EQ(Joined(), "a:enter:b");
}

// ---- the car's set-up ---------------------------------------------------------------------------

TEST_F(PhysicsTest, CarBodyGetsTriggerEventsFromAStaticLaneEndArea) {
    struct Car : Component {
        std::vector<std::string> seen;
        void OnTriggerEnter(Collider2D& other) override {
            if (other.Object().CompareTag("RoadEnd")) seen.push_back("enter RoadEnd");
        }
        void OnTriggerLeave(Collider2D& other) override {
            if (other.Object().CompareTag("RoadEnd")) seen.push_back("leave RoadEnd");
        }
    };
    struct Area : Component {
        int vehicles = 0;
        void OnTriggerEnter(Collider2D& other) override {
            // Counts a vehicle only if its collider is attached to a rigidbody, so this also
            // checks that the link is already in place when the callback runs.
            if (other.Object().CompareTag("Vehicle") && other.AttachedRigidbody()) ++vehicles;
        }
    };
    GameObject* car = engine.CreateObject("car");
    car->SetPosition(Vec2{-3, 0});
    car->SetTag("Vehicle");
    ASSERT_TRUE(SetLayerByName(*car, "CarCollisionLayer1"));
    // The body is added before the collider here, the reverse of Box() followed by Body(). Both
    // orders have to end with the shape on the body.
    Rigidbody2D* rb = car->AddComponent<Rigidbody2D>();
    rb->SetMass(1.5f);
    rb->SetLinearDrag(0);
    car->AddComponent<BoxCollider2D>(Vec2{0.9f, 0.45f});
    Car* logic = car->AddComponent<Car>();
    logic->SetEnabled(false);  // a car that switched itself off still hears the area

    GameObject* end = Box("end", {0, 0}, {3, 3}, true);
    end->SetTag("RoadEnd");
    Area* area = end->AddComponent<Area>();

    // The velocity is set anew before each step, as a controller would do. 100 steps of 0.02 s at
    // speed 3 cover 6 units, from -3 to 3; the car is clear of the area at 1.5 + 0.45 = 1.95,
    // before the run ends.
    for (int i = 0; i < 100; ++i) {
        rb->SetVelocity({3, 0});
        Steps(1);
    }
    EXPECT_EQ(logic->seen, (std::vector<std::string>{"enter RoadEnd", "leave RoadEnd"}));
    EXPECT_EQ(area->vehicles, 1);
    EXPECT_NEAR(car->Position().x, 3.0f, 0.05f);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, OverlapCircleHonoursMasksTriggersAndExactShapes) {
    PhysicsWorld& w = Physics(engine);
    GameObject* solid = Box("solid", {0, 0}, {1, 1});
    SetLayerByName(*solid, "CarCollisionLayer1");
    GameObject* trigger = Box("trigger", {0.5f, 0}, {1, 1}, true);
    SetLayerByName(*trigger, "CarCollisionLayer1");
    GameObject* light = engine.CreateObject("light");
    light->AddComponent<CircleCollider2D>(0.25f, Vec2{0, 0.5f});
    SetLayerByName(*light, "TrafficLight");
    // No layer is set, so the road stays on layer 0 and shows up only when LayerMask::Of(0) is
    // part of the mask.
    Box("road", {0, 0}, {4, 4});

    // Joins the names in the order the query returns them, each followed by a space, so the checks
    // fix the order of the results as well as their content.
    auto names = [&](Vec2 c, float r, LayerMask m) {
        std::string s;
        for (Collider2D* col : w.OverlapCircleAll(c, r, m)) s += col->Object().Name() + " ";
        return s;
    };
    const LayerMask car1 = LayerMaskFromNames({"CarCollisionLayer1"});
    const LayerMask lights = LayerMaskFromNames({"TrafficLight"});
    EXPECT_EQ(names({0, 0}, 0.5f, car1), "solid trigger ");
    EXPECT_EQ(names({0, 0}, 0.5f, lights), "light ");
    EXPECT_EQ(names({0, 0}, 0.5f, car1 | lights | LayerMask::Of(0)), "solid trigger light road ");
    // Corner near-miss: the circle's box overlaps the solid's corner at (-0.5, -0.5), the circle
    // does not (its centre is 0.707 from the corner).
    EXPECT_EQ(names({-1.0f, -1.0f}, 0.69f, LayerMask::Of(8)), "");
    // The corner distance is sqrt(0.5² + 0.5²) = 0.707, so radius 0.69 misses and 0.72 hits. The
    // trigger's nearest corner, (0, -0.5), is 1.118 away and stays out of both.
    EXPECT_EQ(names({-1.0f, -1.0f}, 0.72f, LayerMask::Of(8)), "solid ");
    // A static collider moved by code is found where it is now, before any step.
    solid->SetPosition(Vec2{10, 10});
    EXPECT_EQ(names({10, 10}, 0.1f, car1), "solid ");
    EXPECT_EQ(names({0, 0}, 0.2f, car1), "trigger ");
    // A disabled collider is not found.
    trigger->GetComponent<Collider2D>()->SetEnabled(false);
    EXPECT_EQ(names({0, 0}, 0.2f, car1), "");
    // Point query for tapping lights.
    ASSERT_NE(w.OverlapPoint({0.1f, 0.6f}, lights), nullptr);
    // The tapped point is 0.141 from the light's centre at (0, 0.5), inside the radius of 0.25.
    // The next point, (0.3, 0.6), is 0.316 away and misses.
    EXPECT_EQ(w.OverlapPoint({0.1f, 0.6f}, lights)->Object().Name(), "light");
    EXPECT_EQ(w.OverlapPoint({0.3f, 0.6f}, lights), nullptr);
}

TEST_F(PhysicsTest, CircleCastFindsShapesAlongTheWayByDistance) {
    PhysicsWorld& w = Physics(engine);
    Box("near", {3, 0}, {1, 1});
    Box("far", {6, 0}, {1, 1});
    Box("aside", {3, 3}, {1, 1});
    // The circle sweeps the band from y = -0.5 to 0.5, so "aside", whose lower edge is at 2.5, is
    // never reached.
    auto hits = w.CircleCastAll({0, 0}, 0.5f, {1, 0}, 10, LayerMask::All());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->Object().Name(), "near");
    // Distance is how far the centre travels until the touch: the face at 2.5 less the radius 0.5
    // gives 2.0.
    EXPECT_NEAR(hits[0].distance, 2.0f, 0.02f);
    EXPECT_EQ(hits[1].collider->Object().Name(), "far");
    // A zero direction is the area query.
    auto still = w.CircleCastAll({3, 0.9f}, 0.5f, {0, 0}, 1, LayerMask::All());
    // The circle's centre is 0.4 above the top of "near", less than its radius, and 1.6 below
    // "aside", so only one shape is found.
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].distance, 0.0f);
}

// ---- transforms, sleep, lifetime --------------------------------------------------------------

TEST_F(PhysicsTest, BodiesFollowCodeAndObjectsFollowBodies) {
    GameObject* car = Box("car", {0, 0}, {1, 1});
    Rigidbody2D* rb = Body(car);
    rb->SetVelocity({1, 0});
    Steps(50);
    EXPECT_NEAR(car->Position().x, 1.0f, 1e-3);
    car->SetPosition(Vec2{-5, 2});  // teleport
    car->SetRotation(90);
    Steps(1);
    // The teleport keeps the velocity: the step starts from the new place and adds 1 * 0.02 along
    // world x, even though the car has been turned by 90 degrees.
    EXPECT_NEAR(car->Position().x, -5.0f + 0.02f, 1e-3);
    EXPECT_NEAR(car->Position().y, 2.0f, 1e-3);
    EXPECT_NEAR(car->Rotation(), 90.0f, 1e-3);

    // A static collider under a moved parent follows it at the next step.
    GameObject* holder = engine.CreateObject("holder");
    GameObject* sign = engine.CreateObject("sign", holder);
    sign->SetLocalPosition(Vec3(1, 0, 0));
    sign->AddComponent<CircleCollider2D>(0.2f);
    // Only the parent is moved, so the sign's collider has to pick up its new world position, 20 +
    // 1 = 21, through the hierarchy.
    holder->SetPosition(Vec2{20, 0});
    Steps(1);
    auto found = Physics(engine).OverlapCircleAll({21, 0}, 0.1f, LayerMask::All());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(&found[0]->Object(), sign);
}

TEST_F(PhysicsTest, SleepStopsABodyUntilAVelocityWakesIt) {
    GameObject* car = Box("car", {0, 0}, {1, 1});
    Rigidbody2D* rb = Body(car);
    rb->SetVelocity({2, 0});
    Steps(1);
    rb->Sleep();
    EXPECT_FALSE(rb->IsAwake());
    const float x = car->Position().x;
    Steps(10);
    // Compared exactly, because a sleeping body must not move at all. After waking, ten steps at
    // speed 2 cover about 0.4, and the last check allows some slack.
    EXPECT_EQ(car->Position().x, x);
    rb->SetVelocity({2, 0});
    EXPECT_TRUE(rb->IsAwake());
    Steps(10);
    EXPECT_GT(car->Position().x, x + 0.3f);
}

TEST_F(PhysicsTest, SleepingCarStillMeetsAStaticShapeMovedOntoIt) {
    GameObject* car = Box("car", {0, 0}, {1, 1});
    Body(car)->Sleep();
    Log(car);
    GameObject* train = Box("train", {5, 0}, {2, 1});
    // Runs one step with the train still far off, its left edge at 4, so the later contact can
    // only come from the move. At 0.9 that edge is at -0.1, well inside the car.
    Steps(1);
    train->SetPosition(Vec2{0.9f, 0});
    Steps(2);
    EXPECT_EQ(Joined(), "car:contact:train");
}

TEST_F(PhysicsTest, NoBox2DBodyOutlivesItsComponents) {
    PhysicsWorld& w = Physics(engine);
    GameObject* car = Box("car", {0, 0}, {1, 1});
    Rigidbody2D* rb = Body(car);
    GameObject* part = Box("part", {0, 1}, {1, 1});
    // The part's collider already exists as a static shape of its own; taking a parent with a
    // rigidbody has to move it onto that body.
    part->SetParent(car);
    EXPECT_EQ(w.BodyCount(), 1u);  // both shapes on the car's body
    EXPECT_EQ(part->GetComponent<Collider2D>()->AttachedRigidbody(), rb);
    // A shape on a child moves with the child's local position.
    part->SetLocalPosition(Vec3(0, 3, 0));
    Steps(1);
    auto at = w.OverlapCircleAll({0, 3}, 0.1f, LayerMask::All());
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(&at[0]->Object(), part);
    // The place the shape left must be empty too, otherwise a stale copy would remain on the body.
    EXPECT_TRUE(w.OverlapCircleAll({0, 1}, 0.1f, LayerMask::All()).empty());
    // The count rises from 1 to 2, because each collider that loses the shared body gets a static
    // one of its own.
    engine.Destroy(rb);  // the shapes stay, now static
    EXPECT_EQ(w.BodyCount(), 2u);
    EXPECT_EQ(car->GetComponent<Collider2D>()->AttachedRigidbody(), nullptr);
    EXPECT_EQ(w.ColliderCount(), 2u);
    // Destroying the parent takes the child with it, so the part's body and collider disappear as
    // well.
    engine.Destroy(car);
    EXPECT_EQ(w.BodyCount(), 0u);
    EXPECT_EQ(w.ColliderCount(), 0u);
    Steps(1);
    // Objects still alive when the engine goes are cleaned up by its teardown.
    Body(Box("left", {0, 0}, {1, 1}));
}

// ---- determinism ------------------------------------------------------------------------------

std::vector<Vec2> RunCrowd() {
    std::vector<Vec2> out;
    // Local to the call, so the first run's engine is gone before the second run builds its own.
    Engine e;
    e.AddSystem<PhysicsWorld>(e);
    EXPECT_TRUE(PhysicsSettings::Load(kSettings));
    std::vector<GameObject*> cars;
    // Six columns and five rows, 1.3 and 1.1 apart; with boxes of 0.9 x 0.45 none overlap at the
    // start.
    for (int i = 0; i < 30; ++i) {
        GameObject* o = e.CreateObject("c" + std::to_string(i));
        o->SetPosition(Vec2{static_cast<float>(i % 6) * 1.3f, static_cast<float>(i / 6) * 1.1f});
        o->AddComponent<BoxCollider2D>(Vec2{0.9f, 0.45f});
        auto* rb = o->AddComponent<Rigidbody2D>();
        // Speeds come from the index by integer arithmetic, so both runs get identical input: car
        // 1 has 7 % 5 - 2 = 0 and 3 % 4 - 1.5 = 1.5.
        rb->SetVelocity(
            {static_cast<float>((i * 7) % 5) - 2.0f, static_cast<float>((i * 3) % 4) - 1.5f});
        cars.push_back(o);
    }
    // The wall objects stay at the origin; the second argument shifts the collider to its place.
    for (Vec2 wall : {Vec2{-4, 2}, Vec2{11, 2}})
        e.CreateObject("wall")->AddComponent<BoxCollider2D>(Vec2{1, 20}, wall);
    for (int i = 0; i < 1000; ++i) e.Frame(0.02f);
    // Positions are copied out here, since the objects belong to the engine and go with it on
    // return.
    for (GameObject* o : cars) out.push_back(o->Position().XY());
    return out;
}

TEST(PhysicsDeterminism, SameInputsGiveTheSamePositionsAfterAThousandSteps) {
    std::vector<Vec2> a = RunCrowd();
    std::vector<Vec2> b = RunCrowd();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality on purpose: a tolerance would hide small differences that grow with each
        // collision.
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
    }
}

// ---- bad input --------------------------------------------------------------------------------

TEST_F(PhysicsTest, BadInputIsLoggedOnceWithASafeDefault) {
    LogCapture log;
    PhysicsWorld& w = Physics(engine);
    GameObject* flat = engine.CreateObject("FlatCar");
    flat->AddComponent<BoxCollider2D>(Vec2{0, -1});
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"FlatCar\": BoxCollider2D size (0, -1)"));
    // The collider is still created with a usable size, so a query at its centre finds it.
    EXPECT_EQ(w.OverlapCircleAll({0, 0}, 0.1f, LayerMask::All()).size(), 1u);
    GameObject* dot = engine.CreateObject("Dot");
    dot->AddComponent<CircleCollider2D>(-2.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Dot\": CircleCollider2D radius -2"));

    EXPECT_EQ(NameToLayer("NoSuchLayer"), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"NoSuchLayer\" is not defined"));
    // Gives the object a known layer first, so the check below can show that a failed lookup by
    // name leaves it unchanged.
    flat->SetLayer(8);
    EXPECT_FALSE(SetLayerByName(*flat, "Bridgee"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"FlatCar\": physics layer \"Bridgee\""));
    EXPECT_EQ(flat->Layer(), 8);
    // The unknown name is skipped and the known one still counts, so the mask holds layer 10
    // alone.
    EXPECT_EQ(LayerMaskFromNames({"Nope", "TrafficLight"}), LayerMask::Of(10));

    log.Clear();
    // An empty mask is asked for twice, but only the first query may warn.
    EXPECT_TRUE(w.OverlapCircleAll({0, 0}, 1, LayerMask()).empty());
    EXPECT_TRUE(w.OverlapCircleAll({0, 0}, 1, LayerMask()).empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    Steps(3);
}

TEST_F(PhysicsTest, SettingsFileDefinesLayersAndAdamagedOneKeepsTheBuiltInTable) {
    EXPECT_EQ(NameToLayer("Default"), 0);
    EXPECT_GE(NameToLayer("CarCollisionLayer1"), 0);
    EXPECT_GE(NameToLayer("CarCollisionLayer2"), 0);
    EXPECT_GE(NameToLayer("TrafficLight"), 0);
    int named = 0;
    for (int i = 0; i < PhysicsSettings::kLayerCount; ++i)
        named += !PhysicsSettings::LayerName(i).empty();
    EXPECT_GE(named, 16);
    EXPECT_LT(named, PhysicsSettings::kLayerCount);
    // Remembers the index from the good table; each failed load below must leave it as it is.
    const int c1 = NameToLayer("CarCollisionLayer1"), c2 = NameToLayer("CarCollisionLayer2");
    EXPECT_FALSE(PhysicsSettings::LayersCollide(c1, c2));
    EXPECT_TRUE(PhysicsSettings::LayersCollide(c1, c1));

    const auto dir = std::filesystem::temp_directory_path() / "veloran_physics_test";
    std::filesystem::create_directories(dir);
    const std::string bad = (dir / "physics.json").string();
    for (const char* text : {"{ \"layers\": [\"Default\", 3] }", "{ not json", "[]",
                             "{ \"layers\": [1e999] }", "{ \"layers\": [\"\", \"A\"] }"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Load reads it.
        std::ofstream(bad, std::ios::trunc) << text;
        // A new capture in each round, so the count of one error belongs to this text alone.
        LogCapture log;
        EXPECT_FALSE(PhysicsSettings::Load(bad)) << text;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << text;
        EXPECT_EQ(NameToLayer("CarCollisionLayer2"), c2) << text;
    }
    std::ofstream(bad, std::ios::trunc) << R"({ "layers": ["Default", "A", "B"],
                "collisionMatrix": { "disabledPairs": [["A", "B"], ["A", "Zed"]] } })";
    LogCapture log;
    // An unknown name in a pair costs only a warning: the load succeeds and the valid pair still
    // applies. Layer numbers follow the array, so A is 1 and B is 2.
    EXPECT_TRUE(PhysicsSettings::Load(bad));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Zed\""));
    EXPECT_FALSE(PhysicsSettings::LayersCollide(1, 2));
    EXPECT_TRUE(PhysicsSettings::LayersCollide(0, 2));
    std::filesystem::remove_all(dir);
}

}  // namespace
