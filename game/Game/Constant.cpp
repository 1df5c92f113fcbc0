/*
 * Turns animation names and physics layer names into the numbers that the animation and physics
 * calls work with. Each accessor keeps its result in a function-local static, so the lookup runs
 * on the first call and later calls return the stored value. Nothing is looked up during program
 * start-up, so the values do not depend on the order in which source files are initialised.
 */
#include "Game/Constant.h"

#include "engine/anim/anim.h"
#include "engine/physics/physics.h"

namespace Veloran {

using engine::anim::NameToId;

// Animation ids: the names are those the authored state machines define.
int Constant::Animations::Light_Yellow() {
    static const int id = NameToId("Yellow");
    return id;
}
int Constant::Animations::Light_Red() {
    static const int id = NameToId("Red");
    return id;
}
int Constant::Animations::Light_Green() {
    static const int id = NameToId("Green");
    return id;
}
int Constant::Animations::TrainLight_Toggle() {
    static const int id = NameToId("Toggle");
    return id;
}

int Constant::Animations::CarStatus::Null() {
    static const int id = NameToId("Null");
    return id;
}
int Constant::Animations::CarStatus::Moving() {
    static const int id = NameToId("Moving");
    return id;
}
int Constant::Animations::CarStatus::Waiting() {
    static const int id = NameToId("Waiting");
    return id;
}
int Constant::Animations::CarStatus::VIP() {
    static const int id = NameToId("VIP");
    return id;
}
int Constant::Animations::CarStatus::Breakdown() {
    static const int id = NameToId("Breadown");  // the state machine's spelling
    return id;
}
int Constant::Animations::CarStatus::Breadown_Start() {
    // Here the string has the full spelling and the method name lacks the k, the reverse of
    // Breakdown() above.
    static const int id = NameToId("Status_Breakdown_Start");
    return id;
}
int Constant::Animations::CarStatus::Breakdown_Tag() {
    static const int id = NameToId("Status_Breakdown_Tag");
    return id;
}
int Constant::Animations::CarStatus::Crashed() {
    static const int id = NameToId("Crashed");
    return id;
}
int Constant::Animations::CarStatus::Crashed_Start() {
    static const int id = NameToId("Status_Crash_Start");
    return id;
}
int Constant::Animations::CarStatus::Tick() {
    // The same text as Constant::Tags::TickState but held separately, so a change to one does not
    // reach the other.
    static const int id = NameToId("NearEnd");
    return id;
}
int Constant::Animations::CarStatus::Angry() {
    static const int id = NameToId("Angry");
    return id;
}

int Constant::Animations::UI::Progress_Gain() {
    static const int id = NameToId("Progress_Gain");
    return id;
}
int Constant::Animations::UI::Progress_Lose() {
    static const int id = NameToId("Progress_Lose");
    return id;
}
int Constant::Animations::UI::UI_Cross() {
    static const int id = NameToId("Cross");
    return id;
}

// Layer masks: resolved by name once; an unknown name is logged by the physics layer and gives
// an empty mask.
uint32_t Constant::LayerMasks::CollisionLayer1() {
    // The first answer is final: an empty mask is stored like any other, and the name is not
    // looked up again later in the run.
    static const uint32_t mask = engine::physics::LayerMaskFromNames({"CarCollisionLayer1"}).value;
    return mask;
}
uint32_t Constant::LayerMasks::CollisionLayer2() {
    static const uint32_t mask = engine::physics::LayerMaskFromNames({"CarCollisionLayer2"}).value;
    return mask;
}

}  // namespace Veloran
