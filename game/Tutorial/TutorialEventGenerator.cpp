/*
 * Turns values polled each frame into events for the current tutorial step. Start builds the edge
 * detectors with their first values; Update feeds them present values, and a detector that sees a
 * change calls its handler, which passes the event to the manager's step if there is one.
 * CarFinishedEvent bypasses the polling and goes straight to the step.
 */
#include "Tutorial/TutorialEventGenerator.h"

#include "Game/Level/GameManager.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/TrafficLight.h"
#include "Tutorial/ITutorialState.h"
#include "Tutorial/TutorialManager.h"

namespace Veloran::Tutorial {

namespace {
// Without a game manager the answer is true, which equals the detector's first value, so no
// accident is reported.
bool NoAccidents() {
    const GameManager* gm = GameManager::Instance();
    return !gm || gm->GetAccidentCount() == 0;
}
}  // namespace

void TutorialEventGenerator::Describe(engine::scene::FieldList<TutorialEventGenerator>& f) {
    f.Field("Manager", &TutorialEventGenerator::Manager);
}

ITutorialState* TutorialEventGenerator::CurrentState() const {
    const TutorialManager* m = Manager.Get();
    return m ? m->CurrentState() : nullptr;
}

void TutorialEventGenerator::CarFinishedEvent() {
    if (ITutorialState* s = CurrentState()) s->OnCarFinish();
}

// Both directions count as a change: starting from false, the inputs true, true, false return
// true, false, true.
bool TutorialEventGenerator::TestAndChange(bool& a, bool b) {
    const bool before = a;
    a = b;
    return before != b;
}

void TutorialEventGenerator::CurrentStateTL() {
    if (ITutorialState* s = CurrentState()) s->OnTrafficLightTap();
    engine::Log::Info("Generated TL Event.");
}

void TutorialEventGenerator::CurrentStateTLH() {
    if (ITutorialState* s = CurrentState()) s->OnTrafficLightDoubleTap();
    engine::Log::Info("Generated TLH Event.");
}

void TutorialEventGenerator::CurrentStateAngry() {
    if (ITutorialState* s = CurrentState()) s->OnCarAngry();
    engine::Log::Info("Generated ANGRY Event.");
}

void TutorialEventGenerator::CurrentStateAccident() {
    if (ITutorialState* s = CurrentState()) s->OnAccident();
    engine::Log::Info("Generated ACCDNT Event.");
}

void TutorialEventGenerator::Start() {
    if (!Manager) Manager = engine::Ref<TutorialManager>(GetComponent<TutorialManager>());
    const TutorialManager* m = Manager.Get();
    const TrafficLight* light = m ? m->Light.Get() : nullptr;
    if (!light) engine::Log::Error("TutorialEventGenerator: no tutorial light to watch.");
    engine::Ref<TutorialEventGenerator> self(this);
    // Each action finds the generator again through the Ref, so a detector never calls through a
    // stale raw pointer.
    auto act = [self](void (TutorialEventGenerator::*f)()) {
        return [self, f] {
            if (TutorialEventGenerator* g = self.Get()) (g->*f)();
        };
    };
    // Starting from the light's present value keeps an already open light from being reported as a
    // tap.
    _helpTL = EventHelper(&TestAndChange, act(&TutorialEventGenerator::CurrentStateTL),
                          light && light->isGreen());
    _helpTLH = EventHelper(&TestAndChange, act(&TutorialEventGenerator::CurrentStateTLH),
                           light && light->IsGreen());
    // Starts at true, meaning no accident so far; false would raise an accident event on the first
    // update.
    _accidentEvent =
        EventHelper(&TestAndChange, act(&TutorialEventGenerator::CurrentStateAccident), true);
    _carAngry = EventHelper(&TestAndChange, act(&TutorialEventGenerator::CurrentStateAngry), false);
    built = true;
}

void TutorialEventGenerator::Update() {
    if (!built) return;
    const TutorialManager* m = Manager.Get();
    if (!m) return;
    if (const TrafficLight* light = m->Light.Get()) {
        // Red to yellow changes only this value and yellow to green only the next one. Green to
        // red changes both, so the step gets a tap and then a double tap in the same frame.
        _helpTL.Update(light->isGreen());
        _helpTLH.Update(light->IsGreen());
    }
    _accidentEvent.Update(NoAccidents());
    // Read after the light events: a step may have created its car in one of them.
    if (const Cars* car = m->CarSpawned())
        _carAngry.Update(car->CurrentCarStatus() == CarStatus::Angry);
}

}  // namespace Veloran::Tutorial
