/*
 * Takes over a group of vehicles at creation, optionally adds copies of the first one, and then
 * starts runs on a repeating random timer. OnCreate fills _toControl and marks the vehicles as
 * controlled, which has to happen before their own Start reads that flag. StartSpawing picks a
 * vehicle, starts it without delay and books its own next call. The list holds Refs, and both
 * picking modes work on a fresh list of the vehicles that still exist.
 */
#include "Game/ExtraVehicles/ControlExtraVehicleSpawn.h"

#include "Game/ExtraVehicles/StraightMovingVehicles.h"
#include "Game/ExtraVehicles/Tram.h"
#include "engine/core/log.h"

namespace Veloran {

ENGINE_COMPONENT(ControlExtraVehicleSpawn);

using VehicleUtilites::IVehicleMove;

IVehicleMove* ControlExtraVehicleSpawn::AsVehicle(const engine::Ref<engine::Component>& ref) {
    // A Ref whose component has gone yields null, and the cast passes null on, so callers test a
    // single result for both cases.
    return dynamic_cast<IVehicleMove*>(ref.Get());
}

std::vector<IVehicleMove*> ControlExtraVehicleSpawn::Controlled() const {
    std::vector<IVehicleMove*> out;
    // Dead entries stay in _toControl, so a position in the returned list can differ from the
    // position there.
    for (const auto& ref : _toControl)
        if (IVehicleMove* v = AsVehicle(ref)) out.push_back(v);
    return out;
}

void ControlExtraVehicleSpawn::OnCreate() {
    collected = true;
    for (IVehicleMove* v : Object().GetComponentsInChildren<IVehicleMove>(false)) {
        // IVehicleMove is not itself a component, so this casts sideways to the Component base
        // that a Ref can track.
        auto* c = dynamic_cast<engine::Component*>(v);
        if (!c) continue;
        v->SetIsControlled(true);
        _toControl.emplace_back(c);
    }
    if (_toControl.empty()) {
        engine::Log::Error("No IVehicleMove component as child. Turning the script off.");
        SetEnabled(false);
        return;
    }
    if (CreateCopy) MakeCopies();
}

void ControlExtraVehicleSpawn::MakeCopies() {
    IVehicleMove* source = AsVehicle(_toControl.front());
    if (!CopyTemplate) {
        engine::Log::Error("ControlExtraVehicleSpawn " + Object().Name() +
                           ": CreateCopy needs a CopyTemplate; no copies made");
        return;
    }
    engine::Engine& e = engine::Engine::Current();
    for (int i = 0; i < copiesCount; ++i) {
        // Copies are appended behind it, so the front entry remains the original vehicle. It is
        // fetched again on each pass, and copying stops if it has gone.
        source = AsVehicle(_toControl.front());
        if (!source) return;
        engine::GameObject& src = source->GetSceneObject();
        engine::GameObject* copy = e.Instantiate(*CopyTemplate, &Object());
        if (!copy) continue;
        copy->SetLocalPosition(src.LocalPosition());
        copy->SetRotation(src.Rotation());
        IVehicleMove* v = nullptr;
        // Only components on the copy's root object are looked at, so the template must carry its
        // vehicle there and not on a child.
        for (IVehicleMove* found : copy->GetComponents<IVehicleMove>()) {
            v = found;
            break;
        }
        if (!v) {
            engine::Log::Error("ControlExtraVehicleSpawn " + Object().Name() + ": CopyTemplate " +
                               CopyTemplate->Name() + " has no vehicle; copy removed");
            e.Destroy(copy);
            // Further passes would use the same template, so the loop ends here; copies already
            // made stay in the group.
            return;
        }
        // The route is the source's: a tram's track lies outside the tram, a straight mover's
        // points are its own values.
        if (auto* srcTram = dynamic_cast<VehicleUtilites::Tram*>(source))
            if (auto* tram = dynamic_cast<VehicleUtilites::Tram*>(v)) {
                tram->path = srcTram->path;
                tram->TramSpawnDelay = srcTram->TramSpawnDelay;
            }
        // Values are carried over only when source and copy are the same kind. A TrainSystem
        // matches neither branch and keeps what its template holds.
        if (auto* srcMove = dynamic_cast<VehicleUtilites::StraightMovingVehicles*>(source))
            if (auto* mover = dynamic_cast<VehicleUtilites::StraightMovingVehicles*>(v)) {
                mover->StartPos = srcMove->StartPos;
                mover->EndPos = srcMove->EndPos;
                mover->CompleteInSeconds = srcMove->CompleteInSeconds;
                mover->TimeDelayRange = srcMove->TimeDelayRange;
            }
        v->SetIsControlled(true);
        _toControl.emplace_back(dynamic_cast<engine::Component*>(v));
    }
}

void ControlExtraVehicleSpawn::Start() {
    StartSpawing();
}

void ControlExtraVehicleSpawn::StartSpawing() {
    float t = RandomTime();
    std::vector<IVehicleMove*> vehicles = Controlled();
    if (!vehicles.empty()) {
        if (SpawnAlternate) {
            // The list may have shrunk since the last decision: a stored index of 2 with two
            // vehicles left falls back to 0.
            if (_nextSpawnIndex >= static_cast<int>(vehicles.size())) _nextSpawnIndex = 0;
            vehicles[_nextSpawnIndex]->StartMoving(0);
            _nextSpawnIndex = ViruVeveva::Helper::CycleNumber(
                _nextSpawnIndex + 1, 0, static_cast<int>(vehicles.size()) - 1);
        } else {
            for (IVehicleMove* v : vehicles)
                if (!v->Busy()) {
                    v->StartMoving(0);
                    break;
                }
        }
    }
    engine::Ref<ControlExtraVehicleSpawn> self(this);
    // Booked even when no vehicle could run, so the cycle goes on. The Ref ends it once this
    // component has gone.
    ViruVeveva::Helper::WaitAndDo(t, [self] {
        if (ControlExtraVehicleSpawn* s = self.Get()) s->StartSpawing();
    });
}

void ControlExtraVehicleSpawn::Validate(engine::scene::ValidationContext& ctx) const {
    if (TimeDelayRange.Minimum > TimeDelayRange.Maximum)
        ctx.Report("TimeDelayRange", "minimum is larger than maximum");
    if (CreateCopy && !CopyTemplate) ctx.Report("CopyTemplate", "CreateCopy needs a template");
    if (CreateCopy && copiesCount < 1) ctx.Report("copiesCount", "must be 1 or more");
}

}  // namespace Veloran
