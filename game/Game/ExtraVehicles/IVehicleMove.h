#pragma once
// What a scheduler needs of a vehicle it drives: take it over, start one run, see whether it
// is still busy with the last one.
#include "engine/core/core.h"

namespace Veloran::VehicleUtilites {

class IVehicleMove {
  public:
    virtual ~IVehicleMove() = default;
    /// True: a scheduler drives this vehicle and it never starts a run by itself.
    virtual bool IsControlled() const = 0;
    virtual void SetIsControlled(bool value) = 0;
    /// Starts one run after `delay` seconds of game time.
    virtual void StartMoving(float delay) = 0;
    /// The vehicle's own scene object (the one a copy is made of).
    virtual engine::GameObject& GetSceneObject() = 0;
    /// A run is scheduled or under way.
    virtual bool Busy() const = 0;
};

}  // namespace Veloran::VehicleUtilites
