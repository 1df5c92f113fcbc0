#pragma once
// The common base of the vehicles that cross a level on their own (trains, trams, straight
// movers). A car that touches a body tagged "ExtraVehicle" finds this component on the body or
// its nearest ancestor and calls GotHit(); the level controller switches every ExtraVehicle on
// and off with the rest of the level.
#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"

class ExtraVehicle : public engine::Behaviour {
  public:
    /// The pause range before a self-scheduled run. Each vehicle kind answers its own
    /// authored range; the base keeps one of its own.
    virtual ViruVeveva::Helper::Range SpawnDelay() const { return spawnDelay; }
    virtual void SetSpawnDelay(ViruVeveva::Helper::Range value) { spawnDelay = value; }
    /// A car ran into the vehicle. The vehicle keeps going; the car handles its own crash.
    virtual void GotHit() {}

  private:
    ViruVeveva::Helper::Range spawnDelay;
};
