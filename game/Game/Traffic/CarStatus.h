#pragma once
#include <cstdint>

namespace Veloran {

/// A car's condition, apart from its moving and waiting flags.
enum class CarStatus : int32_t {
    Normal = 0,   // every spawned car starts here; may wait, grow angry and score
    Angry = 1,    // its anger timers ran out; keeps driving, no longer scores
    VIP = 2,      // police car; never angry; a crash involving it ends the level
    Damaged = 3,  // crashed; stands until the player touches it
    Dead = 4,     // cleared by the player; fading out before it goes back to the pool
};

const char* CarStatusName(CarStatus s);

}  // namespace Veloran
