// The player's input: when taps are taken at all, a press switches only the first light under
// the finger and never clears a car in the same frame, a held finger clears crashed cars only,
// a press on a screen button stays with the screen, and the switch of every level actor.
#include "Game/Level/GameManager.h"
#include "Game/Traffic/PathGroup.h"
#include "engine/ui/ui.h"
#include "lights_fixture.h"

namespace lights_test {
namespace {

// A wreck is made by setting a car's status, so no test here needs a collision. Presses go through
// the scripted pointer driver at points that Screen() converts with the main camera, which must
// exist at that moment.
class PlayerInput : public LightScene {
  protected:
    /// A scoring car standing crashed at about (x, 0).
    Cars* CrashedCar(float x) {
        // The lane starts one unit before x and has no end areas, so nothing on it takes the car
        // away while a test works with the wreck.
        Path& lane =
            ChildLane({x - 1.0f, 0}, Vec2(1, 0),
                      {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
        Step();
        Cars* car = lane.CreateCar();
        EXPECT_TRUE(car);
        // Setting the status directly leaves a single wreck. A real crash would put a second car
        // near the same finger and blur what a hold has cleared.
        car->SetCurrentCarStatus(CarStatus::Damaged);
        // The car may still roll during this second, so x is only approximate and the callers read
        // the position from the car afterwards.
        RunFor(1.0);
        return car;
    }
};

TEST_F(PlayerInput, TapsCountOnlyWhileTheLevelIsPlaying) {
    TrafficLight& light = Light({2, 2});
    Step();
    struct Phase {
        const char* name;
        std::function<void()> enter;
        bool accepted;
    };
    // The phases share one level and one light and each enter() continues from the phase before,
    // so their order matters. The tap 0.4 s after the start is refused; by "playing" another 0.6 s
    // and 0.2 s have run, which makes at least 1.2 s and is past the 0.5 s delay.
    const std::vector<Phase> phases = {
        {"goal screen", [&] { gm->GameOnGoalScreen(); }, false},
        {"first 0.5 s after the start",
         [&] {
             gm->GameStarted();
             RunFor(0.4);
         },
         false},
        {"playing", [&] { RunFor(0.2); }, true},
        {"paused", [&] { gm->TogglePauseGame(); }, false},
        {"playing again", [&] { gm->TogglePauseGame(); }, true},
        {"after the end",
         [&] {
             gm->LevelCompleted();
             light.Activate();
         },
         false},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        p.enter();
        // An accepted tap leaves the light yellow. Without this reset the yellow from "playing"
        // could carry over into "paused" and look like a tap that was taken.
        light.ToggleRed(true);
        TapAt({2, 2});
        EXPECT_EQ(light.CurrentState(), p.accepted ? State::Yellow : State::Red);
        RunFor(0.6);  // past the double-tap window
    }
}

TEST_F(PlayerInput, PressSwitchesTheLightAndHoldingClearsTheCrashedCarBelowIt) {
    StartPlaying();
    Cars* car = CrashedCar(3);
    ASSERT_EQ(car->CurrentCarStatus(), CarStatus::Damaged);
    const Vec2 at = car->Object().Position().XY();
    // The light goes exactly where the wreck came to rest, so one press lies inside both the tap
    // circle and the car's collider.
    TrafficLight& light = Light(at);
    Step();

    // TapAt would lift the finger again after a frame; the separate down and up keep it pressed
    // across the checks between them.
    driver.PointerDown(Screen(at));
    Step();
    EXPECT_EQ(light.CurrentState(), State::Yellow) << "the press switches the light";
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Damaged) << "not cleared in the press frame";
    // Ten frames give the held finger time to clear the car but are too few for the light to move
    // on from yellow, so the state below still tells one switch from two.
    Step(10);
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Dead) << "holding clears it";
    EXPECT_EQ(light.CurrentState(), State::Yellow) << "one switch per press";
    driver.PointerUp(Screen(at));
    Step();
}

// The counterpart without a light: the car still survives the press frame and goes in the next
// one, so the delay does not depend on the press having hit a light.
TEST_F(PlayerInput, PressOnNothingClearsNoCarInThatFrame) {
    StartPlaying();
    Cars* car = CrashedCar(3);
    const Vec2 at = car->Object().Position().XY();
    driver.PointerDown(Screen(at));
    Step();
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Damaged);
    Step();
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Dead);
    driver.PointerUp(Screen(at));
    Step();
}

TEST_F(PlayerInput, HeldFingerLeavesCarsThatAreNotCrashedAlone) {
    StartPlaying();
    Path& lane = ChildLane({-6, 0}, Vec2(1, 0), {.probe = false, .controlled = true});
    Step();
    Cars* moving = lane.CreateCar();
    ASSERT_TRUE(moving);
    Step();
    Vec2 at = moving->Object().Position().XY();
    driver.PointerDown(Screen(at));
    Step();
    // The pointer is moved to the car before each frame, so the finger stays over it for all 30. A
    // finger held still would soon lose the car, and the status check would then prove nothing.
    for (int i = 0; i < 30; ++i) {
        engine::Engine::Current().Input().QueuePointerMove(
            Screen(moving->Object().Position().XY()));
        Step();
        EXPECT_EQ(moving->CurrentCarStatus(), CarStatus::Normal);
    }
    driver.PointerUp(Screen(at));
    Step();
}

