// Level crossings: the warning lights' timing, controlled and self-scheduled runs, and a car
// that drives into a passing train.
#include "vehicles_fixture.h"

namespace vehicles_test {
namespace {

using engine::anim::NameToId;

class Crossing : public VehicleScene {
  protected:
    /// A crossing at the origin: a train 4 units long whose run goes from local x -9 to 9, so
    /// that its rear starts 11 units from Light2 at the origin.
    TrainSystem& MakeCrossing(bool controlled, Range delay = {100, 100},
                              GameObject* parent = nullptr) {
        GameObject* root = e.CreateObject("Crossing", parent, false);
        GameObject* train = e.CreateObject("Train", root);
        train->SetTag("ExtraVehicle");
        engine::physics::SetLayerByName(*train, "Train");
        train->AddComponent<engine::physics::Rigidbody2D>(engine::physics::BodyType::Kinematic);
        train->AddComponent<engine::physics::BoxCollider2D>(Vec2(4, 1));
        GameObject* start = e.CreateObject("StartPoint", root);
        start->SetLocalPosition({-9, 0, 0});
        GameObject* end = e.CreateObject("EndPoint", root);
        end->SetLocalPosition({9, 0, 0});
        auto controller = engine::anim::LoadController(std::string(VELORAN_CONTENT_DIR) +
                                                       "/Animations/TrainLight.json");
        auto light = [&](const char* name, Vec3 pos) {
            GameObject* l = e.CreateObject(name, root);
            l->SetLocalPosition(pos);
            l->AddComponent<engine::render::SpriteRenderer>();
            return l->AddComponent<engine::anim::Animator>(controller);
        };
        auto* t = root->AddComponent<TrainSystem>();
        t->Train = engine::ObjectRef(train);
        t->StartPoint = engine::ObjectRef(start);
        t->EndPoint = engine::ObjectRef(end);
        t->Light1 = light("Light1", {-1, 1.5f, 0});
        t->Light2 = light("Light2", {0, 0, 0});
        t->RandomTime = delay;
        t->SetIsControlled(controlled);
        root->SetActive(true);
        return *t;
    }
    static bool LightsOn(const TrainSystem& t) {
        bool on1 = t.Light1->IsInState(NameToId("On"));
        bool on2 = t.Light2->IsInState(NameToId("On"));
        EXPECT_EQ(on1, on2) << "the two lights switch together";
        return on1;
    }
};

TEST_F(Crossing, LightsStayOnUntilAQuarterSecondAfterTheRearPassedLight2) {
    TrainSystem& t = MakeCrossing(true);
    Step();
    ASSERT_FALSE(LightsOn(t));
    EXPECT_FALSE(t.Train->ActiveSelf()) << "hidden until a run";
    t.StartMoving(0);
    EXPECT_TRUE(t.Busy());

    // Poll every frame: when the lights switch, and how often.
    double onAt = -1, offAt = -1;
    int switches = 0;
    bool was = false;
    for (int i = 0; i < 60 * 6; ++i) {
        Step();
        bool on = LightsOn(t);
        if (on != was) {
            ++switches;
            (on ? onAt : offAt) = Now();
            was = on;
        }
    }
    EXPECT_EQ(switches, 2) << "on at the start, off once, nothing more";
    EXPECT_NEAR(offAt - onAt, 11.0 / 5 + 0.25, 2.0 / 60);
    EXPECT_EQ(HeardCount("OnTrainMove"), 1u);
    EXPECT_FALSE(t.Busy());
    EXPECT_FALSE(t.TrainMoving());
    EXPECT_FALSE(t.Train->ActiveSelf());
}

TEST_F(Crossing, AControlledCrossingRunsOncePerCallAndIsFreeWhenTheTrainIsHidden) {
    TrainSystem& t = MakeCrossing(true, {1, 1});
    RunFor(10);
    EXPECT_EQ(HeardCount("OnTrainMove"), 0u) << "never starts by itself";

    t.StartMoving(0);
    Step();
    EXPECT_TRUE(t.TrainMoving());
    EXPECT_NEAR(t.Train->LocalPosition().x, -9, 0.1);
    EXPECT_NEAR(t.TrainEnd().x, -11, 0.1);
    // 18 units at 5 per second, less the last unit of the end test.
    RunFor(3.3);
    EXPECT_TRUE(t.Busy());
    EXPECT_GT(t.Train->LocalPosition().x, 7);
    RunFor(0.2);
    EXPECT_FALSE(t.Busy());
    EXPECT_FALSE(t.Train->ActiveSelf());
    RunFor(10);
    EXPECT_EQ(HeardCount("OnTrainMove"), 1u);
}

TEST_F(Crossing, AScheduledCrossingStaysBusyForTheWholeRunItWasGivenInItsFirstFrame) {
    GameObject* group = e.CreateObject("Crossings", nullptr, false);
    auto* s = group->AddComponent<ControlExtraVehicleSpawn>();
    s->TimeDelayRange = {1, 1};
    TrainSystem& t = MakeCrossing(false, {100, 100}, group);
    group->SetActive(true);
    EXPECT_TRUE(t.IsControlled());
    // The first decision (first frame) starts a 3.4 s run; the decisions at 1, 2 and 3 s find
    // the crossing busy; the one at 4 s starts the next run.
    RunFor(3.8);
    EXPECT_EQ(HeardCount("OnTrainMove"), 1u);
    RunFor(0.5);
    std::vector<double> runs = HeardAt("OnTrainMove");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(runs[1] - runs[0], 4, 0.05);
}

TEST_F(Crossing, ASelfScheduledCrossingPausesBetweenRuns) {
    TrainSystem& t = MakeCrossing(false, {1, 1});
    RunFor(12);
    EXPECT_FALSE(t.IsControlled());
    // Pause 1 s, run ~3.4 s, pause 1 s, ...
    std::vector<double> runs = HeardAt("OnTrainMove");
    ASSERT_GE(runs.size(), 2u);
    EXPECT_NEAR(runs[0], 1, 0.05);
    EXPECT_NEAR(runs[1] - runs[0], 1 + 17.0 / 5, 0.1);
}

TEST_F(Crossing, ACarThatDrivesIntoTheTrainCrashesAndTheTrainRunsOn) {
    MakeManager();
    // The real crossing turned so that its train runs north across the lane at x = 0.
    GameObject* crossing = FromContent("Templates/Train", {0, 0, 0}, 90);
    ASSERT_NE(crossing, nullptr);
    auto* t = crossing->GetComponent<TrainSystem>();
    ASSERT_NE(t, nullptr);
    t->SetIsControlled(true);
    Step();
    t->StartMoving(0);
    RunFor(1.5);
    traffic_test::Path& lane =
        ChildLane({-6, 0}, Vec2(1, 0),
                  {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
    Step();
    Veloran::Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    RunFor(3);
    EXPECT_EQ(car->CurrentCarStatus(), Veloran::CarStatus::Damaged);
    EXPECT_EQ(gm->GetAccidentCount(), 1);
    EXPECT_EQ(HeardCount("OnTrainHit"), 1u) << "one hit sound for the one contact";
    EXPECT_TRUE(t->TrainMoving()) << "the train does not stop";
    RunFor(6);
    EXPECT_FALSE(t->Busy());
    EXPECT_EQ(HeardCount("OnTrainHit"), 1u);
}

}  // namespace
}  // namespace vehicles_test
