// Camera conversions between screen pixels (bottom-left origin, y up) and world units.
#include <gtest/gtest.h>

#include "engine/render/render.h"

using namespace engine;
using namespace engine::render;

namespace {

// Checks how a camera maps screen pixels to world units and back on wide, tall and square screens,
// and which camera counts as the main one. The parameterised test sets the screen size, puts an
// orthographic camera away from the origin, compares the centre and two corners with worked
// positions, then sends pixels through both conversions. The screen size is static and outlives a
// test, so the fixture restores it afterwards.
struct Aspect {
    int w, h;
};

class CameraTest : public ::testing::TestWithParam<Aspect> {
  protected:
    Engine e;
    void TearDown() override { Screen::SetSize(1280, 720); }
};

TEST_P(CameraTest, CornersCentreAndRoundTrip) {
    auto [w, h] = GetParam();
    Screen::SetSize(w, h);
    GameObject* o = e.CreateObject("cam");
    o->SetPosition(Vec3(3, -2, -10));
    Camera* cam = o->AddComponent<Camera>();
    cam->orthographicSize = 5;
    float aspect = static_cast<float>(w) / h;
    EXPECT_FLOAT_EQ(cam->Aspect(), aspect);

    Vec2 centre = cam->ScreenToWorld({w * 0.5f, h * 0.5f});
    EXPECT_NEAR(centre.x, 3, 1e-4);
    EXPECT_NEAR(centre.y, -2, 1e-4);
    // Bottom-left pixel corner is the lower-left of the view; y grows upwards.
    Vec2 bl = cam->ScreenToWorld({0, 0});
    // Half the view height is orthographicSize and half the width is that times the aspect: at
    // 1280 x 720 the left edge is 3 - 5 * 1.778, about -5.89.
    EXPECT_NEAR(bl.x, 3 - 5 * aspect, 1e-3);
    EXPECT_NEAR(bl.y, -2 - 5, 1e-3);
    Vec2 tr = cam->ScreenToWorld({static_cast<float>(w), static_cast<float>(h)});
    EXPECT_NEAR(tr.x, 3 + 5 * aspect, 1e-3);
    EXPECT_NEAR(tr.y, -2 + 5, 1e-3);

    for (Vec2 p : {Vec2{0, 0}, Vec2{17, 430}, Vec2{w - 1.0f, 3}, Vec2{w * 0.25f, h * 0.9f}}) {
        Vec2 back = cam->WorldToScreen(cam->ScreenToWorld(p));
        EXPECT_NEAR(back.x, p.x, 1e-2);
        EXPECT_NEAR(back.y, p.y, 1e-2);
    }
    // The third component is a depth in front of the camera: from z = -10, a depth of 10 lands on
    // z = 0.
    Vec3 wp = cam->ScreenToWorldPoint({w * 0.5f, h * 0.5f, 10});
    EXPECT_NEAR(wp.z, 0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Aspects, CameraTest,
                         ::testing::Values(Aspect{1280, 720}, Aspect{720, 1280}, Aspect{1000, 1000},
                                           Aspect{2400, 1080}));

// A camera turned a quarter shows the world turned the other way: the world's right lies below
// the centre, its top to the right; screen and world points still convert both ways.
TEST(CameraTurn, AQuarterTurnShowsTheWorldTurnedAndConvertsBothWays) {
    Engine e;
    Screen::SetSize(400, 800);
    GameObject* o = e.CreateObject("cam");
    o->SetPosition(Vec3(1, 2, -10));
    Camera* cam = o->AddComponent<Camera>();
    cam->orthographicSize = 10;  // 40 pixels per unit
    o->SetRotation(90);
    EXPECT_FLOAT_EQ(cam->Turn(), 90);
    EXPECT_FLOAT_EQ(Camera::UprightRotation(), 90);
    const Vec2 right = cam->WorldToScreen({3, 2});  // two units right of the centre
    EXPECT_NEAR(right.x, 200, 1e-3);
    EXPECT_NEAR(right.y, 400 - 80, 1e-3);
    const Vec2 up = cam->WorldToScreen({1, 3});  // one unit above it
    EXPECT_NEAR(up.x, 200 + 40, 1e-3);
    EXPECT_NEAR(up.y, 400, 1e-3);
    for (Vec2 p : {Vec2{0, 0}, Vec2{17, 430}, Vec2{399, 3}, Vec2{100, 720}}) {
        Vec2 back = cam->WorldToScreen(cam->ScreenToWorld(p));
        EXPECT_NEAR(back.x, p.x, 1e-2);
        EXPECT_NEAR(back.y, p.y, 1e-2);
    }
    Screen::SetSize(1280, 720);
}

TEST(CameraMain, PrefersTaggedEnabledCamera) {
    Engine e;
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera* first = e.CreateObject("a")->AddComponent<Camera>();
    GameObject* b = e.CreateObject("b");
    Camera* tagged = b->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(), first);
    b->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(), tagged);
    // An inactive object's camera is passed over even though it has the tag, so the untagged one
    // is chosen again.
    b->SetActive(false);
    EXPECT_EQ(Camera::Main(), first);
    e.Destroy(&first->Object());
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace
