#pragma once
// What the traffic needs of the level it drives in: where the cars report (arrived, angry,
// crashed, gone), whether the level runs and in which mode, the level's car-making step and its
// layer masks. The level controller implements it; lanes, cars and shadows reach it through
// TrafficLevel() and never name the controller.
#include "ViruVeveva/Provided.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace Veloran {

class Cars;
class Path;

class ITrafficLevel {
  public:
    virtual ~ITrafficLevel() = default;

    // ---- reports of the cars ----
    virtual void OnCarFinish(Cars& car) = 0;
    virtual void OnCarHit() = 0;
    virtual void OnCarAngry() = 0;
    virtual void VIPCrashed() = 0;
    /// The car left the level (drove off, or faded out after it was cleared).
    virtual void DestroyCar(Cars& car) = 0;

    // ---- the level's state ----
    virtual bool LevelActive() const = 0;
    virtual bool ChaosMode() const = 0;
    /// Makes a car of the level's templates at the start of `lane`.
    virtual Cars* CreateCar(Path& lane, engine::Vec3 position) = 0;
    /// The layers a lane looks for cars on when it checks whether it is full.
    virtual engine::physics::LayerMask VehicleLayers() const = 0;
    /// The layers a car looks for traffic lights on, beside its own.
    virtual engine::physics::LayerMask TrafficLightLayers() const = 0;
    /// The colour of a car that does not score.
    virtual engine::Color NonScoringCarColor() const = 0;

    /// Where the level's light comes from: the shadows fall away from it.
    static engine::Vec3 LightSourcePosition() { return {-25.0f, -21.9f, 0.0f}; }
};

/// The running level, or null outside one.
inline ITrafficLevel* TrafficLevel() {
    return ViruVeveva::Provided<ITrafficLevel>::Get();
}

}  // namespace Veloran
