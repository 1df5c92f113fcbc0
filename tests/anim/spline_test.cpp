// Splines: even spacing by arc length, world-space answers, closest-point search, directions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/core.h"
#include "engine/spline/spline.h"

using namespace engine;
using engine::spline::Spline;

namespace {

class SplineTest : public ::testing::Test {
  protected:
    Spline* Make(std::vector<Vec3> points, bool closed = false) {
        GameObject* o = e.CreateObject("Lane");
        return o->AddComponent<Spline>(std::move(points), closed);
    }
    Engine e;
};

// A lane with a tight bend and control points spaced very unevenly.
const std::vector<Vec3> kBend = {{0, 0, 0}, {1, 0, 0}, {8, 0.5f, 0}, {9, 3, 0}, {9.2f, 9, 0}};
// A loop (a tram track) with unevenly spaced points.
const std::vector<Vec3> kLoop = {{0, 0, 0}, {6, 0, 0}, {8, 3, 0}, {5, 7, 0}, {-1, 5, 0}};

TEST_F(SplineTest, PositionsAtEqualFractionsAreEquallySpaced) {
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        Spline* s = Make(closed ? kLoop : kBend, closed);
        const float len = s->Length();
        ASSERT_GT(len, 0);
        // Steps of 1 % of the length: every chord within 1 % of the mean step.
        std::vector<float> steps;
        Vec3 prev = s->GetPosition(0);
        for (int i = 1; i <= 100; ++i) {
            Vec3 p = s->GetPosition(static_cast<float>(i) * 0.01f);
            steps.push_back((p - prev).Length());
            prev = p;
        }
        float mean = 0;
        for (float st : steps) mean += st;
        mean /= static_cast<float>(steps.size());
        EXPECT_NEAR(mean * 100, len, len * 0.01f);
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], mean, mean * 0.01f) << "step " << i;
        // The curve passes through its control points; an open one starts and ends on them.
        if (!closed) {
            EXPECT_NEAR((s->GetPosition(0) - kBend.front()).Length(), 0, 1e-4f);
            EXPECT_NEAR((s->GetPosition(1) - kBend.back()).Length(), 0, 1e-4f);
        } else {
            EXPECT_NEAR((s->GetPosition(1) - s->GetPosition(0)).Length(), 0, 1e-4f);
        }
    }
}

TEST_F(SplineTest, AnswersInWorldSpaceAndFollowsItsObject) {
    Spline* s = Make({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    EXPECT_NEAR(s->Length(), 10, 1e-3f);
    EXPECT_NEAR(s->GetPosition(0.3f).x, 3, 1e-3f);
    EXPECT_NEAR(s->GetDirection(0.5f).x, 1, 1e-4f);

    s->Object().SetPosition(Vec3(0, 4, 0));
    s->Object().SetRotation(90);
    s->Object().SetLocalScale({2, 2, 1});
    EXPECT_NEAR(s->Length(), 20, 1e-2f);  // rebuilt after the move, without a request
    Vec3 p = s->GetPosition(0.5f);
    EXPECT_NEAR(p.x, 0, 1e-3f);
    EXPECT_NEAR(p.y, 14, 1e-2f);
    Vec2 dir = s->GetDirection(0.5f);
    EXPECT_NEAR(dir.x, 0, 1e-4f);
    EXPECT_NEAR(dir.y, 1, 1e-4f);

    s->SetControlPoints({{0, 0, 0}, {1, 0, 0}});
    EXPECT_NEAR(s->RecomputeLength(), 2, 1e-3f);

    // Degenerate point sets answer without dividing by zero.
    Spline* empty = Make({});
    EXPECT_EQ(empty->Length(), 0);
    EXPECT_EQ(empty->GetPosition(0.5f), empty->Object().Position());
    Spline* twin = Make({{1, 1, 0}, {1, 1, 0}, {4, 1, 0}});
    EXPECT_NEAR(twin->Length(), 3, 1e-2f);
    EXPECT_FALSE(std::isnan(twin->GetPosition(0.1f).x));
}

TEST_F(SplineTest, ClosestPointFractionFindsTheNearestCurvePoint) {
    Spline* s = Make(kBend);
    for (float f : {0.0f, 0.07f, 0.33f, 0.5f, 0.81f, 1.0f}) {
        Vec3 onCurve = s->GetPosition(f);
        EXPECT_NEAR(s->ClosestPointFraction(onCurve, 100), f, 0.002f) << f;
    }
    // A point beside the curve: the answer is a local minimum of the distance.
    Vec3 beside =
        s->GetPosition(0.6f) + Vec3(s->GetDirection(0.6f).y, -s->GetDirection(0.6f).x) * 0.5f;
    float g = s->ClosestPointFraction(beside, 100);
    EXPECT_NEAR(g, 0.6f, 0.01f);
    auto dist = [&](float f) { return (s->GetPosition(f) - beside).Length(); };
    EXPECT_LE(dist(g), dist(g - 0.005f));
    EXPECT_LE(dist(g), dist(g + 0.005f));
    // Past the end of an open curve: its end.
    EXPECT_NEAR(s->ClosestPointFraction({9.3f, 20, 0}, 100), 1.0f, 1e-3f);
}

}  // namespace
