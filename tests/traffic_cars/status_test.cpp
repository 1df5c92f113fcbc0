// A car's condition: the two anger timers, VIP cars, crashes with their push, clearing by the
// player's touch with the fade-out, and finishing through the lane's end areas.
#include "Game/Traffic/EffectsManager.h"
#include "traffic_fixture.h"

namespace traffic_test {
namespace {

using engine::anim::NameToId;

/// An object with a sprite and nothing else.
class MarkTemplate final : public engine::Template {
  public:
    explicit MarkTemplate(std::string name_) : name(std::move(name_)) {}
    // The name given to the object is what the pulse count searches for, so it must match the name
    // of the template.
    GameObject* Build(engine::Engine& e, GameObject* parent) const override {
        GameObject* o = e.CreateObject(name, parent);
        o->AddComponent<engine::render::SpriteRenderer>();
        return o;
    }
    const std::string& Name() const override { return name; }

  private:
    std::string name;
};

class CarStatusScene : public TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        // Cars of this level start as Normal, so tests that need a VIP call SetVIP themselves.
        EnterLevel(3);
        MakeManager();
    }
    /// A car that waits while it drives off along an endless background lane (the timers run
    /// whenever the car is waiting, moving or not).
    Cars& WaitingCar() {
        // Without end areas nothing despawns or finishes the car, so it can wait for as long as a
        // test runs. The lane is controlled and makes no cars of its own.
        Path& lane = ChildLane({0, 0}, Vec2(1, 0),
                               {.countPoint = false,
                                .probe = false,
                                .roadEnds = false,
                                .nearEnd = false,
                                .controlled = true});
        Step();
        Cars* car = lane.CreateCar();
        // EXPECT, not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_NE(car, nullptr);
        car->StartWaiting();
        return *car;
    }
    static bool IconIn(const Cars& car, const char* state) {
        return car.StatusAnimator()->IsInState(NameToId(state));
    }
};

TEST_F(CarStatusScene, WaitingSignAfterTenSecondsAngerAfterAnotherNinePointNine) {
    // The effects with the red pulse, a plain marked object here.
    GameObject* fxObj = e.CreateObject("Effects", nullptr, false);
    // The effects object is still inactive here, so PulseRed is set before the component starts.
    auto* fx = fxObj->AddComponent<Veloran::EffectsManager>();
    fx->PulseRed = std::make_shared<MarkTemplate>("PulseRed");
    fxObj->SetActive(true);
    auto pulses = [&] {
        int n = 0;
        // The search includes inactive objects, so a pulse that has ended but still exists must be
        // sorted out by ActiveSelf.
        for (engine::render::SpriteRenderer* sr : e.FindAll<engine::render::SpriteRenderer>(true))
            if (sr->Object().Name() == "PulseRed" && sr->Object().ActiveSelf()) ++n;
        return n;
    };
    Cars& car = WaitingCar();
    // 599 frames at 60 per second are 9.98 s, just short of the first timer; the next three frames
    // carry it past 10 s.
    Step(599);
    EXPECT_FALSE(car.Timer1().Done);
    Step(3);  // fires one frame after 10 s of accumulated frame time
    EXPECT_TRUE(car.Timer1().Done);
    EXPECT_TRUE(IconIn(car, "Waiting"));
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Normal);
    EXPECT_EQ(gm->GetAngryCount(), 0);
    EXPECT_EQ(AudioProbe::Plays(audio.WaitTimer), 1u);
    EXPECT_EQ(AudioProbe::Plays(audio.Angry), 0u);

    // This makes 1190 frames, or 19.83 s. The second timer of 9.9 s began at about 10.02 s and so
    // ends near 19.92 s, between this check and the one at 1202 frames.
    Step(588);  // 19.8 s of waiting in all
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Normal);
    Step(12);  // 20.0 s
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Angry);
    EXPECT_EQ(gm->GetAngryCount(), 1);
    EXPECT_EQ(AudioProbe::Plays(audio.Angry), 1u);
    // The status changes at once, but the animator needs a frame to reach the new icon state.
    Step();
    EXPECT_TRUE(IconIn(car, "Angry")) << "the icon shows which car turned angry";
    EXPECT_EQ(pulses(), 1) << "with a short warning pulse";
    car.StopWaiting();  // it drives off its light: still angry
    RunFor(2.0);
    EXPECT_TRUE(IconIn(car, "Angry"));
    EXPECT_EQ(pulses(), 0) << "the pulse is short";
    RunFor(30.0);
    EXPECT_EQ(gm->GetAngryCount(), 1) << "an angry car's timers no longer run";
    EXPECT_EQ(AudioProbe::Plays(audio.Angry), 1u);
    EXPECT_EQ(AudioProbe::Plays(audio.WaitTimer), 1u);
    EXPECT_TRUE(car.IsMoving()) << "an angry car keeps driving";
}

