#include "Game/Traffic/UtilityMethods.h"

#include "Game/Traffic/CarStatus.h"

namespace Veloran {

void UtilityMethods::WaitingClass::Update() {
    if (Done) return;
    if (time >= FinishTime) {
        Done = true;
        if (OnFinish) OnFinish();
    }
    // Read after the callback: a callback that resets this countdown leaves it at one delta.
    time += engine::Time::DeltaTime();
}

void UtilityMethods::WaitingClass::Reset() {
    Done = false;
    time = 0;
}

const char* CarStatusName(CarStatus s) {
    switch (s) {
        case CarStatus::Normal:
            return "Normal";
        case CarStatus::Angry:
            return "Angry";
        case CarStatus::VIP:
            return "VIP";
        case CarStatus::Damaged:
            return "Damaged";
        case CarStatus::Dead:
            return "Dead";
    }
    return "Normal";
}

}  // namespace Veloran
