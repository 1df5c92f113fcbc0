#pragma once
// A trigger area that switches whether the cars entering it queue behind other cars. A car keeps
// the value of the last such area it entered until it is spawned again.
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

namespace Veloran::VehicleUtilites {

class ChangeStopForCar : public engine::Behaviour {
  public:
    // ---- authored ----
    bool ToggleValue = false;

    void OnTriggerEnter(engine::physics::Collider2D& other) override;

    static void Describe(engine::scene::FieldList<ChangeStopForCar>& f) {
        f.Field("ToggleValue", &ChangeStopForCar::ToggleValue);
    }
};

}  // namespace Veloran::VehicleUtilites