struct AngerCase {
    const char* name;
    bool quick;
    bool noAngry;
    bool vip;
    int signFrame;   // frame on which the waiting sign shows, 0 for never
    bool angryAt21;  // angry after 21 s
};

class Anger : public CarStatusScene, public ::testing::WithParamInterface<AngerCase> {};

// The frame on which the sign first shows tells the modes apart: after 10 s as a rule, at once
// with QuickAngry, never with NoAngry or for a VIP. A car without the sign must not turn angry
// either.
TEST_P(Anger, TimersByMode) {
    const AngerCase& c = GetParam();
    Cars& car = WaitingCar();
    car.ToggleQuickAngry(c.quick);
    car.ToggleNoAngry(c.noAngry);
    // SetVIP comes after the toggles, so the false passed to ToggleNoAngry cannot act on a car
    // that is already a VIP.
    if (c.vip) car.SetVIP();
    int signFrame = 0;
    for (int frame = 1; frame <= 60 * 21; ++frame) {
        Step();
        // The test for 0 keeps the first frame; Done stays true later and would otherwise
        // overwrite it.
        if (!signFrame && car.Timer1().Done) signFrame = frame;
    }
    if (c.signFrame)
        EXPECT_NEAR(signFrame, c.signFrame, 2);
    else
        EXPECT_EQ(signFrame, 0);
    EXPECT_EQ(car.CurrentCarStatus() == CarStatus::Angry, c.angryAt21);
    EXPECT_EQ(gm->GetAngryCount(), c.angryAt21 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Anger,
                         ::testing::Values(AngerCase{"Plain", false, false, false, 601, true},
                                           AngerCase{"QuickAngry", true, false, false, 1, true},
                                           AngerCase{"NoAngry", false, true, false, 0, false},
                                           AngerCase{"Vip", false, false, true, 0, false}),
                         [](const ::testing::TestParamInfo<AngerCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

// QuickAngry skips the wait for the sign but not the second timer. That starts at about frame 1
// and needs 9.9 s, or 594 frames, so the car is still Normal at frame 591 and Angry at 601.
TEST_F(CarStatusScene, QuickAngryTurnsAngryOneSecondTimerLater) {
    Cars& car = WaitingCar();
    car.ToggleQuickAngry(true);
    Step(1);
    EXPECT_TRUE(car.Timer1().Done);
    Step(590);
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Normal);
    Step(10);
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Angry);
}

// The icon is the car's first child and would turn with it, so its rotation has to be set back
// against the parent's 90 degrees.
TEST_F(CarStatusScene, IconStaysUprightWhileTheCarTurns) {
    Path& lane = ChildLane({0, 0}, Vec2(0, 1), {.probe = false, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    Step(5);
    EXPECT_NEAR(car->Object().Rotation(), 90.0f, 0.01f);
    EXPECT_NEAR(car->Object().Child(0)->Rotation(), 0.0f, 1e-4f);
}

TEST_F(CarStatusScene, SetVipWithoutIconLogsAndKeepsNormal) {
    Cars& car = WaitingCar();
    // Removes the animator that shows the status. The frame after it lets the removal take effect,
    // and the log capture starts later so that it holds what SetVIP reports.
    e.Destroy(car.StatusAnimator());
    Step();
    engine::LogCapture log;
    car.SetVIP();
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Normal);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "'Status' Null therefore setting carStatus to Normal"));
}