TEST_F(PlayerInput, OnlyTheFirstLightUnderTheCircleSwitches) {
    TrafficLight& first = Light({0.3f, 2});
    TrafficLight& second = Light({-0.3f, 2});
    StartPlaying();
    // With radius 0.4 the circles span x from -0.1 to 0.7 and from -0.7 to 0.1. A tap at x = 0 is
    // inside both, so only the choice of the first can leave the second red.
    TapAt({0, 2});
    EXPECT_EQ(first.CurrentState(), State::Yellow);
    EXPECT_EQ(second.CurrentState(), State::Red);
    EXPECT_EQ(gm->RaycastTrafficLight(), &first);
}

TEST_F(PlayerInput, CarLayerCollidersWithoutACarGiveEmptyEntries) {
    StartPlaying();
    Cars* car = CrashedCar(3);
    const Vec2 at = car->Object().Position().XY();
    ParkedVehicle(at + Vec2(0.2f, 0));
    Step();
    // Moves the pointer without pressing, because a press held into the next frame would clear the
    // car before the list is read.
    engine::Engine::Current().Input().QueuePointerMove(Screen(at));
    Step();
    std::vector<Cars*> hits = gm->RaycastAllCars();
    ASSERT_EQ(hits.size(), 2u);
    // The parked vehicle's collider stays in the list as a null entry, so whoever walks the list
    // has to check each pointer. The order is not fixed here, hence the counting.
    EXPECT_EQ(std::count(hits.begin(), hits.end(), nullptr), 1);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), car), 1);

    driver.PointerDown(Screen(at));
    // The press frame clears nothing, the second frame does, and the null entry beside the car
    // must not stop it.
    Step(2);
    EXPECT_EQ(car->CurrentCarStatus(), CarStatus::Dead);
    driver.PointerUp(Screen(at));
    Step();
}

TEST_F(PlayerInput, PressOnAScreenButtonDoesNotReachTheLight) {
    e.AddSystem<engine::ui::UISystem>(e);
    GameObject* canvas = e.CreateObject("Canvas");
    canvas->AddComponent<engine::ui::Canvas>();
    canvas->AddComponent<engine::ui::GraphicRaycaster>();
    GameObject* button = e.CreateObject("PauseButton", canvas);
    auto* rect = button->AddComponent<engine::ui::RectTransform>();
    // Anchors from (0, 0) to (0.5, 1) with no extra size stretch the button over the left half of
    // the canvas at any resolution. The lights at 25% and 75% of the width then sit in the middle
    // of the covered and the free half.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {0.5f, 1};
    rect->sizeDelta = {0, 0};
    button->AddComponent<engine::ui::Image>();
    button->AddComponent<engine::ui::Button>();

    TrafficLight& underButton = Light(engine::render::Camera::Main()->ScreenToWorld(
        {engine::render::Screen::Width() * 0.25f, engine::render::Screen::Height() * 0.5f}));
    TrafficLight& free = Light(engine::render::Camera::Main()->ScreenToWorld(
        {engine::render::Screen::Width() * 0.75f, engine::render::Screen::Height() * 0.5f}));
    StartPlaying();
    TapAt(underButton.Object().Position().XY());
    EXPECT_EQ(underButton.CurrentState(), State::Red);
    TapAt(free.Object().Position().XY());
    EXPECT_EQ(free.CurrentState(), State::Yellow);
}

TEST_F(PlayerInput, WithoutACameraATapHitsNothing) {
    TrafficLight& light = Light({0, 0});
    StartPlaying();
    // Worked out while the camera still exists, since Screen() goes through Camera::Main(). For
    // the same reason the tap below uses the driver directly instead of TapAt.
    const Vec2 screen = Screen({0, 0});
    e.Destroy(&engine::render::Camera::Main()->Object());
    Step();
    ASSERT_EQ(engine::render::Camera::Main(), nullptr);
    engine::LogCapture log;
    driver.Tap(screen);
    Step(2);
    EXPECT_EQ(light.CurrentState(), State::Red);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(PlayerInput, ToggleInteractablesSwitchesTheActorsFoundAtTheFirstCall) {
    TrafficLight& light = Light({2, 2});
    Path& lane = ChildLane({-6, 0}, Vec2(1, 0), {.probe = false, .controlled = true});
    GameObject* inactive = e.CreateObject("Parked light", nullptr, false);
    inactive->AddComponent<TrafficLight>();
    Step();

    gm->ToggleInteractables(true);  // collects and leaves them active
    EXPECT_TRUE(light.Object().ActiveSelf());
    EXPECT_TRUE(lane.Object().ActiveSelf());

    gm->ToggleInteractables(false);
    EXPECT_FALSE(light.Object().ActiveSelf());
    EXPECT_FALSE(lane.Object().ActiveSelf());
    EXPECT_TRUE(gm->Object().ActiveSelf());

    // An actor made after the first call is not in the list.
    TrafficLight& later = Light({6, 2});
    // Switching it on now does not add it to the list made by the first call, so the last
    // ToggleInteractables(false) must pass it by.
    inactive->SetActive(true);
    gm->ToggleInteractables(true);
    EXPECT_TRUE(light.Object().ActiveSelf());
    EXPECT_TRUE(lane.Object().ActiveSelf());
    gm->ToggleInteractables(false);
    EXPECT_TRUE(later.Object().ActiveSelf());
    EXPECT_TRUE(inactive->ActiveSelf()) << "inactive at the first call: not collected";
}

}  // namespace
}  // namespace lights_test
