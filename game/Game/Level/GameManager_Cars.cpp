// GameManager: car creation from the level's templates and car removal.
#include <algorithm>
#include <cmath>

#include "Game/Constant.h"
#include "Game/Level/GameManager.h"
#include "Game/Level/RandomiseCarType.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/pool/pool.h"

namespace Veloran {

Cars* GameManager::CreateCar(Path& p, engine::Vec3 position) {
    if (ChaosMode() && p.CountPoint) return CreateCarForChaosMode(p, position);

    // Main owns the draws 1..100; each other template owns the next block of 100.
    const int n = static_cast<int>(CarsData.otherCars.size());
    const int a = engine::Random::RangeInclusive(1, 100 * n + 100);
    const int index = CarsData.TemplateIndexForDraw(a);

    Cars* car = MakeCar(p, position, index);
    if (car && p.CountPoint) {
        // (a switched-off VIP rule makes no VIP cars)
        RandomiseCarType* r = GetComponent<RandomiseCarType>();
        if (r && r->Enabled()) r->TestCar(*car);
    }
    return car;
}

Cars* GameManager::CreateCarForChaosMode(Path& p, engine::Vec3 position) {
    Cars* car = MakeCar(p, position, 0);
    if (car) car->SetVIP();
    return car;
}

Cars* GameManager::MakeCar(Path& p, engine::Vec3 position, int templateIndex) {
    engine::Vec2 heading;
    p.CorrectDirection(heading);
    const float rotation = std::atan2(heading.y, heading.x) * Constant::RadToDeg;

    const engine::Template* t = CarsData.TemplateAt(templateIndex);
    if (!t) {
        engine::Log::Errorf("GameManager: car template {} of this level is missing; no car made",
                            templateIndex);
        return nullptr;
    }
    engine::GameObject* obj = engine::pool::ObjectPool::Get().Spawn(*t, position, rotation);
    Cars* car = obj ? obj->GetComponent<Cars>() : nullptr;
    if (!car) {
        engine::Log::Errorf("GameManager: template '{}' has no Cars component", t->Name());
        if (obj) engine::pool::ObjectPool::Get().Return(*obj);
        return nullptr;
    }
    car->SetCurrentPath(&p);
    // A pooled car may come back still enabled (it drove off its spline's end enabled, or was
    // never disabled); the reset must run with the new lane either way.
    if (car->Enabled()) car->SetEnabled(false);
    car->SetEnabled(true);
    car->CanBeVIP = templateIndex == 0;
    car->SetCountPoint(p.CountPoint);
    // A pooled car comes back as the same component: listed once, at its latest spawn.
    const engine::Ref<Cars> ref(car);
    std::erase_if(spawnedCars, [&](const engine::Ref<Cars>& r) { return r == ref || !r; });
    spawnedCars.push_back(ref);
    ViruVeveva::GameEvents::Emit("car", "spawn", "car", obj->InstanceId(), "lane",
                                 p.Object().Name(), "template", t->Name(), "status",
                                 CarStatusName(car->CurrentCarStatus()));
    return car;
}

void GameManager::DestroyCar(Cars& c) {
    ViruVeveva::GameEvents::Emit("car", "despawn", "car", c.Object().InstanceId(), "status",
                                 CarStatusName(c.CurrentCarStatus()));
    std::erase(spawnedCars, engine::Ref<Cars>(&c));
    c.SetEnabled(false);
    engine::pool::ObjectPool::Get().Return(c.Object());
}

}  // namespace Veloran