// ---- crashes ---------------------------------------------------------------------------------

class Crashes : public CarStatusScene {
  protected:
    /// Two scoring cars on crossing lanes that meet at the origin.
    std::pair<Cars*, Cars*> CrossingCars() {
        // Both lanes start 6 units from the origin and their cars are made in the same frame, so
        // they arrive there together. Without end areas a wreck is neither finished nor despawned.
        Path& a =
            ChildLane({-6, 0}, Vec2(1, 0),
                      {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
        Path& b =
            ChildLane({0, -6}, Vec2(0, 1),
                      {.probe = false, .roadEnds = false, .nearEnd = false, .controlled = true});
        Step();
        return {a.CreateCar(), b.CreateCar()};
    }
};

TEST_F(Crashes, EachCarOfACollisionCountsOnceAndStands) {
    auto [a, b] = CrossingCars();
    ASSERT_TRUE(a && b);
    RunFor(3.0);
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    EXPECT_EQ(b->CurrentCarStatus(), CarStatus::Damaged);
    // Accidents are counted per damaged car, so one collision of two cars gives 2.
    EXPECT_EQ(gm->GetAccidentCount(), 2);
    // The crash icon runs through a start state into a lasting one; either is right, depending on
    // when exactly the cars met.
    EXPECT_TRUE(IconIn(*a, "Status_Crash_Start") || IconIn(*a, "Crashed"));
    EXPECT_EQ(AudioProbe::Plays(audio.Crash), 2u) << "one crash sound per car";
    EXPECT_EQ(AudioProbe::Plays(audio.PoliceHit), 0u);

    // More touches between the wrecks change nothing.
    a->Body()->SetVelocity({0, 3});
    RunFor(1.0);
    EXPECT_EQ(gm->GetAccidentCount(), 2);
    EXPECT_EQ(AudioProbe::Plays(audio.Crash), 2u);
}

// A VIP crash adds its own sound to the usual one of each car, so PoliceHit plays once and Crash
// still twice. It also ends the level, whatever the score.
TEST_F(Crashes, VipCrashEndsTheLevel) {
    auto [a, b] = CrossingCars();
    a->SetVIP();
    ASSERT_EQ(a->CurrentCarStatus(), CarStatus::VIP);
    EXPECT_TRUE(AudioProbe::LoopsOn(audio.Police, a->Object())) << "the siren follows the car";
    RunFor(3.0);
    EXPECT_EQ(AudioProbe::Plays(audio.PoliceHit), 1u);
    EXPECT_EQ(AudioProbe::Plays(audio.Crash), 2u);
    EXPECT_TRUE(gm->IsVipCrashed());
    EXPECT_FALSE(gm->LevelActive());
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
}

TEST_F(Crashes, PushTakesTheContactPointInTheCarsOwnFrame) {
    auto [a, b] = CrossingCars();
    // Moved away from the crossing and brought to rest, so that the velocity measured later comes
    // from the handmade contact alone.
    a->Body()->SetPosition({10, 0});
    a->Body()->SetRotation(0);
    a->Body()->SetVelocity({0, 0});
    a->Body()->SetAngularVelocity(0);
    engine::physics::Contact2D contact;
    contact.collider = a->BodyCollider();
    contact.rigidbody = a->Body();
    contact.otherCollider = b->BodyCollider();
    contact.otherRigidbody = b->Body();
    contact.normal = {0, 1};
    contact.points[0] = {10.5f, 0};  // the car's front end, local (0.5, 0)
    contact.pointCount = 1;
    // The handler is called directly, without a physics step, so the point and normal are exactly
    // the ones given.
    a->OnContactEnter(contact);
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    // A push of 0.1 along the upward normal changes the speed by 0.1 divided by the mass.
    EXPECT_NEAR(a->Body()->Velocity().y, 0.1f / a->Body()->Mass(), 1e-4f);
    // The local point (0.5, 0) taken as a world point lies 9.5 behind the body's centre, so the
    // upward shove turns the car clockwise (a world point at its front would turn it the other
    // way).
    EXPECT_LT(a->Body()->AngularVelocity(), 0.0f);
    EXPECT_EQ(gm->GetAccidentCount(), 1);
    a->OnContactEnter(contact);
    EXPECT_EQ(gm->GetAccidentCount(), 1) << "a damaged car is not counted again";
}

TEST_F(Crashes, TouchClearsACrashedCarWhichFadesAndLeavesAfterHalfASecond) {
    auto [a, b] = CrossingCars();
    RunFor(3.0);
    ASSERT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    GameObject* obj = &a->Object();
    a->TapDown();
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Dead);
    EXPECT_EQ(AudioProbe::Plays(audio.CrashClean), 1u);
    EXPECT_TRUE(a->BodyCollider()->IsTrigger()) << "it collides with nothing any more";
    // 15 frames are 0.25 s, half of the 0.5 s fade. The wide bounds on alpha ask for a fade under
    // way without fixing its curve.
    Step(15);
    EXPECT_TRUE(obj->ActiveSelf());
    EXPECT_LT(a->BodySprite()->color.a, 0.8f);
    EXPECT_GT(a->BodySprite()->color.a, 0.2f);
    // 32 frames, or 0.53 s, since the touch: just past the end of the fade.
    Step(17);
    EXPECT_FALSE(obj->ActiveSelf()) << "back in the pool 0.5 s after the touch";
    EXPECT_TRUE(engine::pool::ObjectPool::Get().IsPooled(*obj));
    EXPECT_EQ(b->CurrentCarStatus(), CarStatus::Damaged);
    // Clearing a wreck does not take its accident back off the count.
    EXPECT_EQ(gm->GetAccidentCount(), 2);
}

// A press and a hold are told apart by frames: the frame of the press leaves the wreck alone, and
// the next frame with the pointer still down clears it.
TEST_F(Crashes, HeldTouchClearsTheCrashedCarUnderIt) {
    auto [a, b] = CrossingCars();
    RunFor(3.0);
    ASSERT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    // The wrecks lie together after the crash, so one of them is moved away to leave a single car
    // under the touch.
    b->Body()->SetPosition({0, -30});  // out of reach of the touch
    Path& far = ChildLane({-6, 30}, Vec2(1, 0), {.probe = false, .controlled = true});
    Step();
    Cars* driving = far.CreateCar();
    Step();
    GameObject* camObj = e.CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<engine::render::Camera>();
    // The view has to take in both the wreck near y = 0 and the driving car at y = 30.
    cam->orthographicSize = 40;
    auto screenOf = [cam](const Cars& c) { return cam->WorldToScreen(c.Object().Position().XY()); };
    driver.PointerDown(screenOf(*a));
    Step();  // the press itself is for the lights
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Damaged);
    Step();  // held: the crashed car under the touch is cleared
    EXPECT_EQ(a->CurrentCarStatus(), CarStatus::Dead);
    EXPECT_EQ(b->CurrentCarStatus(), CarStatus::Damaged);
    driver.PointerUp(screenOf(*a));
    driver.PointerDown(screenOf(*driving));
    // One frame for the press and two held, which would have been enough to clear a wreck.
    Step(3);
    EXPECT_EQ(driving->CurrentCarStatus(), CarStatus::Normal) << "only crashed cars are cleared";
    EXPECT_EQ(AudioProbe::Plays(audio.CrashClean), 1u);
}

