/*
 * Drives a tram as a chain of routines. A timer starts a run, the run releases the child parts one
 * by one, and each part then steers itself along the track once per physics step. The last part
 * closes the run: it clears isBusy and, unless the tram is controlled from outside, schedules the
 * next run after a random delay.
 */
#include "Game/ExtraVehicles/Tram.h"

#include <cmath>
#include <vector>

#include "Audio/SoundManager.h"
#include "engine/core/log.h"

namespace Veloran::VehicleUtilites {

ENGINE_COMPONENT(Tram);

namespace {
float AngleOf(engine::Vec2 v) {
    return std::atan2(v.y, v.x) * engine::kRadToDeg;
}
}  // namespace

void Tram::Start() {
    if (!isControlled) StartMoving(RandomTime());
}

void Tram::StartMoving(float delay) {
    engine::Ref<Tram> self(this);
    ViruVeveva::Helper::WaitAndDo(delay, [self] {
        Tram* t = self.Get();
        if (!t) return;
        if (!t->path) {
            engine::Log::Error("Tram " + t->Object().Name() + ": no track (path); run skipped");
            return;
        }
        // A new run takes the parts back to the start; the parts of an unfinished run stop.
        t->StopAllRoutines();
        t->StartRoutine(t->TramSpawn());
        if (SoundManager* sm = SoundManager::Instance()) sm->OnTramMove();
    });
}

engine::Routine Tram::TramSpawn() {
    isBusy = true;
    // Turns the spacing into a time: with the default values, 1.75 / 3 gives about 0.58 seconds
    // between two parts.
    const float gap = DistanceBetweenTramParts / speed;
    // Taken up front: the part routines must not see a list that changes under them.
    std::vector<engine::ObjectRef> parts;
    for (engine::GameObject* child : Object().Children()) parts.emplace_back(child);
    if (parts.empty()) {
        engine::Log::Warning("Tram " + Object().Name() + ": no parts to run");
        isBusy = false;
        co_return;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // Only the part in the last slot gets isLast, because it leaves last and its arrival means
        // the run is over.
        StartRoutine(TramFixedUpdate(parts[i], i + 1 == parts.size()));
        co_await engine::Wait::Seconds(gap);
    }
}

engine::Routine Tram::TramFixedUpdate(engine::ObjectRef partRef, bool isLast) {
    float p = SplinePrecision;
    engine::spline::Spline* track = path.Get();
    engine::GameObject* part = partRef.Get();
    if (!track || !part) co_return;
    part->SetPosition(track->GetPosition(0));
    // The part already stands at the start, so aiming at the 1 percent point gives it a heading
    // before its first move.
    engine::Vec2 direction = track->GetPosition(p / 100).XY() - part->Position().XY();
    part->SetRotation(AngleOf(direction));
    while (true) {
        // Looked up again after each wait, since the track or the part may be gone by the next
        // physics step.
        track = path.Get();
        part = partRef.Get();
        if (p > 100 || !track || !part) {
            if (isLast) {
                isBusy = false;
                if (!isControlled) StartMoving(RandomTime());
            }
            co_return;
        }
        engine::Vec3 target = track->GetPosition(p / 100);
        direction = target.XY() - part->Position().XY();
        // The target moves on by 1 percent only when the part is within 0.3 units of it. Reaching
        // the 100 percent point makes p 101, which ends the loop.
        if (direction.Length() <= WaypointPrecision) p += SplinePrecision;
        const float step = engine::Time::FixedDeltaTime();
        engine::Vec2 move = direction.Normalized() * (speed * step);
        // Only x and y change; the part keeps the z it got at the start of the track.
        part->SetPosition(part->Position() + engine::Vec3(move.x, move.y, 0));
        part->SetRotation(
            engine::Mathf::NlerpAngle(part->Rotation(), AngleOf(direction), step * TurnDamp));
        co_await engine::Wait::NextFixedStep();
    }
}

void Tram::GotHit() {
    if (SoundManager* sm = SoundManager::Instance()) sm->OnTramHit();
}

void Tram::Validate(engine::scene::ValidationContext& ctx) const {
    if (TramSpawnDelay.Minimum > TramSpawnDelay.Maximum)
        ctx.Report("TramSpawnDelay", "minimum is larger than maximum");
    // A template's track is the one the level places it on; the level's copy must have one.
    const bool isTemplate = ctx.File().rfind("Templates/", 0) == 0;
    if (!path && !isTemplate) ctx.Report("path", "missing the track");
    if (Object().ChildCount() == 0) ctx.Report("", "a tram needs at least one part (a child)");
}

}  // namespace Veloran::VehicleUtilites
