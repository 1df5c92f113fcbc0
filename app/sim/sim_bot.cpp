/*
 * Plays a level by watching cars and lights and queuing presses on the shared pointer. The first
 * `Think` with `surveyed` unset collects the lights and groups them into junctions; later calls
 * reuse that list. Each call refreshes how long junctions stay busy and how long cars have waited
 * or been wrecked, then makes at most one decision: hold on a wreck, or open a light for the
 * longest waiting car it can serve. The times kept between calls are what the reaction delay is
 * measured against.
 */
#include "sim_bot.h"

#include <algorithm>
#include <numeric>

#include "Game/Level/GameManager.h"
#include "Game/Traffic/CarStatus.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/TrafficLight.h"

namespace sim {

namespace {

// A light without a stop marker is placed by its own position.
engine::Vec2 StopPoint(const Veloran::TrafficLight& light) {
    const engine::GameObject* marker = light.StopPosition.Get();
    return (marker ? marker : &light.Object())->Position().XY();
}

// Follows parents up to the group's root, the entry that is its own parent.
int Find(std::vector<int>& parent, int i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)];
    return i;
}

}  // namespace

// Groups lights whose stop points lie within `radius`, directly or through others: with radius 5
// and stops at x = 0, 4 and 8, all three share a junction although the outer two are 8 apart. The
// result runs parallel to `found`.
std::vector<int> GroupJunctions(const std::vector<Veloran::TrafficLight*>& found, float radius,
                                int& count) {
    std::vector<int> parent(found.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = i + 1; j < found.size(); ++j)
            if (engine::Vec2::Distance(StopPoint(*found[i]), StopPoint(*found[j])) <= radius)
                parent[static_cast<size_t>(Find(parent, static_cast<int>(j)))] =
                    Find(parent, static_cast<int>(i));
    // Numbers the roots densely in order of appearance, since the numbers index
    // `junctionOpenUntil`. `emplace` keeps an existing entry, so roots 0, 0, 3 become 0, 0, 1.
    std::map<int, int> ids;
    std::vector<int> out;
    for (size_t i = 0; i < found.size(); ++i) {
        const int root = Find(parent, static_cast<int>(i));
        out.push_back(ids.emplace(root, static_cast<int>(ids.size())).first->second);
    }
    count = static_cast<int>(ids.size());
    return out;
}

void BasicBot::Survey() {
    // Lights are seen once per scene, inactive ones too (the goal screen switches them off).
    lights.clear();
    std::vector<Veloran::TrafficLight*> found = engine.FindAll<Veloran::TrafficLight>(true);
    int count = 0;
    const std::vector<int> junction = GroupJunctions(found, JunctionRadius, count);
    for (size_t i = 0; i < found.size(); ++i)
        lights.push_back({engine::ObjectRef(&found[i]->Object()), junction[i]});
    junctionOpenUntil.assign(static_cast<size_t>(count), 0.0);
    waitingSince.clear();
    crashedSince.clear();
}

