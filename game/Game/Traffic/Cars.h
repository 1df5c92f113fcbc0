#pragma once
// One road vehicle. Every physics step it works out its heading along its lane, looks ahead for
// a red light or a waiting car, eases its speed factor and sets its body's velocity and rotation.
// Every frame it advances its two anger timers while it waits and keeps its status icon upright.
// It reacts to the map's trigger areas (lane ends, light areas, road/bridge changers, the finish
// area) and to contacts (crash, push), and fades out after the player clears it.
//
// A car object: on its root this component (stored disabled in the template), a dynamic body, a
// box collider tagged "Vehicle" and the body sprite; its first child the status icon (sprite and
// animator); somewhere below, a Shadow.
#include <vector>

#include "Game/Traffic/CarStatus.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/UtilityMethods.h"
#include "ViruVeveva/QuickReference2D.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Shadow;

class Cars : public engine::Behaviour {
  public:
    static constexpr float Speed = 3.0f;
    static constexpr float AcceraltionDamp = 2.0f;
    static constexpr float TurnDamp = 12.0f;
    static constexpr float OnHitTorque = 0.1f;
    static constexpr float SplinePrecision = 1.0f;
    static constexpr float WaypointPrecision = 0.3f;
    static constexpr float MinTrafficLightDis = 0.5f;
    static constexpr float DistanceBetweenCars = 0.25f;
    static constexpr float FadeOutTime = 0.5f;
    static constexpr float Wait1Time = 10.0f;
    static constexpr float Wait2Time = 9.9f;
    /// Damping of a wreck's body (per second, linear and angular): the crash push still shoves
    /// it visibly, but a car crashing at full speed comes to rest within about its own length.
    static constexpr float WreckDamping = 5.0f;

    static inline float ObstacleSearchCircleRadius = 0.5f;
    static inline float raycastOffset = ObstacleSearchCircleRadius * 0.5f + 0.1f;

    /// Set at spawn: only cars of the main template may become VIPs.
    bool CanBeVIP = false;

    Cars();

    // ---- status ----
    CarStatus CurrentCarStatus() const { return _carStatus; }
    void SetCurrentCarStatus(CarStatus value);
    /// Fires the icon's "VIP" trigger and answers true; without an icon logs, sets `value` to
    /// Normal and answers false.
    bool VIP(CarStatus& value);
    void SetVIP();
    void GotAngry();
    void Crashed();
    void ChangeStatusToWaiting();
    void ChangeStatusToMoving();
    void ChangeStatusToCrashed();
    void ChangeStatusToVIP();
    /// The player's touch: a crashed car starts fading out.
    void TapDown();
    void StartFading();
    void SetCountPoint(bool b);
    void TurnOff();
    void ToggleQuickAngry(bool val) { QuickAngry = val; }
    void ToggleNoAngry(bool val) { NoAngry = val; }

    // ---- movement ----
    Path* CurrentPath() const { return currentPath.Get(); }
    void SetCurrentPath(Path* p);
    bool IsMoving() const { return Moving; }
    bool IsQuickAngry() const { return QuickAngry; }
    bool IsNoAngry() const { return NoAngry; }
    bool IsStopForOtherCars() const { return StopForOtherCars; }
    bool IsWaiting() const { return Waiting; }
    bool IsCountPoint() const { return CountPoint; }
    bool IsCrossedRoadEnd() const { return CrossedRoadEnd; }
    /// This life of the car has been reported at a finish area (it is reported at most once).
    bool HasFinished() const { return finished; }
    float GetSpeedMul() const { return SpeedMul; }
    float GetSplinePercent() const { return splinePercent; }
    engine::Vec2 GetDirection() const { return direction; }
    engine::Vec2 GetStopPosition() const { return StopPosition; }
    void SetStopPosition(engine::Vec2 p) { StopPosition = p; }
    float Size() const { return mySize; }
    /// What the car is stopped for, or null.
    engine::GameObject* Obstacle() const { return _obstacle.Get(); }
    /// The car's local point (mySize, 0) / (-mySize, 0) in world coordinates.
    engine::Vec2 CarFront() const;
    engine::Vec2 CarBack() const;

    void CheckInFront();
    void ManageSpeedMul();
    void CalculateSplineDirection();
    engine::Vec2 GetCorrectStopLoc(engine::physics::Collider2D& hit);
    void StartWaiting();
    void StopWaiting();
    void StartMoving() { Moving = true; }
    void StopMoving() { Moving = false; }
    void ToggleStopForOtherCars(bool val) { StopForOtherCars = val; }
    void SetSortingOrder(int order);

    engine::anim::Animator* StatusAnimator() const { return Status.Get(); }
    engine::render::SpriteRenderer* BodySprite() const { return _qr.spriteRenderer.Get(); }
    engine::physics::Rigidbody2D* Body() const { return _qr.rigidBody.Get(); }
    engine::physics::BoxCollider2D* BodyCollider() const { return _qr.boxCollider.Get(); }
    const UtilityMethods::WaitingClass& Timer1() const { return _timer1; }
    const UtilityMethods::WaitingClass& Timer2() const { return _timer2; }

    // ---- lifecycle ----
    void OnCreate() override;
    void OnEnable() override;
    void FixedUpdate() override;
    void Update() override;
    void OnTriggerEnter(engine::physics::Collider2D& other) override;
    void OnTriggerLeave(engine::physics::Collider2D& other) override;
    void OnContactEnter(const engine::physics::Contact2D& contact) override;

    static void Describe(engine::scene::FieldList<Cars>& f) { (void)f; }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    /// The body, sprite and box the car needs are all there.
    bool HasParts() const { return _qr.rigidBody && _qr.spriteRenderer && _qr.boxCollider; }

    /// From the crash on the body is damped so the wreck stands; a new life takes it off.
    void DampWreck();
    void UndampWreck();
    void OnTimer1Finished();
    void OnTimer2Finished();
    /// Tells the event observer the car's status (after every change of it).
    void ReportStatus();
    engine::render::SpriteRenderer* IconSprite() const { return iconSprite.Get(); }
    engine::GameObject* Icon() const;

    CarStatus _carStatus = CarStatus::Normal;
    engine::Ref<Path> currentPath;
    bool Moving = true;
    bool QuickAngry = false;
    bool NoAngry = false;
    bool StopForOtherCars = true;
    engine::Ref<engine::anim::Animator> Status;
    engine::Ref<engine::render::SpriteRenderer> iconSprite;
    UtilityMethods::WaitingClass _timer1;
    UtilityMethods::WaitingClass _timer2;
    engine::Ref<Shadow> shadow;
    ViruVeveva::QuickReference2D _qr;
    float splinePercent = 1;
    float SpeedMul = 1;
    float mySize = 0.6f;
    engine::Vec2 direction;
    engine::Vec2 StopPosition;
    bool Waiting = false;
    bool CountPoint = true;
    bool CrossedRoadEnd = false;
    bool finished = false;
    // The body's own drag while it is damped as a wreck.
    bool wreckDamped = false;
    float liveLinearDrag = 0;
    float liveAngularDrag = 0;
    engine::ObjectRef _obstacle;
};

}  // namespace Veloran
