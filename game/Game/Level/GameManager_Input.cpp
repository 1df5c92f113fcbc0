// The player's input of a level (one pointer: a press switches the light under it, a held touch
// clears the crashed cars under it) and the switch of every level actor.
#include <vector>

#include "Game/ExtraVehicles/ControlExtraVehicleSpawn.h"
#include "Game/ExtraVehicles/ExtraVehicle.h"
#include "Game/Level/GameManager.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/PathGroup.h"
#include "Game/Traffic/TrafficLight.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace Veloran {

namespace {

/// The primary pointer in world coordinates (x, y) through the main camera. Without a camera
/// there is no world point under the finger: one error line, and the point lies far outside
/// every map so that nothing is hit.
engine::Vec2 TouchPoint() {
    const engine::Vec2 screen = engine::Engine::Current().Input().PointerPosition();
    if (const engine::render::Camera* cam = engine::render::Camera::Main())
        return cam->ScreenToWorld(screen);
    static bool reported = false;
    if (!reported) {
        reported = true;
        engine::Log::Error("GameManager: no camera to turn the touch into a map point");
    }
    return {1e9f, 1e9f};
}

/// Hits of the area query, reused by every call (everything runs on the main thread).
std::vector<engine::physics::Collider2D*>& Hits() {
    static std::vector<engine::physics::Collider2D*> hits;
    return hits;
}

/// Every collider overlapping the tap circle, restricted to `mask`, in the physics order.
const std::vector<engine::physics::Collider2D*>& AreaQuery(float radius,
                                                           engine::physics::LayerMask mask) {
    std::vector<engine::physics::Collider2D*>& hits = Hits();
    engine::physics::Physics().OverlapCircleAll(TouchPoint(), radius, mask, hits);
    return hits;
}

template <typename T>
void Collect(std::vector<engine::ObjectRef>& out) {
    for (T* c : engine::Engine::Current().FindAll<T>()) out.emplace_back(&c->Object());
}

}  // namespace

void GameManager::ManageInput() {
    if (!processInput || !levelActive || gamePaused) return;
    const engine::Input& input = engine::Engine::Current().Input();
    if (input.PointerDown()) {
        // A press that lands on a button of a screen belongs to that screen.
        if (engine::ui::IsPointerOverUI()) return;
        if (TrafficLight* light = RaycastTrafficLight()) light->OnTapDown();
        return;
    }
    if (!input.PointerHeld()) return;
    // Collected first: clearing a car may change what the query would answer.
    std::vector<engine::Ref<Cars>> cars;
    for (Cars* c : RaycastAllCars()) cars.emplace_back(c);
    for (const engine::Ref<Cars>& ref : cars) {
        Cars* c = ref.Get();
        if (!c || !c->Enabled()) continue;
        if (c->CurrentCarStatus() == CarStatus::Damaged) c->TapDown();
    }
}

TrafficLight* GameManager::RaycastTrafficLight() {
    for (engine::physics::Collider2D* hit : AreaQuery(TapRadius, TrafficLightMask))
        if (TrafficLight* light = hit->Object().GetComponent<TrafficLight>()) return light;
    return nullptr;
}

std::vector<Cars*> GameManager::RaycastAllCars() {
    const std::vector<engine::physics::Collider2D*>& hits = AreaQuery(TapRadius, VehicleMask);
    std::vector<Cars*> cars(hits.size(), nullptr);
    for (size_t i = 0; i < hits.size(); ++i) cars[i] = hits[i]->Object().GetComponent<Cars>();
    return cars;
}

void GameManager::ToggleInteractables(bool toggleVal) {
    if (!interactablesCollected) {
        interactablesCollected = true;
        allInteractables.clear();
        Collect<Path>(allInteractables);
        Collect<PathGroup>(allInteractables);
        Collect<Cars>(allInteractables);
        Collect<ExtraVehicle>(allInteractables);
        Collect<TrafficLight>(allInteractables);
        Collect<ControlExtraVehicleSpawn>(allInteractables);
    }
    for (const engine::ObjectRef& ref : allInteractables)
        if (engine::GameObject* o = ref.Get()) o->SetActive(toggleVal);
}

}  // namespace Veloran
