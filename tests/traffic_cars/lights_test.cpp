// Cars at traffic lights: a scoring car stops at a red light's stop marker and waits; it goes on
// when the light opens; a single tap lets exactly one car through; background cars drive on;
// the car behind queues; leaving the light's leave area ends the waiting.
#include "Game/Traffic/TrafficLight.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

using Veloran::TrafficLight;

class AtLights : public TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        EnterLevel(3);
        MakeManager();
    }
    /// A light across the lane y = 0 at x = `at`: detector collider on the "TrafficLight"
    /// layer, stop marker 0.6 before it, centre area on it and leave area 1.5 past it.
    TrafficLight& Light(float at) {
        GameObject* light = e.CreateObject("Light", nullptr, false);
        light->SetTag("TrafficLight");
        light->SetPosition({at, 0, 0});
        auto* tl = light->AddComponent<TrafficLight>();
        GameObject* detector = e.CreateObject("Detector", light);
        engine::physics::SetLayerByName(*detector, "TrafficLight");
        detector->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.4f, 1.5f))
            ->SetIsTrigger(true);
        GameObject* stop = e.CreateObject("Stop", light);
        stop->SetLocalPosition({-0.6f, 0, 0});
        tl->StopPosition = stop;
        GameObject* center = e.CreateObject("Center", light);
        center->SetTag("TrafficLight_Center");
        center->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.2f, 1.5f))->SetIsTrigger(true);
        GameObject* leave = e.CreateObject("Leave", light);
        leave->SetTag("TrafficLight_Leave");
        leave->SetLocalPosition({1.5f, 0, 0});
        leave->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.2f, 1.5f))->SetIsTrigger(true);
        light->SetActive(true);
        return *tl;
    }
    Path& Lane(bool countPoint = true) {
        return ChildLane(
            {0, 0}, Vec2(1, 0),
            {.countPoint = countPoint, .probe = false, .length = 30, .controlled = true});
    }
};

TEST_F(AtLights, RedLightStopsAScoringCarAtItsMarkerUntilItOpens) {
    TrafficLight& light = Light(8);
    Path& lane = Lane();
    Step();
    Cars* car = lane.CreateCar();
    RunFor(4.0);
    EXPECT_FALSE(car->IsMoving());
    EXPECT_TRUE(car->IsWaiting());
    EXPECT_NEAR(car->GetStopPosition().x, 7.4f, 1e-4f);
    EXPECT_GT(car->CarFront().x, 7.25f);
    EXPECT_LE(car->CarFront().x, 7.4f);
    EXPECT_NEAR(car->Body()->Velocity().x, 0.0f, 1e-3f);

    light.ToggleGreen();
    RunFor(2.5);
    EXPECT_TRUE(car->IsMoving());
    EXPECT_GT(car->Object().Position().x, 9.6f) << "through the leave area";
    EXPECT_FALSE(car->IsWaiting()) << "leaving the light's leave area ends the waiting";
    EXPECT_TRUE(light.isGreen()) << "a green light stays green";
}

TEST_F(AtLights, OneTapLetsOneCarThroughAndTheLightClosesBehindIt) {
    TrafficLight& light = Light(8);
    Path& lane = Lane();
    Step();
    Cars* first = lane.CreateCar();
    RunFor(1.0);
    Cars* second = lane.CreateCar();
    RunFor(4.0);
    ASSERT_FALSE(first->IsMoving());
    ASSERT_FALSE(second->IsMoving());
    EXPECT_EQ(second->Obstacle(), &first->Object()) << "queued behind the waiting car";

    light.OnTapDown();  // red -> yellow, armed
    ASSERT_TRUE(light.isGreen());
    ASSERT_FALSE(light.IsGreen());
    RunFor(3.0);
    EXPECT_GT(first->Object().Position().x, 10.0f) << "the first car went through";
    EXPECT_FALSE(light.isGreen()) << "the car that passed the centre closed the light";
    EXPECT_FALSE(second->IsMoving()) << "the second car stops at the red light again";
    EXPECT_EQ(AudioProbe::Plays(audio.WhitePass), 1u) << "one car left the light's centre";
    EXPECT_NEAR(second->GetStopPosition().x, 7.4f, 1e-4f);
    EXPECT_EQ(gm->GetAccidentCount(), 0);
}

TEST_F(AtLights, BackgroundCarDrivesThroughARedLight) {
    TrafficLight& light = Light(8);
    Path& lane = Lane(false);
    Step();
    Cars* car = lane.CreateCar();
    RunFor(4.0);
    EXPECT_FALSE(light.isGreen());
    EXPECT_GT(car->Object().Position().x, 10.0f);
    EXPECT_FALSE(car->IsWaiting());
    EXPECT_EQ(AudioProbe::Plays(audio.WhitePass), 1u) << "every car passing a light is heard";
}

TEST_F(AtLights, CarWhoseFrontIsAlreadyAtTheLightDoesNotStop) {
    Light(1.0f);  // the car's front (0.6) is within 0.5 of the light at spawn
    Path& lane = Lane();
    Step();
    Cars* car = lane.CreateCar();
    RunFor(1.0);
    EXPECT_TRUE(car->IsMoving());
    EXPECT_FALSE(car->IsWaiting());
    EXPECT_GT(car->Object().Position().x, 2.5f);
}

TEST_F(AtLights, WaitingAtALightLongEnoughMakesTheDriverAngry) {
    Light(8);
    Path& lane = Lane();
    Step();
    Cars* car = lane.CreateCar();
    RunFor(23.0);
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Angry);
    EXPECT_EQ(gm->GetAngryCount(), 1);
    EXPECT_FALSE(car->IsMoving()) << "an angry car still waits at the red light";
}

}  // namespace
}  // namespace traffic_test
