/*
 * Passes the area's ToggleValue to the Cars component of an entering object tagged Vehicle; other
 * objects, and vehicles without that component, are ignored.
 */
#include "Game/Traffic/ChangeStopForCar.h"

#include "Game/Constant.h"
#include "Game/Traffic/Cars.h"

namespace Veloran::VehicleUtilites {

ENGINE_COMPONENT(ChangeStopForCar);

void ChangeStopForCar::OnTriggerEnter(engine::physics::Collider2D& other) {
    engine::GameObject& o = other.Object();
    if (!o.CompareTag(Constant::Tags::Vehicle)) return;
    if (Cars* car = o.GetComponent<Cars>()) car->ToggleStopForOtherCars(ToggleValue);
}

}  // namespace Veloran::VehicleUtilites