TEST_F(Crashes, TouchOnACarThatIsNotCrashedDoesNothing) {
    Cars& car = WaitingCar();
    car.TapDown();
    EXPECT_EQ(car.CurrentCarStatus(), CarStatus::Normal);
    EXPECT_EQ(AudioProbe::Plays(audio.CrashClean), 0u);
    EXPECT_FALSE(car.BodyCollider()->IsTrigger());
    // Twice the length of the fade, so a removal started by the touch would have finished.
    RunFor(1.0);
    EXPECT_TRUE(car.Object().ActiveSelf());
}

TEST_F(Crashes, RespawnedCarIsWholeAgain) {
    auto [a, b] = CrossingCars();
    RunFor(3.0);
    GameObject* obj = &a->Object();
    // Read while the car is still on its lane, because the lane is needed after the car has gone
    // to the pool.
    Path* lane = a->CurrentPath();
    a->TapDown();
    RunFor(1.0);
    ASSERT_FALSE(obj->ActiveSelf());
    Cars* again = lane->CreateCar();
    // The checks below mean something only if the same object comes back: it went into the pool
    // faded, as a trigger and marked Dead, and each of these must be undone. Comparing with white
    // also covers alpha.
    ASSERT_EQ(&again->Object(), obj);
    EXPECT_EQ(again->CurrentCarStatus(), CarStatus::Normal);
    EXPECT_FALSE(again->BodyCollider()->IsTrigger());
    EXPECT_EQ(again->BodySprite()->color, engine::Color::White());
    EXPECT_TRUE(again->IsMoving());
    EXPECT_FALSE(again->IsWaiting());
}

