/*
 * Decides by a random draw whether a newly made car becomes a VIP, with a one-time guarantee that
 * Start arms.
 */
#include "Game/Level/RandomiseCarType.h"

#include "Game/Level/GameManager.h"
#include "Game/Level/SceneLoader.h"
#include "Game/Traffic/Cars.h"

namespace Veloran {

ENGINE_COMPONENT(RandomiseCarType);

void RandomiseCarType::Start() {
    _firstVIP = SceneLoader::CurrentLevelIndex() == First_VIP_Level;
}

bool RandomiseCarType::CanSpawnVIP(const Cars& car) const {
    GameManager* gm = GameManager::Instance();
    bool chaos = gm && gm->ChaosMode();
    return (SceneLoader::CurrentLevelIndex() >= First_VIP_Level || chaos) && car.CanBeVIP;
}

void RandomiseCarType::TestCar(Cars& car) {
    int a = engine::Random::RangeInclusive(1, 100);
    if (!CanSpawnVIP(car)) return;
    // Draws 90 to 100 pass with a chance of 10; _firstVIP lets the first eligible car through
    // whatever it drew.
    if (a < 100 - VIPSpawnChance && !_firstVIP) return;
    car.SetVIP();
    car.ToggleNoAngry(true);
    _firstVIP = false;
}

}  // namespace Veloran
