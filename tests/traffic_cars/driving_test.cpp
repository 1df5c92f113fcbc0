// Driving along a lane: heading on straight and spline lanes, the speed factor's braking and
// recovery, queueing behind waiting cars only, and coasting off a spline's end.
#include "Game/Constant.h"
#include "Game/Traffic/LayerChanger.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

// Gives each driving test a level and a manager before any lane exists; the lanes and cars are
// made by the tests themselves.
class Driving : public TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        EnterLevel(3);
        MakeManager();
    }
    /// A car on a straight lane along +x from the origin, not yet stepped.
    Cars& CarOnLane(LaneOptions opt = {.controlled = true}) {
        Path& lane = ChildLane({0, 0}, Vec2(1, 0), opt);
        // The new lane gets one step before it is asked for a car; the tests that build their own
        // lanes keep the same order.
        Step();
        Cars* car = lane.CreateCar();
        EXPECT_NE(car, nullptr);
        return *car;
    }
    /// Holds a car in place as a waiting car in a queue would stand.
    static void StandStill(Cars& car, bool waiting) {
        if (waiting) car.StartWaiting();
        // Disabling comes before clearing the velocity, since an enabled car steers itself and
        // would set a new velocity on the next step.
        car.SetEnabled(false);
        car.Body()->SetVelocity({0, 0});
    }
};

struct BrakeCase {
    // Given in world units; the car's front is 0.6 ahead of its centre with the default collider.
    float gap;  // distance from the car's front to its stop point
    float expected;
};

TEST_F(Driving, BrakingFactorIsLinearInTheRemainingDistance) {
    const BrakeCase cases[] = {{2.0f, 1.0f},   {1.1f, 1.0f},  {0.6f, 0.5f}, {0.5f, 0.4f},
                               {0.13f, 0.03f}, {0.11f, 0.0f}, {0.0f, 0.0f}};
    Cars& car = CarOnLane();
    for (const BrakeCase& c : cases) {
        car.SetEnabled(false);
        car.SetEnabled(true);  // speed factor 1 again
        car.StopMoving();
        // Placed relative to the car's current front, so the gap is exact wherever the car stands.
        car.SetStopPosition(car.CarFront() + Vec2(c.gap, 0));
        car.ManageSpeedMul();
        EXPECT_NEAR(car.GetSpeedMul(), c.expected, 1e-4f) << "gap " << c.gap;
    }
    // Once standing, the factor stays 0 whatever the stop point, until the car moves again.
    car.SetStopPosition(car.CarFront() + Vec2(5, 0));
    car.ManageSpeedMul();
    EXPECT_EQ(car.GetSpeedMul(), 0.0f);
}

// Each call closes 4% of what is missing to full speed: 0.04 after one call, 0.0784 after two.
// Such a series never arrives at 1 by itself, so from 0.98 on the factor is set to 1.
TEST_F(Driving, RecoveryReachesFullSpeedOnlyThroughTheSnap) {
    Cars& car = CarOnLane();
    car.StopMoving();
    // A stop point at the car's own front is a gap of 0, which brings the factor to 0 in a single
    // call.
    car.SetStopPosition(car.CarFront());
    car.ManageSpeedMul();
    ASSERT_EQ(car.GetSpeedMul(), 0.0f);
    car.StartMoving();
    int steps = 0;
    float last = 0;
    // The limit of 500 ends the loop with a failed step count if the factor never becomes exactly
    // 1.
    while (car.GetSpeedMul() != 1.0f && steps < 500) {
        car.ManageSpeedMul();
        ++steps;
        EXPECT_LE(car.GetSpeedMul(), 1.0f);
        EXPECT_GT(car.GetSpeedMul(), last);
        if (car.GetSpeedMul() != 1.0f) {
            EXPECT_LT(car.GetSpeedMul(), 0.98f);
        }
        last = car.GetSpeedMul();
    }
    // (1 - 0.04)^n falls to 0.02 or below at n = 96.
    EXPECT_EQ(steps, 96);
}

// The direction has length 1, so a speed of 3 splits into 1.8 and 2.4, and the heading is
// atan2(0.8, 0.6), about 53.13 degrees. Two seconds cover 6 units; the tolerance of 0.15 allows
// for about three steps of travel.
TEST_F(Driving, StraightLaneKeepsItsHeadingAtFullSpeed) {
    Path& lane =
        ChildLane({0, 0}, Vec2(0.6f, 0.8f), {.probe = false, .length = 40, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    RunFor(2.0);
    EXPECT_NEAR(car->GetDirection().x, 0.6f, 1e-4f);
    EXPECT_NEAR(car->GetDirection().y, 0.8f, 1e-4f);
    EXPECT_NEAR(car->Body()->Velocity().x, 1.8f, 1e-3f);
    EXPECT_NEAR(car->Body()->Velocity().y, 2.4f, 1e-3f);
    EXPECT_NEAR(car->Object().Rotation(), 53.1301f, 0.01f);
    Vec3 p = car->Object().Position();
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 6.0f, 0.15f);
}

TEST_F(Driving, SplineCarTurnsWithItsLaneThenCoastsOutAndIsRemoved) {
    Path& lane = SplineLane({{0, 0, 0}, {6, 0, 0}, {10, 4, 0}, {10, 10, 0}},
                            {.countPoint = false, .probe = false, .controlled = true});
    Step();
    EXPECT_GT(lane.DistancePerUnit(), 0.12f);
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    // Held separately because the loop and the last checks read the object after the car is
    // removed; it goes back to the pool and is not destroyed, so the pointer stays valid.
    GameObject* obj = &car->Object();
    float maxTurn = 0;
    bool disabledSeen = false;
    // Allows twelve seconds at 60 steps each and ends early once the car has been removed.
    for (int i = 0; i < 60 * 12 && obj->ActiveSelf(); ++i) {
        Step();
        maxTurn = std::max(maxTurn, obj->Rotation());
        // This is the coasting phase: steering is off, yet the object is still active and rolls on
        // with the velocity it had.
        if (!car->Enabled() && obj->ActiveSelf()) {
            disabledSeen = true;
            EXPECT_GE(car->GetSplinePercent(), 100.3f);
        }
    }
    EXPECT_GT(maxTurn, 80.0f) << "the car turned up the lane";
    EXPECT_TRUE(disabledSeen) << "steering ends past the spline's end";
    EXPECT_FALSE(obj->ActiveSelf()) << "the second lane-end area removes the car";
    EXPECT_TRUE(engine::pool::ObjectPool::Get().IsPooled(*obj));
}

// The point lies back along the lane: 2 before x = 10 is 8, and 0.25 before y = 9 is 8.75. The
// spline result gets a wider tolerance than the straight one.
TEST_F(Driving, StopPointBehindACarIsMeasuredAlongTheOwnLane) {
    Path& lane =
        SplineLane({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {.probe = false, .controlled = true});
    Step();
    Vec2 p = lane.GetPointDistanceAway({10, 0}, 2.0f);
    EXPECT_NEAR(p.x, 8.0f, 0.05f);
    EXPECT_NEAR(p.y, 0.0f, 0.05f);
    Path& straight = ChildLane({0, 5}, Vec2(0, 1), {.controlled = true});
    Vec2 q = straight.GetPointDistanceAway({0, 9}, 0.25f);
    EXPECT_NEAR(q.y, 8.75f, 1e-5f);
}

struct QueueCase {
    const char* name;
    bool frontWaiting;
    bool stopForOtherCars;
    bool queues;  // else the cars touch
};

// Driving is already a test fixture, so the parameter comes in through WithParamInterface and not
// through TestWithParam.
class Queueing : public Driving, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(Queueing, OnlyBehindWaitingCars) {
    const QueueCase& c = GetParam();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 40, .controlled = true});
    Step();
    Cars* front = lane.CreateCar();
    ASSERT_NE(front, nullptr);
    // Moved ahead to free the start of the lane for the second car. Its back is then at 6 - 0.6 =
    // 5.4, and the stop point at 5.4 - 0.25 = 5.15.
    front->Body()->SetPosition({6, 0});
    StandStill(*front, c.frontWaiting);
    Cars* back = lane.CreateCar();
    ASSERT_NE(back, nullptr);
    back->ToggleStopForOtherCars(c.stopForOtherCars);
    // At 3 units a second this is enough for 9 units, while only 4.8 separate the cars, so a car
    // that does not brake is sure to touch.
    RunFor(3.0);
    if (c.queues) {
        EXPECT_FALSE(back->IsMoving());
        EXPECT_EQ(back->Obstacle(), &front->Object());
        EXPECT_TRUE(back->IsWaiting());
        // 0.25 before the front car's back (5.4), within the last 0.12 of braking.
        EXPECT_NEAR(back->GetStopPosition().x, 5.15f, 1e-3f);
        EXPECT_GT(back->CarFront().x, 5.0f);
        EXPECT_LE(back->CarFront().x, 5.16f);
        EXPECT_EQ(gm->GetAccidentCount(), 0);
        EXPECT_EQ(back->CurrentCarStatus(), CarStatus::Normal);
    } else {
        EXPECT_EQ(back->CurrentCarStatus(), CarStatus::Damaged);
        EXPECT_EQ(front->CurrentCarStatus(), CarStatus::Damaged);
        // One collision counts twice, once for each damaged car.
        EXPECT_EQ(gm->GetAccidentCount(), 2);
    }
}