// ---- finishing ---------------------------------------------------------------------------------

struct FinishCase {
    const char* name;
    bool countPoint;
    // Set right after creation: VIP through SetVIP, Angry directly, since waiting 20 s for the
    // timers would outlast the drive.
    CarStatus status;  // made before the car reaches the finish area
    int score;
};

class Finishing : public CarStatusScene, public ::testing::WithParamInterface<FinishCase> {};

// With the default length of 12 the car starts inside the first lane-end area, which reaches to
// 1.25, crosses the finish area at 10 and then leaves through the area at 12. The first lane-end
// area must mark it as entered without despawning it.
TEST_P(Finishing, ScoresOnlyNormalAndVipCarsOfScoringLanes) {
    const FinishCase& c = GetParam();
    Path& lane = ChildLane({0, 0}, Vec2(1, 0),
                           {.countPoint = c.countPoint, .probe = false, .controlled = true});
    Step();
    Cars* car = lane.CreateCar();
    ASSERT_NE(car, nullptr);
    GameObject* obj = &car->Object();
    if (c.status == CarStatus::VIP) car->SetVIP();
    if (c.status == CarStatus::Angry) car->SetCurrentCarStatus(CarStatus::Angry);

    RunFor(1.5);
    EXPECT_TRUE(car->IsCrossedRoadEnd()) << "left the first lane-end area: entered the map";
    EXPECT_TRUE(obj->ActiveSelf());
    // Up to the finish area at 10; then inside the far end area at 12.
    for (int i = 0; i < 60 * 3 && gm->CurrentScore() == 0; ++i) Step();
    // A frame lets the icon's animator follow the score. A normal car changes to the finish icon,
    // while a VIP keeps its own.
    if (c.score) {
        Step();
        EXPECT_TRUE(IconIn(*car, c.status == CarStatus::Normal ? "NearEnd" : "VIP"));
    }
    RunFor(0.5);
    EXPECT_EQ(gm->CurrentScore(), c.score);
    EXPECT_EQ(AudioProbe::Plays(audio.ReachedEnd), static_cast<size_t>(c.score));
    // This sound depends on the lane alone: the angry car plays it too, although it does not
    // score.
    EXPECT_EQ(AudioProbe::Plays(audio.WhiteEnter), c.countPoint ? 1u : 0u);
    RunFor(1.5);
    EXPECT_FALSE(obj->ActiveSelf()) << "leaving the second lane-end area despawns the car";
    EXPECT_EQ(gm->CurrentScore(), c.score);
}

INSTANTIATE_TEST_SUITE_P(Cars, Finishing,
                         ::testing::Values(FinishCase{"Normal", true, CarStatus::Normal, 1},
                                           FinishCase{"Vip", true, CarStatus::VIP, 1},
                                           FinishCase{"Angry", true, CarStatus::Angry, 0},
                                           FinishCase{"Background", false, CarStatus::Normal, 0}),
                         [](const ::testing::TestParamInfo<FinishCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

}  // namespace
}  // namespace traffic_test
