#pragma once
// One body moved from a start point to an end point in a straight line at constant speed, again
// and again: vehicles that simply cross the map, such as planes. What it sounds like and what
// happens when a car hits it are two authored events, so the same component serves for
// different vehicles. Runs its own cycle or under a ControlExtraVehicleSpawn.
#include <functional>
#include <vector>

#include "Game/ExtraVehicles/ExtraVehicle.h"
#include "Game/ExtraVehicles/IVehicleMove.h"
#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace Veloran::VehicleUtilites {

/// The audio director's vehicle events a scene file can bind to a vehicle event.
enum class VehicleSound {
    OnTrainMove,
    OnTrainHit,
    OnLongTrainMove,
    OnTramMove,
    OnTramHit,
    OnPlaneMove,
    OnPlaneHit
};
ENGINE_ENUM(VehicleSound, OnTrainMove, OnTrainHit, OnLongTrainMove, OnTramMove, OnTramHit,
            OnPlaneMove, OnPlaneHit)

/// An authored event: the audio calls bound in the file, then the listeners added by code,
/// in the order they were added.
struct VehicleEvent {
    std::vector<VehicleSound> Calls;

    int AddListener(std::function<void()> f);
    void RemoveListener(int id);
    void Invoke() const;

    static void Describe(engine::scene::FieldList<VehicleEvent>& f) {
        f.Field("Calls", &VehicleEvent::Calls);
    }

  private:
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextId = 1;
};

class StraightMovingVehicles : public ExtraVehicle, public IVehicleMove {
  public:
    // ---- authored ----
    /// The moving body (a child of this object).
    engine::ObjectRef Vehicle;
    /// Local positions where each pass begins and ends.
    engine::Vec2 StartPos{-10, 0};
    engine::Vec2 EndPos{10, 0};
    /// Duration of one pass, seconds.
    float CompleteInSeconds = 5;
    /// Pause before each pass (seconds).
    ViruVeveva::Helper::Range TimeDelayRange{5, 10};
    /// Raised when a pass is started (at the start of its delay).
    VehicleEvent OnStartMoving;
    /// Raised when a car hits the vehicle.
    VehicleEvent OnHit;

    // ---- ExtraVehicle ----
    ViruVeveva::Helper::Range SpawnDelay() const override { return TimeDelayRange; }
    void SetSpawnDelay(ViruVeveva::Helper::Range value) override { TimeDelayRange = value; }
    void GotHit() override { OnHit.Invoke(); }

    // ---- IVehicleMove ----
    bool IsControlled() const override { return isControlled; }
    void SetIsControlled(bool value) override { isControlled = value; }
    void StartMoving(float delay) override;
    engine::GameObject& GetSceneObject() override { return Object(); }
    bool Busy() const override { return isBusy; }

    void StartCycle();
    float GetTimeTakenToComplete() const { return CompleteInSeconds; }

    void Start() override;

    static void Describe(engine::scene::FieldList<StraightMovingVehicles>& f) {
        f.Required("Vehicle", &StraightMovingVehicles::Vehicle, "missing the moving body");
        f.Field("StartPos", &StraightMovingVehicles::StartPos);
        f.Field("EndPos", &StraightMovingVehicles::EndPos);
        f.Field("CompleteInSeconds", &StraightMovingVehicles::CompleteInSeconds);
        f.Field("TimeDelayRange", &StraightMovingVehicles::TimeDelayRange);
        f.Field("OnStartMoving", &StraightMovingVehicles::OnStartMoving);
        f.Field("OnHit", &StraightMovingVehicles::OnHit);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    bool isControlled = false;
    bool isBusy = false;
    engine::tween::TweenHandle move;
};

}  // namespace Veloran::VehicleUtilites