void BasicBot::Think(double now) {
    if (!surveyed) {
        surveyed = true;
        Survey();
    }
    // A junction stays busy while any of its lights is open, and a little after.
    for (const Light& l : lights) {
        // The light may have gone since the survey, so the reference is resolved anew and tested
        // on each call.
        engine::GameObject* o = l.object.Get();
        auto* light = o ? o->GetComponent<Veloran::TrafficLight>() : nullptr;
        if (light && o->ActiveInHierarchy() && light->isGreen())
            junctionOpenUntil[static_cast<size_t>(l.junction)] =
                std::max(junctionOpenUntil[static_cast<size_t>(l.junction)], now + Clearance);
    }

    // Leaving here skips the car maps, so first-seen times survive a pause; the busy times above
    // are already updated.
    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    if (!gm || !gm->LevelActive() || gm->GamePaused() || !gm->ProcessInput()) return;

    // What the cars show: crashed ones, and the scoring cars standing at a light.
    Veloran::Cars* crashed = nullptr;
    // Rebuilt on every pass: a car that has moved on is not copied over, and its next wait starts
    // from zero.
    std::map<int32_t, double> stillWaiting, stillCrashed;
    struct Waiter {
        double since;
        engine::GameObject* light;
    };
    std::vector<Waiter> waiters;
    for (const engine::Ref<Veloran::Cars>& ref : gm->SpawnedCars()) {
        Veloran::Cars* car = ref.Get();
        if (!car || !car->Enabled() || !car->Object().ActiveInHierarchy()) continue;
        const Veloran::CarStatus s = car->CurrentCarStatus();
        if (s == Veloran::CarStatus::Damaged) {
            const int32_t id = car->Object().InstanceId();
            auto it = crashedSince.find(id);
            const double since = it == crashedSince.end() ? now : it->second;
            stillCrashed[id] = since;
            // With a reaction of 1.5 s, a wreck first seen at 12.0 can be chosen from 13.5 on.
            if (!crashed && now - since >= reaction) crashed = car;
            continue;
        }
        if (!car->IsWaiting() || !car->IsCountPoint()) continue;
        if (s != Veloran::CarStatus::Normal && s != Veloran::CarStatus::VIP) continue;
        const int32_t id = car->Object().InstanceId();
        auto it = waitingSince.find(id);
        const double since = it == waitingSince.end() ? now : it->second;
        stillWaiting[id] = since;
        // A car stopped by something other than a light keeps its waiting time but adds no
        // candidate.
        engine::GameObject* obstacle = car->Obstacle();
        engine::GameObject* lightObject = obstacle ? obstacle->Parent() : nullptr;
        if (lightObject && lightObject->GetComponent<Veloran::TrafficLight>())
            waiters.push_back({since, lightObject});
    }
    // Stored before the pointer test, so waits keep counting while the pointer is busy.
    waitingSince.swap(stillWaiting);
    crashedSince.swap(stillCrashed);

    if (!pointer.FreeFor("bot", now)) return;
    if (crashed) {
        Action a;
        a.kind = Action::Kind::Hold;
        a.time = now;
        a.world = crashed->Object().Position().XY();
        a.holdSeconds = ClearHoldSeconds;
        a.source = "bot";
        pointer.Queue(a);
        return;
    }
    // Longest wait first; equal waits keep the order of the spawned cars.
    std::stable_sort(waiters.begin(), waiters.end(),
                     [](const Waiter& a, const Waiter& b) { return a.since < b.since; });
    for (const Waiter& w : waiters) {
        if (now - w.since < reaction) continue;
        auto* light = w.light->GetComponent<Veloran::TrafficLight>();
        if (!light || light->isGreen() || !light->TakePlayerInput()) continue;
        auto it = std::find_if(lights.begin(), lights.end(),
                               [&](const Light& l) { return l.object.Get() == w.light; });
        if (it == lights.end()) continue;
        // A reference, so the assignments below reserve the junction itself.
        double& busy = junctionOpenUntil[static_cast<size_t>(it->junction)];
        if (now < busy) continue;
        Action a;
        a.kind = Action::Kind::Press;
        a.time = now;
        a.world = w.light->Position().XY();
        a.source = "bot";
        pointer.Queue(a);
        // Reserved at once, because the light does not show green yet and the next call could
        // otherwise open another light of this junction.
        busy = now + TapSettle + Clearance;
        if (light->OnlyDoubleTapMode()) {
            // Such a light opens on a double tap only, and then stays green until tapped again.
            a.time = now + DoubleTapGap;
            pointer.Queue(a);
            // With a gap of 0.2 s and a green time of 3 s, a first tap at 10 is followed by taps
            // at 10.2 and 13.2, the last one closing the light. The reservation grows by the same
            // 3.2 s.
            a.time = now + DoubleTapGap + GreenSeconds;
            pointer.Queue(a);
            busy += DoubleTapGap + GreenSeconds;
        }
        return;
    }
}

}  // namespace sim
