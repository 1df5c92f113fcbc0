// Wrecks of every authored car: the crash push shoves them, they come to rest within about
// their own length and stand there until the player holds a finger on them, however late; the
// same car in its next life drives undamped again and coasts out through its lane's end.
#include "Game/Level/LevelData.h"
#include "engine/platform/platform.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

class Wrecks : public TrafficScene, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        engine::scene::RegisterBuiltinComponents();
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        content = std::make_unique<engine::scene::Content>(VELORAN_CONTENT_DIR);
        EnterLevel(3);
        std::string error;
        auto data = Veloran::LevelData::Parse(
            *content,
            std::string(R"({"Location": "City_Test", "CarNeeded": 20, "SpawnData": {"Main": ")") +
                GetParam() + R"(", "otherCars": []}})",
            "wrecks", error);
        ASSERT_NE(data, nullptr) << error;
        GameObject* o = e.CreateObject("GameManager", nullptr, false);
        gm = o->AddComponent<GameManager>();
        gm->levelData = data;
        gm->VehicleMask =
            engine::physics::LayerMaskFromNames({"CarCollisionLayer1", "CarCollisionLayer2"});
        gm->TrafficLightMask = engine::physics::LayerMaskFromNames({"TrafficLight"});
        o->AddComponent<Veloran::RandomiseCarType>();
        o->SetActive(true);
        GameObject* camObj = e.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->SetPosition({0, 0, -10});
        cam = camObj->AddComponent<engine::render::Camera>();
        cam->orthographicSize = 8;
    }

    /// Two cars at full speed on lanes that cross at the origin; runs until both crashed.
    std::pair<Cars*, Cars*> Crash() {
        Path& a =
            ChildLane({-7, 0}, Vec2(1, 0),
                      {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
        Path& b =
            ChildLane({0, -7}, Vec2(0, 1),
                      {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
        Step();
        Cars* ca = a.CreateCar();
        Cars* cb = b.CreateCar();
        liveAngularDrag = ca->Body()->AngularDrag();
        for (int i = 0; i < 5 * 60; ++i) {
            Step();
            if (ca->CurrentCarStatus() == CarStatus::Damaged &&
                cb->CurrentCarStatus() == CarStatus::Damaged)
                break;
        }
        return {ca, cb};
    }

    /// A person's hold: pressed a little off the car's centre, held half a second.
    void HoldOn(const Cars& car) {
        Vec2 at = cam->WorldToScreen(car.Object().Position().XY() + Vec2(0.15f, -0.1f));
        driver.PointerDown(at);
        RunFor(0.5);
        driver.PointerUp(at);
        Step();
    }

    std::unique_ptr<engine::scene::Content> content;
    engine::render::Camera* cam = nullptr;
    float liveAngularDrag = 0;  // the template's own
};

TEST_P(Wrecks, ComeToRestWithinACarLengthStayAndDriveUndampedInTheirNextLife) {
    auto [a, b] = Crash();
    ASSERT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    ASSERT_EQ(b->CurrentCarStatus(), CarStatus::Damaged);
    const float length = a->BodyCollider()->Size().x;
    // Each car crashed where it is now, give or take the step of the contact.
    const Vec2 crashA = a->Object().Position().XY(), crashB = b->Object().Position().XY();
    RunFor(3.0);
    const Vec2 restA = a->Object().Position().XY(), restB = b->Object().Position().XY();
    EXPECT_GT(Vec2::Distance(crashA, restA) + Vec2::Distance(crashB, restB), 0.1f)
        << "the crash shoves the wrecks";
    EXPECT_LE(Vec2::Distance(crashA, restA), length);
    EXPECT_LE(Vec2::Distance(crashB, restB), length);
    RunFor(30.0);
    EXPECT_LT(Vec2::Distance(restA, a->Object().Position().XY()), 0.02f) << "it stays";
    EXPECT_LT(Vec2::Distance(restB, b->Object().Position().XY()), 0.02f);
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);

    // Cleared, then spawned again on a lane that runs out through its end areas.
    GameObject* obj = &a->Object();
    a->TapDown();
    b->TapDown();
    RunFor(1.0);
    ASSERT_FALSE(obj->ActiveSelf());
    Path& exit =
        SplineLane({{-6, 5, 0}, {0, 5, 0}, {6, 5, 0}}, {.probe = false, .controlled = true});
    Step();
    Cars* again = exit.CreateCar();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(&again->Object() == obj || &again->Object() == &b->Object());
    EXPECT_EQ(again->Body()->LinearDrag(), 0.0f);
    EXPECT_EQ(again->Body()->AngularDrag(), liveAngularDrag);
    GameObject* life = &again->Object();
    RunFor(8.0);
    EXPECT_EQ(gm->CurrentScore(), 1) << "it reached its finish area";
    EXPECT_FALSE(life->ActiveSelf()) << "it coasted out through its lane's end";
}

TEST_P(Wrecks, HoldClearsAWreckWhereItStandsHoweverLate) {
    for (float late : {1.5f, 10.0f, 30.0f}) {
        SCOPED_TRACE(late);
        auto [a, b] = Crash();
        ASSERT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
        RunFor(late);
        ASSERT_EQ(a->CurrentCarStatus(), CarStatus::Damaged) << "nothing cleared it yet";
        GameObject* obj = &a->Object();
        HoldOn(*a);
        EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Dead);
        EXPECT_EQ(b->CurrentCarStatus(), CarStatus::Dead) << "the hold covers both wrecks";
        RunFor(1.0);
        EXPECT_FALSE(obj->ActiveSelf()) << "faded out and back in the pool";
    }
}

INSTANTIATE_TEST_SUITE_P(AuthoredCars, Wrecks,
                         ::testing::Values("Templates/CarSedan", "Templates/CarHatch",
                                           "Templates/CarTaxi", "Templates/CarVan",
                                           "Templates/CarPickup", "Templates/CarCoupe",
                                           "Templates/CarMinibus", "Templates/CarMicro",
                                           "Templates/PoliceCar"),
                         [](const auto& p) { return std::string(p.param).substr(10); });

}  // namespace
}  // namespace traffic_test
