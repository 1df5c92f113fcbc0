// Road levels and draw order: "Change" areas move a car between the ground road and a bridge
// (draw orders, shadow order, physics layer), stop-toggle areas, the draw-order helper, the
// projected shadow's quad, and the pulse effects' lifetime.
#include <cmath>

#include "Game/Constant.h"
#include "Game/Traffic/ChangeStopForCar.h"
#include "Game/Traffic/EffectsManager.h"
#include "Game/Traffic/LayerChanger.h"
#include "Game/Traffic/SetLayerOrder.h"
#include "Game/Traffic/Shadow.h"
#include "engine/pool/pool.h"
#include "lights_fixture.h"

namespace lights_test {
namespace {

using Veloran::EffectsManager;
using Veloran::LayerChanger;
using Veloran::SetLayerOrder;
using Veloran::Shadow;

/// A car like the lanes' test cars, with its body at draw order 6 and a Shadow child.
class ShadowCarTemplate final : public engine::Template {
  public:
    // The order of the children counts: "Status" is created before "Shadow", and the bridge test
    // fetches the icon as Child(0). The icon's order is one above the body's, so a test can see
    // whether both are shifted by the same amount.
    GameObject* Build(engine::Engine& e, GameObject* parent) const override {
        GameObject* car = e.CreateObject(name, parent);
        car->SetTag("Vehicle");
        engine::physics::SetLayerByName(*car, "CarCollisionLayer1");
        car->AddComponent<engine::physics::Rigidbody2D>(engine::physics::BodyType::Dynamic);
        car->AddComponent<engine::physics::BoxCollider2D>(Vec2(1.0f, 0.5f));
        car->AddComponent<engine::render::SpriteRenderer>()->sortingOrder = 6;
        GameObject* icon = e.CreateObject("Status", car);
        icon->AddComponent<engine::render::SpriteRenderer>()->sortingOrder = 7;
        icon->AddComponent<engine::anim::Animator>(
            engine::anim::LoadController("Animations/CarStatus.json"));
        GameObject* shadow = e.CreateObject("Shadow", car);
        shadow->AddComponent<engine::render::MeshRenderer>()->sharedMaterial =
            Shadow::DefaultMaterial();
        shadow->AddComponent<Shadow>();
        car->AddComponent<Cars>()->SetEnabled(false);
        return car;
    }
    const std::string& Name() const override { return name; }

  private:
    // Name() returns a reference, so the string has to live as long as the template does.
    std::string name = "ShadowCar";
};

// The lanes of these tests spawn the car with the shadow child, because SetUp makes it the level's
// main car. The areas stand across y = 0, where the lanes run, so a car cannot pass without
// touching them.
class RoadLevels : public LightScene {
  protected:
    void SetUp() override {
        LightScene::SetUp();
        shadowCar = std::make_shared<ShadowCarTemplate>();
        // Has to follow LightScene::SetUp, which creates the level controller that gm points to.
        gm->CarsData.Main = shadowCar;
    }
    // The object is built inactive and switched on last, so the changer starts with its tag,
    // collider and road type already in place.
    GameObject* ChangeArea(float x, LayerChanger::RoadType type) {
        GameObject* a = e.CreateObject("Change", nullptr, false);
        a->SetTag("Change");
        a->SetPosition({x, 0, 0});
        a->AddComponent<engine::physics::BoxCollider2D>(
            Vec2(0.3f, 2.0f));  // made a trigger by the changer
        a->AddComponent<LayerChanger>()->roadType = type;
        a->SetActive(true);
        return a;
    }
    GameObject* StopToggleArea(float x, bool value) {
        GameObject* a = e.CreateObject("StopToggle", nullptr, false);
        a->SetPosition({x, 0, 0});
        // Unlike in ChangeArea, the trigger flag is set by hand here. A solid box would stand in
        // the car's way instead of letting it drive through.
        a->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.3f, 2.0f))->SetIsTrigger(true);
        a->AddComponent<Veloran::VehicleUtilites::ChangeStopForCar>()->ToggleValue = value;
        a->SetActive(true);
        return a;
    }
    std::shared_ptr<ShadowCarTemplate> shadowCar;
    /// Advances until the car's centre has passed x (at most 10 s).
    void DriveTo(Cars& car, float x) {
        // The step limit ends the loop for a car that is stuck or queueing, and the check after it
        // then reports the failure. A failed ASSERT returns from this helper only, so the calling
        // test goes on to its own checks.
        for (int i = 0; i < 600 && car.Object().Position().x < x; ++i) Step();
        ASSERT_GE(car.Object().Position().x, x);
    }
};