// The second and third cases each change one switch of the first, so each shows that its switch
// alone prevents queueing.
INSTANTIATE_TEST_SUITE_P(Cases, Queueing,
                         ::testing::Values(QueueCase{"BehindWaitingCar", true, true, true},
                                           QueueCase{"StandingButNotWaiting", false, true, false},
                                           QueueCase{"QueueingSwitchedOff", true, false, false}),
                         [](const ::testing::TestParamInfo<QueueCase>& tpi) {
                             // Becomes part of the test's name, so the names must be unique and
                             // contain only letters and digits.
                             return std::string(tpi.param.name);
                         });

TEST_F(Driving, CarAlreadyCloseBehindAWaitingCarStopsWhereItIs) {
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 40, .controlled = true});
    Step();
    Cars* front = lane.CreateCar();
    front->Body()->SetPosition({1.4f, 0});  // its back 0.2 ahead of the next car's front
    StandStill(*front, true);
    Cars* back = lane.CreateCar();
    Step(10);
    EXPECT_FALSE(back->IsMoving());
    EXPECT_EQ(back->GetSpeedMul(), 0.0f);
    // The stop point would be at 0.8 - 0.25 = 0.55, already behind the front at 0.6. The car must
    // neither roll on nor back up, so its front stays where it was created.
    EXPECT_NEAR(back->CarFront().x, 0.6f, 1e-3f);
    EXPECT_EQ(gm->GetAccidentCount(), 0);

    // The waiting car leaves the search circle: the queue moves up.
    front->Body()->SetPosition({5, 0});
    Step(3);
    EXPECT_TRUE(back->IsMoving());
    EXPECT_EQ(back->Obstacle(), nullptr);
    EXPECT_TRUE(back->IsWaiting()) << "moving up in a queue keeps the waiting time";
}

TEST_F(Driving, ChangeAreasMoveTheCarOntoTheBridgeAndBack) {
    Path& lane = ChildLane({0, 0}, Vec2(1, 0), {.probe = false, .length = 40, .controlled = true});
    auto changer = [&](float x, Veloran::LayerChanger::RoadType type) {
        GameObject* a = Area("Change", {x, 0}, {0.3f, 2});
        a->AddComponent<Veloran::LayerChanger>()->roadType = type;
    };
    changer(3, Veloran::LayerChanger::RoadType::Bridge);
    changer(8, Veloran::LayerChanger::RoadType::Road);
    Step();
    Cars* car = lane.CreateCar();
    RunFor(1.5);  // over the first area
    EXPECT_EQ(car->BodySprite()->sortingOrder, Veloran::Constant::LayerOrder::Car_Bridge);
    EXPECT_EQ(car->Object().Child(0)->GetComponent<engine::render::SpriteRenderer>()->sortingOrder,
              Veloran::Constant::LayerOrder::Status_Bridge);
    EXPECT_EQ(car->Object().Layer(), engine::physics::NameToLayer("CarCollisionLayer2"));
    RunFor(2.0);  // over the second
    EXPECT_EQ(car->BodySprite()->sortingOrder, Veloran::Constant::LayerOrder::Car_Road);
    EXPECT_EQ(car->Object().Layer(), engine::physics::NameToLayer("CarCollisionLayer1"));
}

// The set-up matches the queueing case behind a waiting car, except that the lane has countPoint
// off; that alone turns the stop into a crash.
TEST_F(Driving, BackgroundCarNeverLooksAhead) {
    Path& lane = ChildLane({0, 0}, Vec2(1, 0),
                           {.countPoint = false, .probe = false, .length = 40, .controlled = true});
    Step();
    Cars* front = lane.CreateCar();
    front->Body()->SetPosition({6, 0});
    StandStill(*front, true);
    Cars* back = lane.CreateCar();
    RunFor(3.0);
    EXPECT_EQ(back->CurrentCarStatus(), CarStatus::Damaged);
    EXPECT_FALSE(back->IsWaiting());
}

}  // namespace
}  // namespace traffic_test
