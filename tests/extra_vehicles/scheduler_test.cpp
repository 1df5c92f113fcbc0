// The scheduler: one vehicle at a time, strictly in turn, copies of the first vehicle, a
// scheduler without vehicles; and the straight mover's own cycle and its restarts.
#include "vehicles_fixture.h"

namespace vehicles_test {
namespace {

// Builds a scheduler with movers as its children and records the name and time of each watched
// pass in started. Tests add their vehicles while the root is inactive, then call Go and let time
// run.
class Scheduler : public VehicleScene {
  protected:
    /// A scheduler (inactive until Go) whose decisions come `interval` seconds apart.
    ControlExtraVehicleSpawn& MakeScheduler(float interval, bool alternate = false) {
        root = e.CreateObject("Scheduler", nullptr, false);
        auto* s = root->AddComponent<ControlExtraVehicleSpawn>();
        // Equal ends leave no random spread, so the decisions fall at known times.
        s->TimeDelayRange = {interval, interval};
        s->SpawnAlternate = alternate;
        return *s;
    }
    /// A mover under the scheduler that records when each of its passes is started.
    StraightMovingVehicles& Vehicle(const std::string& name, float complete) {
        StraightMovingVehicles& m = AddMover(e, root, name, complete, {1, 1});
        Watch(m);
        return m;
    }
    void Watch(StraightMovingVehicles& m) {
        std::string name = m.Object().Name();
        m.OnStartMoving.AddListener([this, name] { started.push_back({name, Now()}); });
    }
    void Go() { root->SetActive(true); }
    std::vector<std::string> StartedNames() const {
        std::vector<std::string> out;
        for (const Heard& s : started) out.push_back(s.name);
        return out;
    }

    // Parent for the movers that Vehicle adds; tests of a lone mover assign a plain object
    // instead.
    GameObject* root = nullptr;
    std::vector<Heard> started;
};

TEST_F(Scheduler, OneVehicleSkipsTheDecisionsThatFallWithinItsRun) {
    ControlExtraVehicleSpawn& s = MakeScheduler(1);
    StraightMovingVehicles& v = Vehicle("A", 2.5f);
    Go();
    EXPECT_TRUE(v.IsControlled());
    // Passes start at 0, 3 and 6 s; the next decision that finds the vehicle free, at 9 s, lies
    // outside this run.
    RunFor(7.5);
    // Decisions every second; the pass lasts 2.5 s, so the ones at 1 s and 2 s find it busy.
    ASSERT_EQ(started.size(), 3u);
    EXPECT_NEAR(started[1].time - started[0].time, 3.0, 0.05);
    EXPECT_NEAR(started[2].time - started[1].time, 3.0, 0.05);
    EXPECT_EQ(s.Controlled().size(), 1u);
}

TEST_F(Scheduler, FirstFreeVehicleRunsWhileTheOthersAreBusy) {
    MakeScheduler(1);
    Vehicle("A", 2.5f);
    Vehicle("B", 2.5f);
    Go();
    RunFor(3.5);
    // 0: A, 1: B (A busy), 2: none, 3: A again.
    EXPECT_EQ(StartedNames(), (std::vector<std::string>{"A", "B", "A"}));
}

TEST_F(Scheduler, AlternateRunsTheVehiclesInTurnEvenWhenBusy) {
    ControlExtraVehicleSpawn& s = MakeScheduler(1, true);
    Vehicle("A", 10);
    Vehicle("B", 10);
    Go();
    RunFor(4.5);
    // Five decisions, at 0 to 4 s, go round the list although a pass takes 10 s, so a vehicle that
    // is still moving is started again. The fifth went to A, index 0, which leaves index 1 as the
    // next.
    EXPECT_EQ(StartedNames(), (std::vector<std::string>{"A", "B", "A", "B", "A"}));
    EXPECT_EQ(s.NextSpawnIndex(), 1);
}

TEST_F(Scheduler, CopiesOfTheFirstVehicleShareItsRouteAndRunOnePerDecision) {
    ControlExtraVehicleSpawn& s = MakeScheduler(1);
    s.CreateCopy = true;
    s.copiesCount = 2;
    s.CopyTemplate = std::make_shared<MoverTemplate>();
    StraightMovingVehicles& source = Vehicle("A", 10);
    source.StartPos = {-7, 2};
    source.EndPos = {7, 2};
    source.Object().SetLocalPosition({1, 2, 0});
    Go();
    std::vector<Veloran::VehicleUtilites::IVehicleMove*> all = s.Controlled();
    ASSERT_EQ(all.size(), 3u);
    // Index 0 is the source itself; the copies follow it.
    for (size_t i = 1; i < all.size(); ++i) {
        auto* copy = dynamic_cast<StraightMovingVehicles*>(all[i]);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsControlled());
        EXPECT_EQ(copy->Object().Parent(), root);
        EXPECT_NEAR(copy->Object().LocalPosition().x, 1, 1e-5);
        EXPECT_NEAR(copy->Object().LocalPosition().y, 2, 1e-5);
        EXPECT_EQ(copy->StartPos.x, -7);
        EXPECT_EQ(copy->EndPos.y, 2);
        EXPECT_EQ(copy->CompleteInSeconds, 10);
        // Copies exist only after Go, so they are watched here, before any frame has run and a
        // pass could go unrecorded.
        Watch(*copy);
    }
    RunFor(3.5);
    // 0, 1, 2: one vehicle each; 3: all three are still on their 10 s pass.
    EXPECT_EQ(StartedNames(), (std::vector<std::string>{"A", "MoverCopy", "MoverCopy"}));
    for (auto* v : all) EXPECT_TRUE(v->Busy());
}

TEST_F(Scheduler, BadSetUpsSayWhatIsWrong) {
    engine::LogCapture log;
    {
        ControlExtraVehicleSpawn& s = MakeScheduler(1);
        Go();
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "No IVehicleMove component as child. Turning the script off."));
        EXPECT_FALSE(s.Enabled());
        RunFor(2);
        EXPECT_TRUE(started.empty());
    }
    log.Clear();
    {
        // This second scheduler replaces the first in root, so Vehicle and Go now act on it.
        ControlExtraVehicleSpawn& s = MakeScheduler(1);
        s.CreateCopy = true;
        s.copiesCount = 2;
        Vehicle("A", 0.5f);
        Go();
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "CreateCopy needs a CopyTemplate"));
        EXPECT_EQ(s.Controlled().size(), 1u);
        // The pass takes 0.5 s, so the decisions at 0 and 1 s both find the vehicle free, which
        // makes two starts.
        RunFor(1.5);
        EXPECT_EQ(started.size(), 2u) << "the authored vehicle still runs";
    }
}

