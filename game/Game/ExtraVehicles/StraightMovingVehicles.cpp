/*
 * Moves a body across the map with a tween and raises the authored sound and listener events
 * around it. Uncontrolled, StartCycle draws a pause, starts a pass and books itself again for when
 * that pass is over; controlled, a scheduler calls StartMoving directly. isBusy covers the pause
 * as well as the movement, so a scheduler sees the vehicle as taken from the moment a pass is
 * requested.
 */
#include "Game/ExtraVehicles/StraightMovingVehicles.h"

#include <algorithm>

#include "Audio/SoundManager.h"
#include "engine/core/log.h"

namespace Veloran::VehicleUtilites {

ENGINE_COMPONENT(StraightMovingVehicles);

// ---- VehicleEvent -----------------------------------------------------------------------------

int VehicleEvent::AddListener(std::function<void()> f) {
    // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer
    // listener.
    listeners.emplace_back(nextId, std::move(f));
    return nextId++;
}

void VehicleEvent::RemoveListener(int id) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [id](const auto& l) { return l.first == id; }),
                    listeners.end());
}

void VehicleEvent::Invoke() const {
    SoundManager* sm = Calls.empty() ? nullptr : SoundManager::Instance();
    for (VehicleSound call : Calls) {
        // Without a sound manager the bound calls are skipped, but the listeners below still run.
        if (!sm) break;
        switch (call) {
            case VehicleSound::OnTrainMove:
                sm->OnTrainMove();
                break;
            case VehicleSound::OnTrainHit:
                sm->OnTrainHit();
                break;
            case VehicleSound::OnLongTrainMove:
                sm->OnLongTrainMove();
                break;
            case VehicleSound::OnTramMove:
                sm->OnTramMove();
                break;
            case VehicleSound::OnTramHit:
                sm->OnTramHit();
                break;
            case VehicleSound::OnPlaneMove:
                sm->OnPlaneMove();
                break;
            case VehicleSound::OnPlaneHit:
                sm->OnPlaneHit();
                break;
        }
    }
    // A copy: a listener may add or remove listeners.
    auto now = listeners;
    // A listener removed during this loop is still called this time, and one added during it waits
    // for the next Invoke.
    for (const auto& l : now)
        if (l.second) l.second();
}

// ---- StraightMovingVehicles -------------------------------------------------------------------

void StraightMovingVehicles::Start() {
    StartCycle();
}

void StraightMovingVehicles::StartCycle() {
    // Tested on every cycle, so a vehicle taken over later stops scheduling itself when its
    // pending timer fires.
    if (isControlled) return;
    float d = TimeDelayRange.Random();
    StartMoving(d);
    engine::Ref<StraightMovingVehicles> self(this);
    // The extra hundredth lets the tween finish before the next pass would replace it: a pause of
    // 7 and a pass of 5 seconds give 12.01.
    ViruVeveva::Helper::WaitAndDo(d + CompleteInSeconds + 0.01f, [self] {
        if (StraightMovingVehicles* v = self.Get()) v->StartCycle();
    });
}

void StraightMovingVehicles::StartMoving(float delay) {
    isBusy = true;
    engine::GameObject* body = Vehicle.Get();
    if (!body) {
        engine::Log::Error("StraightMovingVehicles " + Object().Name() +
                           ": no Vehicle body; pass skipped");
        isBusy = false;
        OnStartMoving.Invoke();
        return;
    }
    // A pass started while one runs replaces it: the body jumps back to the start.
    engine::tween::TweenSystem& tweens = engine::tween::TweenSystem::Get();
    // Left alive, the old tween would keep writing the position, and its onComplete would clear
    // isBusy during the new pass.
    tweens.Kill(move);
    // Set before the delay begins, so the body waits at the start point and not where the last
    // pass left it.
    body->SetLocalPosition(engine::Vec3(StartPos.x, StartPos.y, 0));
    engine::Ref<StraightMovingVehicles> self(this);
    engine::tween::TweenOptions opt;
    opt.delay = delay;
    opt.ease = engine::tween::Ease::Linear;
    opt.onComplete = [self] {
        if (StraightMovingVehicles* v = self.Get()) v->isBusy = false;
    };
    move = tweens.LocalPosition(*body, engine::Vec3(EndPos.x, EndPos.y, 0), CompleteInSeconds, opt);
    OnStartMoving.Invoke();
}

void StraightMovingVehicles::Validate(engine::scene::ValidationContext& ctx) const {
    if (TimeDelayRange.Minimum > TimeDelayRange.Maximum)
        ctx.Report("TimeDelayRange", "minimum is larger than maximum");
    // The duration also sets the speed: the default points lie 20 units apart, so 5 seconds means
    // 4 units per second.
    if (CompleteInSeconds <= 0) ctx.Report("CompleteInSeconds", "must be above 0");
}

}  // namespace Veloran::VehicleUtilites
