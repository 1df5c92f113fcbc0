// Trams along their track (one part, three parts at their spacing, the delay of a controlled
// run) and the real plane crossing the map and leaving it.
#include <algorithm>
#include <cmath>

#include "vehicles_fixture.h"

namespace vehicles_test {
namespace {

// Builds a track and a tram in code, steps the engine and checks where the parts are, when they
// left and which sounds were heard. MakeTram leaves a controlled tram idle on its path; a test
// then calls StartMoving, follows the run through Busy, and uses OnTrack to turn a part's position
// back into a distance along the track. The expected numbers rest on a speed of 3 units per
// second. The last test uses the same scene for a plane from the content folder.
class Trams : public VehicleScene {
  protected:
    /// A curved track: west to east with a bend to the north, about 15 units long.
    engine::spline::Spline& Track() {
        GameObject* o = e.CreateObject("Track");
        return *o->AddComponent<engine::spline::Spline>(
            std::vector<Vec3>{{-8, 0, 0}, {-3, 0, 0}, {1, 2, 0}, {3, 5, 0}, {4, 8, 0}});
    }
    /// A tram of `parts` parts (parked far away) on `track`.
    Tram& MakeTram(engine::spline::Spline& track, int parts, bool controlled, Range delay) {
        // The root is created inactive and switched on only after its path, delay and control flag
        // are set, so the tram doesn't start up half configured.
        GameObject* root = e.CreateObject("Tram", nullptr, false);
        for (int i = 0; i < parts; ++i) {
            GameObject* p = e.CreateObject("Part" + std::to_string(i), root);
            p->SetTag("ExtraVehicle");
            engine::physics::SetLayerByName(*p, "Tram");
            p->SetPosition({50, 50, 0});
            p->AddComponent<engine::physics::Rigidbody2D>(engine::physics::BodyType::Kinematic);
            p->AddComponent<engine::physics::BoxCollider2D>(Vec2(1.6f, 0.6f));
        }
        auto* t = root->AddComponent<Tram>();
        t->path = &track;
        t->TramSpawnDelay = delay;
        t->SetIsControlled(controlled);
        root->SetActive(true);
        return *t;
    }
    /// Distance of a point from the track, and how far along the track (units) it lies.
    static std::pair<float, float> OnTrack(const engine::spline::Spline& s, Vec3 p) {
        // Fraction times length gives units: 0.5 on a track of 15 units is 7.5.
        float f = s.ClosestPointFraction(p, 400);
        return {(s.GetPosition(f) - p).Length(), f * s.Length()};
    }
};

TEST_F(Trams, AOnePartTramFollowsItsTrackToTheEnd) {
    engine::spline::Spline& track = Track();
    Tram& t = MakeTram(track, 1, true, {1, 1});
    GameObject& part = *t.Object().Child(0);
    Step();
    t.StartMoving(0);
    float worst = 0;
    double runTime = 0;
    const double started = Now();
    // Waits until a busy step has been timed, then until the tram is idle again; 720 steps cap a
    // run that doesn't end.
    for (int i = 0; i < 60 * 12 && (runTime == 0 || t.Busy()); ++i) {
        Step();
        // The first 0.1 s is left out because worst is a maximum: one sample from the parking
        // place at (50, 50) would spoil it for good.
        if (Now() - started > 0.1 && t.Busy()) {
            worst = std::max(worst, OnTrack(track, part.Position()).first);
            runTime = Now() - started;
        }
    }
    EXPECT_FALSE(t.Busy()) << "the one part is also the last";
    EXPECT_LT(worst, 0.35f) << "the part keeps to the track";
    EXPECT_NEAR(runTime, track.Length() / 3, 0.6) << "at 3 units per second";
    EXPECT_LT((part.Position() - track.GetPosition(1)).Length(), 0.5f) << "stays at the end";
    // Heading along the track's last direction (north-north-east).
    engine::Vec2 dir = track.GetDirection(1);
    float heading = std::atan2(dir.y, dir.x) * engine::kRadToDeg;
    // DeltaAngle compares around the circle, so 359 and 1 degrees differ by 2, not 358.
    EXPECT_LT(std::fabs(engine::Mathf::DeltaAngle(part.Rotation(), heading)), 12);
    EXPECT_EQ(HeardCount("OnTramMove"), 1u);
}

TEST_F(Trams, PartsLeaveAGapApartAndKeepTheirSpacing) {
    engine::spline::Spline& track = Track();
    Tram& t = MakeTram(track, 3, true, {1, 1});
    Step();
    t.StartMoving(0);
    std::vector<double> leftAt(3, -1);
    bool spacingChecked = false;
    const Vec3 start = track.GetPosition(0);
    // One step ahead of now, so a part put at the start by the first step gets time 0.
    const double t0 = Now() + 1.0 / 60;
    for (int i = 0; i < 60 * 10; ++i) {
        Step();
        for (int k = 0; k < 3; ++k)
            if (leftAt[k] < 0 && (t.Object().Child(k)->Position() - start).Length() < 0.2f)
                leftAt[k] = Now() - t0;
        // After 3 s the front is about 9 units along and the last part about 5.5, so all three are
        // between the ends, where spacing can be measured.
        if (!spacingChecked && Now() - t0 > 3) {
            spacingChecked = true;
            float a = OnTrack(track, t.Object().Child(0)->Position()).second;
            float b = OnTrack(track, t.Object().Child(1)->Position()).second;
            float c = OnTrack(track, t.Object().Child(2)->Position()).second;
            EXPECT_NEAR(a - b, 1.75f, 0.2f);
            EXPECT_NEAR(b - c, 1.75f, 0.2f);
        }
        // Idle counts as the end only after the first second, so the loop can't stop before the
        // run has begun.
        if (i > 60 && !t.Busy()) break;
    }
    EXPECT_NEAR(leftAt[0], 0, 0.05);
    // 1.75 units at 3 units per second is 0.583 s.
    EXPECT_NEAR(leftAt[1], 1.75 / 3, 0.05);
    EXPECT_NEAR(leftAt[2], 3.5 / 3, 0.05);
    EXPECT_FALSE(t.Busy());
    // The run ended with the last part: the front reached the end first.
    EXPECT_LT((t.Object().Child(2)->Position() - track.GetPosition(1)).Length(), 0.5f);
}

TEST_F(Trams, AControlledTramIsBusyOnlyFromTheStartOfItsRun) {
    engine::spline::Spline& track = Track();
    Tram& t = MakeTram(track, 2, true, {1, 1});
    // Longer than the 1 s in its delay range, so a tram that scheduled itself would have been
    // heard by now.
    RunFor(5);
    EXPECT_EQ(HeardCount("OnTramMove"), 0u);
    t.StartMoving(2);
    RunFor(1.9);
    EXPECT_FALSE(t.Busy()) << "the delay before the run";
    RunFor(0.2);
    EXPECT_TRUE(t.Busy());
    EXPECT_EQ(HeardCount("OnTramMove"), 1u);
}

TEST_F(Trams, ARestartedRunTakesThePartsBackToTheStart) {
    engine::spline::Spline& track = Track();
    Tram& t = MakeTram(track, 1, true, {1, 1});
    GameObject& part = *t.Object().Child(0);
    Step();
    t.StartMoving(0);
    RunFor(2);
    t.StartMoving(0);
    // Two steps cover about 0.1 units, inside the 0.2 allowed below; the first run had taken the
    // part about 6 units away.
    Step(2);
    EXPECT_LT((part.Position() - track.GetPosition(0)).Length(), 0.2f);
    // One routine drives the part again: it covers 3 units per second along the track.
    float before = OnTrack(track, part.Position()).second;
    RunFor(1);
    EXPECT_NEAR(OnTrack(track, part.Position()).second - before, 3, 0.3);
}

TEST_F(Trams, ASelfScheduledTramRunsAgainAfterItsPause) {
    engine::spline::Spline& track = Track();
    Tram& t = MakeTram(track, 1, false, {1, 1});
    RunFor(15);
    EXPECT_FALSE(t.IsControlled());
    std::vector<double> runs = HeardAt("OnTramMove");
    ASSERT_GE(runs.size(), 2u);
    // This is absolute game time, so the clock has to be near 0 when the tram is switched on.
    EXPECT_NEAR(runs[0], 1, 0.05);
    // For 15 units that is 5 s of running and 1 s of pause, 6 s from start to start.
    EXPECT_NEAR(runs[1] - runs[0], track.Length() / 3 + 1, 0.7);
}

// ---- planes ----

TEST_F(Trams, ThePlaneCrossesTheMapAndLeavesIt) {
    GameObject* plane = FromContent("Templates/Plane", {0, 0, 0}, 0);
    ASSERT_NE(plane, nullptr);
    auto* m = plane->GetComponent<StraightMovingVehicles>();
    ASSERT_NE(m, nullptr);
    m->SetIsControlled(true);
    GameObject& body = *m->Vehicle.Get();
    Step();
    m->StartMoving(0);
    // There is no step in between, so the sound has to come from within StartMoving itself.
    EXPECT_EQ(HeardCount("OnPlaneMove"), 1u) << "the template binds the plane's sound";
    RunFor(m->CompleteInSeconds / 2);
    EXPECT_NEAR(body.LocalPosition().x, (m->StartPos.x + m->EndPos.x) / 2, 0.2);
    // The extra 0.1 s keeps step rounding from ending the wait just before the run does.
    RunFor(m->CompleteInSeconds / 2 + 0.1);
    EXPECT_FALSE(m->Busy());
    EXPECT_NEAR(body.LocalPosition().x, m->EndPos.x, 1e-4);
    m->GotHit();
    EXPECT_EQ(HeardCount("OnPlaneHit"), 1u);
}

}  // namespace
}  // namespace vehicles_test