TEST_F(Scheduler, TheLevelSwitchesVehiclesAndSchedulersWithItsOtherActors) {
    Veloran::GameManager& manager = MakeManager();
    ControlExtraVehicleSpawn& s = MakeScheduler(1);
    StraightMovingVehicles& scheduled = Vehicle("A", 0.5f);
    // No frame runs between this and the switching off, so the scheduler has made no decision yet.
    Go();
    GameObject* freeRoot = e.CreateObject("Free");
    // B is not watched, so an entry in started can only come from the scheduled vehicle.
    StraightMovingVehicles& free = AddMover(e, freeRoot, "B", 1, {1, 1});
    manager.ToggleInteractables(false);
    EXPECT_FALSE(s.Object().ActiveSelf());
    EXPECT_FALSE(scheduled.Object().ActiveSelf());
    EXPECT_FALSE(free.Object().ActiveSelf());
    manager.ToggleInteractables(true);
    EXPECT_TRUE(s.Object().ActiveSelf());
    EXPECT_TRUE(free.Object().ActiveSelf());
    RunFor(1.5);
    EXPECT_FALSE(started.empty()) << "the first decision comes once the level is on";
}

// ---- the straight mover on its own ----

TEST_F(Scheduler, AMoverOutsideASchedulerRunsItsOwnCycle) {
    root = e.CreateObject("Free");
    StraightMovingVehicles& m = Vehicle("Plane", 5);
    // Replaces the 1 s delay that Vehicle sets, and must do so before the first frame plans a
    // pass.
    m.TimeDelayRange = {2, 2};
    GameObject& body = *m.Vehicle.Get();
    Step();
    EXPECT_FALSE(m.IsControlled());
    ASSERT_EQ(started.size(), 1u) << "the first pass is planned in the first frame";
    const double t0 = started[0].time;
    EXPECT_TRUE(m.Busy());

    // Waits 2 s at the start, then 5 s across, then 0.01 s before the next pause.
    RunFor(1.9);
    EXPECT_NEAR(body.LocalPosition().x, -5, 1e-4);
    RunFor(0.6);
    // The body covers 10 units in 5 s once the 2 s pause is over: about 2.5 s after the plan it is
    // near -5 + 10 * 0.5 / 5 = -4.
    EXPECT_NEAR(body.LocalPosition().x, -5 + 10 * (Now() - t0 - 2) / 5, 0.05);
    RunFor(15);
    ASSERT_GE(started.size(), 3u);
    // One cycle is 2 + 5 + 0.01 = 7.01 s, and two are 14.02 s.
    EXPECT_NEAR(started[1].time - t0, 7.01, 0.04);
    EXPECT_NEAR(started[2].time - t0, 14.02, 0.06);
}

TEST_F(Scheduler, ARestartedPassJumpsBackAndAnnouncesItselfAtOnce) {
    root = e.CreateObject("Driven");
    StraightMovingVehicles& m = Vehicle("Plane", 5);
    // Puts the test in the scheduler's place: without it the mover would plan passes of its own.
    m.SetIsControlled(true);
    GameObject& body = *m.Vehicle.Get();
    RunFor(3);
    EXPECT_TRUE(started.empty()) << "a controlled mover waits for its scheduler";
    EXPECT_FALSE(m.Busy());

    m.StartMoving(0);
    RunFor(2.5);
    EXPECT_NEAR(body.LocalPosition().x, 0, 0.1);
    // The running pass is at its middle, 2.5 of 5 s. No frame runs before the checks below, so the
    // jump and the event must come from the call itself.
    m.StartMoving(0);
    EXPECT_NEAR(body.LocalPosition().x, -5, 1e-5) << "back at the start at once";
    EXPECT_EQ(started.size(), 2u);
    RunFor(5.1);
    EXPECT_FALSE(m.Busy());
    EXPECT_NEAR(body.LocalPosition().x, 5, 1e-4);

    // A long delay: the event comes with the call, the body rests at the start meanwhile.
    m.StartMoving(30);
    EXPECT_EQ(started.size(), 3u);
    // The delay already counts as busy, so a scheduler that looks for a free vehicle passes over
    // one that is waiting.
    EXPECT_TRUE(m.Busy());
    RunFor(1);
    EXPECT_NEAR(body.LocalPosition().x, -5, 1e-5);
}

}  // namespace
}  // namespace vehicles_test
