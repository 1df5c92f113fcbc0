#pragma once
// A tram of several parts (the direct children of the tram's object, front part first) that
// runs along a spline track. The parts leave the start of the track one after the other, a
// fixed spacing apart, each steering toward a point that moves along the track ahead of it.
// Runs on its own timer or under a ControlExtraVehicleSpawn.
#include "Game/ExtraVehicles/ExtraVehicle.h"
#include "Game/ExtraVehicles/IVehicleMove.h"
#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/spline/spline.h"

namespace Veloran::VehicleUtilites {

class Tram : public ExtraVehicle, public IVehicleMove {
  public:
    // ---- authored ----
    /// The track.
    engine::Ref<engine::spline::Spline> path;
    /// Pause before each self-scheduled run (seconds).
    ViruVeveva::Helper::Range TramSpawnDelay{10, 20};

    /// Speed of every part, world units per second.
    float speed = 3;
    /// Spacing of consecutive parts along the track.
    float DistanceBetweenTramParts = 1.75f;
    /// Step, in percent of the track, by which a part's target point advances.
    static constexpr float SplinePrecision = 1;
    /// Distance at which a part's target point advances.
    static constexpr float WaypointPrecision = 0.3f;
    /// Rotation smoothing rate, per second.
    static constexpr float TurnDamp = 20;

    // ---- ExtraVehicle ----
    ViruVeveva::Helper::Range SpawnDelay() const override { return TramSpawnDelay; }
    void SetSpawnDelay(ViruVeveva::Helper::Range value) override { TramSpawnDelay = value; }
    void GotHit() override;

    // ---- IVehicleMove ----
    bool IsControlled() const override { return isControlled; }
    void SetIsControlled(bool value) override { isControlled = value; }
    void StartMoving(float delay) override;
    engine::GameObject& GetSceneObject() override { return Object(); }
    bool Busy() const override { return isBusy; }

    float RandomTime() const { return TramSpawnDelay.Random(); }
    /// Starts the parts one after the other.
    engine::Routine TramSpawn();
    /// Drives one part from the start to the end of the track, one move per physics step.
    engine::Routine TramFixedUpdate(engine::ObjectRef part, bool isLast);

    void Start() override;

    static void Describe(engine::scene::FieldList<Tram>& f) {
        f.Field("path", &Tram::path);
        f.Field("TramSpawnDelay", &Tram::TramSpawnDelay);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    bool isControlled = false;
    bool isBusy = false;
};

}  // namespace Veloran::VehicleUtilites