TEST_F(RoadLevels, ChangeAreasMoveACarOntoTheBridgeAndBack) {
    ChangeArea(0, LayerChanger::RoadType::Bridge);
    ChangeArea(6, LayerChanger::RoadType::Road);
    // The lane is 20 long from x = -5, enough to carry the car past both areas, and it has no end
    // areas that could take the car away first.
    Path& lane = ChildLane(
        {-5, 0}, Vec2(1, 0),
        {.probe = false, .roadEnds = false, .nearEnd = false, .length = 20, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_TRUE(car);
    // The shadow takes its first draw order, 6 - 1 = 5, when it sets itself up, so it needs a
    // frame before the order is read.
    Step(2);
    engine::render::MeshRenderer* shadow =
        car->Object().GetComponentInChildren<engine::render::MeshRenderer>();
    auto* icon = car->Object().Child(0)->GetComponent<engine::render::SpriteRenderer>();
    ASSERT_TRUE(shadow && icon);
    EXPECT_EQ(shadow->sortingOrder, 5) << "one below the body until the first area";

    struct Expect {
        float after;
        int body, iconOrder, shadowOrder;
        const char* layer;
    };
    // The bridge lifts the body from 6 to 16 and the icon from 7 to 17, and the road area brings
    // both back. The shadow gets 12 and then 2, not its initial 5, so after an area its order no
    // longer follows from "one below the body". At x = 1 the rear of the one-unit car is at 0.5,
    // clear of the area that ends at 0.15; x = 7 does the same for the area at 6.
    for (const Expect& x : {Expect{1.0f, 16, 17, 12, "CarCollisionLayer2"},
                            Expect{7.0f, 6, 7, 2, "CarCollisionLayer1"}}) {
        SCOPED_TRACE(x.layer);
        DriveTo(*car, x.after);
        EXPECT_EQ(car->BodySprite()->sortingOrder, x.body);
        EXPECT_EQ(icon->sortingOrder, x.iconOrder);
        EXPECT_EQ(shadow->sortingOrder, x.shadowOrder);
        EXPECT_EQ(car->Object().Layer(), engine::physics::NameToLayer(x.layer));
    }
}

TEST_F(RoadLevels, ABridgeCarDoesNotQueueBehindAGroundCar) {
    // Placed ahead of the parked vehicle, so the car has changed its physics layer before it gets
    // near x = 2.
    ChangeArea(-3, LayerChanger::RoadType::Bridge);
    GameObject* below = ParkedVehicle({2, 0});  // on the ground layer, waiting-like obstacle
    (void)below;
    Path& lane = ChildLane(
        {-5, 0}, Vec2(1, 0),
        {.probe = false, .roadEnds = false, .nearEnd = false, .length = 20, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    // Reaching x = 4 is the main check: the obstacle stands at x = 2 on the same line, so a car
    // that queued or hit it would not arrive.
    DriveTo(*car, 4.0f);
    EXPECT_EQ(car->Object().Layer(), engine::physics::NameToLayer("CarCollisionLayer2"));
    EXPECT_NE(car->CurrentCarStatus(), CarStatus::Damaged) << "the layers do not collide";
}

TEST_F(RoadLevels, LayermaskToLayerIsTheHighestSetBit) {
    struct Case {
        uint32_t mask;
        int layer;
    };
    // Bits 3 and 9 together give 9, a mask of 1 gives layer 0, and an empty mask gives -1, which
    // keeps it apart from layer 0. Bit 31 is the sign bit of a 32-bit int, so that case fails if
    // the mask is handled as a signed number.
    for (const Case& c : {Case{1u << 9, 9}, Case{0, -1}, Case{1, 0}, Case{(1u << 3) | (1u << 9), 9},
                          Case{1u << 31, 31}})
        EXPECT_EQ(LayerChanger::LayermaskToLayer(engine::physics::LayerMask(c.mask)), c.layer)
            << c.mask;
}

TEST_F(RoadLevels, StopToggleAreasSetWhetherACarQueues) {
    StopToggleArea(-1, false);
    StopToggleArea(3, true);
    Path& lane = ChildLane(
        {-5, 0}, Vec2(1, 0),
        {.probe = false, .roadEnds = false, .nearEnd = false, .length = 20, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    // Read before the car meets an area: queueing is on from the start, so the first area has to
    // switch it off and the second on again. Each later check is made one unit past its area.
    EXPECT_TRUE(car->IsStopForOtherCars());
    DriveTo(*car, 0.0f);
    EXPECT_FALSE(car->IsStopForOtherCars());
    DriveTo(*car, 4.0f);
    EXPECT_TRUE(car->IsStopForOtherCars());
}

TEST_F(RoadLevels, DrawOrdersByKindAndTheWaveUnderItsPreviousSibling) {
    GameObject* parent = e.CreateObject("Junction");
    struct Case {
        SetLayerOrder::SpriteType type;
        int order;
    };
    // The objects become siblings in this order, and a wave takes the order of the sibling before
    // it minus one: 9 after the road light's 10, 19 after the bridge light's 20. Moving a wave
    // entry changes its expected value; the other kinds have fixed orders.
    const std::vector<Case> cases = {
        {SetLayerOrder::SpriteType::Road, 1},
        {SetLayerOrder::SpriteType::Bridge, 11},
        {SetLayerOrder::SpriteType::TrafficLight_Road, 10},
        {SetLayerOrder::SpriteType::TrafficLight_Wave, 9},
        {SetLayerOrder::SpriteType::TrafficLight_Bridge, 20},
        {SetLayerOrder::SpriteType::TrafficLight_Wave, 19},
        {SetLayerOrder::SpriteType::Airplane, 21},
    };
    for (const Case& c : cases) {
        GameObject* o = e.CreateObject("Sprite", parent, false);
        // No case expects 99, so a component that leaves the order untouched is noticed.
        o->AddComponent<engine::render::SpriteRenderer>()->sortingOrder = 99;
        o->AddComponent<SetLayerOrder>()->type = c.type;
        o->SetActive(true);
        EXPECT_EQ(o->GetComponent<engine::render::SpriteRenderer>()->sortingOrder, c.order)
            << static_cast<int>(c.type);
    }
    // A wave without a sprite before it keeps its order and says why.
    engine::LogCapture log;
    // The fresh parent has no other child, so the wave finds no previous sibling to take an order
    // from.
    GameObject* lone = e.CreateObject("Wave", e.CreateObject("Empty"), false);
    lone->AddComponent<engine::render::SpriteRenderer>()->sortingOrder = 4;
    lone->AddComponent<SetLayerOrder>()->type = SetLayerOrder::SpriteType::TrafficLight_Wave;
    lone->SetActive(true);
    EXPECT_EQ(lone->GetComponent<engine::render::SpriteRenderer>()->sortingOrder, 4);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
}

// ---- shadows ---------------------------------------------------------------------------------

class Shadows : public LightScene {
  protected:
    /// A body of `size` at `at` heading `heading` degrees, with a shadow child.
    Shadow& Body(Vec2 at, float heading, Vec2 size = {1.0f, 0.5f}) {
        GameObject* body = e.CreateObject("Body");
        body->SetPosition(Vec3(at));
        body->SetRotation(heading);
        body->AddComponent<engine::physics::BoxCollider2D>(size)->SetIsTrigger(true);
        body->AddComponent<engine::render::SpriteRenderer>()->sortingOrder = 6;
        GameObject* s = e.CreateObject("Shadow", body);
        // The offset is deliberately not zero, so that a test can see the shadow's set-up move it
        // back onto the body's origin.
        s->SetLocalPosition({0.3f, 0.2f, 0});
        s->AddComponent<engine::render::MeshRenderer>()->sharedMaterial = Shadow::DefaultMaterial();
        Shadow* shadow = s->AddComponent<Shadow>();
        // One frame runs the shadow's set-up and first update, so the vertices are filled when the
        // reference is returned.
        Step();
        return *shadow;
    }
    // The vertices are stored in the shadow's own space, which turns with the body. Directions can
    // be compared between headings only after this conversion. Vertices 0 and 1 form the edge on
    // the body, 2 and 3 the far edge.
    static Vec2 World(const Shadow& s, int i) {
        return s.Object().TransformPoint(s.Vertices()[static_cast<size_t>(i)]).XY();
    }
};

TEST_F(Shadows, SetUpGivesAQuadWithItsOwnFadedMaterial) {
    Shadow& s = Body({0, 0}, 0);
    engine::render::MeshRenderer* r = s.meshRenderer();
    EXPECT_EQ(s.Object().LocalPosition(), Vec3(0, 0, 0));
    // The two triangles share the edge between vertices 1 and 2 and wind the same way. In the
    // texture coordinates below, the second value is 0 on the body's edge and 1 on the far edge,
    // so the gradient runs along the length of the shadow.
    EXPECT_EQ(r->triangles, (std::vector<int>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(r->uvs, (std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(r->vertices.size(), 4u);
    EXPECT_EQ(r->sortingOrder, 5);
    EXPECT_FLOAT_EQ(s.material().color.a, 0.3f);
    EXPECT_TRUE(s.material().texture) << "the gradient";

    // The copy is the shadow's own: fading it leaves other shadows alone; FixAplha restores it.
    Shadow& other = Body({4, 0}, 0);
    s.material().color.a = 0;
    EXPECT_FLOAT_EQ(other.material().color.a, 0.3f);
    s.FixAplha();
    EXPECT_FLOAT_EQ(s.material().color.a, 0.3f);
}

TEST_F(Shadows, LightStraightBelowAHeadingAlongX) {
    Shadow& s = Body({2, 1}, 0, {1.0f, 0.5f});
    s.DoRealtimeUpdate = false;
    // The light is straight below the body at (2, 1), so the shadow points along +y. The near edge
    // spans 0.48 times the box length of 1.0 to each side of the centre, at y = 0, and the far
    // edge is the same edge moved up by 5. At heading 0 local and world axes agree, so the local
    // vertices can be checked directly.
    s.UpdateShadow(Vec3(2, -20, 0));
    const auto& v = s.Vertices();
    EXPECT_NEAR(v[1].x, 0.48f, 1e-5f);
    EXPECT_NEAR(v[1].y, 0.0f, 1e-5f);
    EXPECT_NEAR(v[0].x, -0.48f, 1e-5f);
    EXPECT_NEAR(v[2].x, -0.48f, 1e-5f);
    EXPECT_NEAR(v[2].y, 5.0f, 1e-5f);
    EXPECT_NEAR(v[3].x, 0.48f, 1e-5f);
    EXPECT_NEAR(v[3].y, 5.0f, 1e-5f);
}

TEST_F(Shadows, QuadStartsOnTheBodyAndReachesAwayFromTheLightForEveryHeading) {
    const Vec3 light = GameManager::LightSourcePosition();
    for (float heading : {0.0f, 30.0f, 90.0f, -90.0f, 135.0f, 180.0f, -150.0f}) {
        SCOPED_TRACE(heading);
        Shadow& s = Body({3, 4}, heading, {1.2f, 0.6f});
        const auto& v = s.Vertices();
        // The near edge must stay within 0.48 of the box's size on each axis, here 0.576 along and
        // 0.288 across. The small extra allows for float rounding.
        EXPECT_LE(std::fabs(v[1].x), 0.48f * 1.2f + 1e-5f);
        EXPECT_LE(std::fabs(v[1].y), 0.48f * 0.6f + 1e-5f);
        // Vertices 0 and 1 mirror each other, so the near edge passes through the body's centre at
        // every heading.
        EXPECT_NEAR(v[0].x, -v[1].x, 1e-6f);
        EXPECT_NEAR(v[0].y, -v[1].y, 1e-6f);
        // Both sides of the quad must equal this one vector, five units from the light through the
        // body's centre. The far edge is therefore the near edge shifted, and the shadow keeps its
        // length however the body is turned.
        const Vec2 away = (Vec2(3, 4) - light.XY()).Normalized() * 5.0f;
        for (int near : {0, 1}) {
            const Vec2 reach = World(s, near + 2) - World(s, near);
            EXPECT_NEAR(reach.x, away.x, 1e-4f);
            EXPECT_NEAR(reach.y, away.y, 1e-4f);
        }
        // Later headings are built on the same spot, so this body is switched off first and only
        // one shadow at a time is live there.
        s.Object().Parent()->SetActive(false);
    }
}

TEST_F(Shadows, OppositeSideHeadingsExchangeTheVertices) {
    Shadow& up = Body({1, 1}, 90);
    Shadow& down = Body({1, 1}, -90);
    // The headings are half a turn apart at the same place, so both shadows cover the same ground.
    // Corner 0 of one lies on corner 1 of the other, and 2 and 3 swap in the same way.
    for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 3}, std::pair{3, 2}}) {
        EXPECT_NEAR(World(up, a).x, World(down, b).x, 1e-4f);
        EXPECT_NEAR(World(up, a).y, World(down, b).y, 1e-4f);
    }
}

TEST_F(Shadows, FollowsItsOwnerEveryFrame) {
    Shadow& s = Body({0, 0}, 0);
    const Vec2 before = World(s, 2);
    s.Object().Parent()->SetPosition({2, 0, 0});
    s.Object().Parent()->SetRotation(40);
    Step();
    // A quad that was merely carried along by its parent would have turned by 40 degrees too.
    // Comparing the reach with the light's direction at the new position shows that the vertices
    // were computed again.
    const Vec2 reach = World(s, 2) - World(s, 0);
    const Vec2 away = (Vec2(2, 0) - GameManager::LightSourcePosition().XY()).Normalized() * 5.0f;
    EXPECT_NEAR(reach.x, away.x, 1e-4f);
    EXPECT_NEAR(reach.y, away.y, 1e-4f);
    EXPECT_GT((World(s, 2) - before).x, 1.0f);
}

TEST_F(Shadows, WithoutABoxOnTheParentItTurnsItselfOff) {
    engine::LogCapture log;
    GameObject* body = e.CreateObject("Bare");
    GameObject* so = e.CreateObject("Shadow", body);
    so->AddComponent<engine::render::MeshRenderer>();
    so->AddComponent<Shadow>();
    // Three frames but one error: the shadow switches its object off the first time, so the
    // message does not repeat every frame.
    Step(3);
    EXPECT_FALSE(so->ActiveSelf());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(
        log.Contains("Shadow needs a BoxCollider as parent to work properly.Turning Shadow off"));
}

// ---- pulses ----------------------------------------------------------------------------------

class Pulses : public LightScene {
  protected:
    void SetUp() override {
        LightScene::SetUp();
        content = std::make_shared<engine::scene::Content>(VELORAN_CONTENT_DIR);
        GameObject* o = e.CreateObject("Effects", nullptr, false);
        fx = o->AddComponent<EffectsManager>();
        fx->PulseGreen = content->LoadTemplate("Templates/PulseGreen");
        fx->PulseRed = content->LoadTemplate("Templates/PulseRed");
        // Switched on only after both templates are assigned, so the manager never starts without
        // them. If a template fails to load, the ASSERT below ends SetUp and the test body is not
        // run.
        o->SetActive(true);
        ASSERT_TRUE(fx->PulseGreen && fx->PulseRed);
    }
    std::shared_ptr<engine::scene::Content> content;
    EffectsManager* fx = nullptr;
};

TEST_F(Pulses, APulseGoesBackToThePoolAfterOneSecondOfGameTime) {
    ASSERT_EQ(EffectsManager::Instance(), fx);
    auto& pool = engine::pool::ObjectPool::Get();
    GameObject* red = fx->CreatePulse({1, 2, 0}, false);
    GameObject* green = fx->CreatePulse({-1, 0, 0}, true);
    ASSERT_TRUE(red && green);
    EXPECT_EQ(red->Name(), "PulseRed");
    EXPECT_EQ(green->Name(), "PulseGreen");
    EXPECT_EQ(red->Position(), Vec3(1, 2, 0));
    EXPECT_FLOAT_EQ(red->Rotation(), 0.0f);

    RunFor(0.5);
    // The pulse's age is 0.5 s here, stays there through 2 s at time scale 0, then reaches 0.9 s,
    // where it is still shown, and 1.1 s, where it is gone.
    e.SetTimeScale(0);  // paused for a while: the second does not run on
    RunFor(2.0);
    EXPECT_TRUE(red->ActiveSelf());
    e.SetTimeScale(1);
    RunFor(0.4);
    EXPECT_TRUE(red->ActiveSelf());
    RunFor(0.2);
    EXPECT_FALSE(red->ActiveSelf());
    EXPECT_FALSE(green->ActiveSelf());
    // The pool counts free copies per template, so red and green each show their own single
    // returned pulse.
    EXPECT_EQ(pool.AvailableCount(*fx->PulseRed), 1u);
    EXPECT_EQ(pool.AvailableCount(*fx->PulseGreen), 1u);

    // The next pulse reuses the returned copy.
    EXPECT_EQ(fx->CreatePulse({0, 0, 0}, false), red);
}

TEST_F(Pulses, AClearedCarLeavesARedPulse) {
    StartPlaying();
    Path& lane =
        ChildLane({-1, 0}, Vec2(1, 0),
                  {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    car->SetCurrentCarStatus(CarStatus::Damaged);
    RunFor(1.0);
    // Calls the car directly, so this test depends on the clearing itself and not on pointer or
    // camera.
    car->TapDown();
    auto& pool = engine::pool::ObjectPool::Get();
    // Slightly longer than a pulse's one second. The pulse has come and gone by then, and the one
    // free copy in the red pool is the proof that it was made.
    RunFor(1.1);
    EXPECT_EQ(pool.AvailableCount(*fx->PulseRed), 1u);
}

}  // namespace
}  // namespace lights_test
