/*
 * Feeds cars into a lane and answers questions about its geometry. A lane that is not controlled
 * runs a repeating chain: CreateAfter waits, SelfSpawnStep checks the probes, makes a car if there
 * is room and schedules the next step. The level builds the car; the lane supplies the start
 * point. Start collects the probes and measures the spline, which CheckFull and
 * GetPointDistanceAway rely on.
 */
#include "Game/Traffic/Path.h"

#include <cmath>

#include "Game/Constant.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/ITrafficLevel.h"

namespace Veloran {

using engine::Vec2;
using engine::Vec3;

ENGINE_COMPONENT(Path);

void Path::OnCreate() {
    if (Mode == FollowMode::Spline) spline = GetComponent<engine::spline::Spline>();
}

void Path::Start() {
    if (!_isControlled) CreateAfter(0);

    if (CountPoint) {
        _laneCheck.clear();
        for (engine::physics::CircleCollider2D* probe :
             GetComponentsInChildren<engine::physics::CircleCollider2D>()) {
            _laneCheck.emplace_back(probe);
            // A probe at local zero sits exactly on its parent; it is reported but still used.
            if (probe->Object().LocalPosition() == Vec3(0, 0, 0))
                engine::Log::Errorf("Lane Check : {} May pose a Spawn Error. Please Check it.",
                                    probe->Object().Name());
        }
    }

    if (Mode == FollowMode::Spline) {
        if (engine::spline::Spline* s = spline.Get()) {
            // World length of one percent of the spline: a spline 20 units long gives 0.2.
            _distancePerUnit = s->RecomputeLength() * 0.01f;
        } else {
            engine::Log::Errorf("Path '{}' follows a spline but has none", Object().Name());
        }
    }
}

void Path::SetIsControlled(bool value) {
    if (!value) CreateAfter(0);
    _isControlled = value;
}

bool Path::IsFull() {
    CheckFull();
    return _isFull;
}

void Path::CheckFull() {
    _isFull = false;
    // Lanes without CountPoint collect no probes and never count as full.
    if (!CountPoint) return;
    ITrafficLevel* gm = TrafficLevel();
    const engine::physics::LayerMask mask = gm ? gm->VehicleLayers() : engine::physics::LayerMask();
    static std::vector<engine::physics::Collider2D*> hits;
    for (const auto& ref : _laneCheck) {
        if (_isFull) break;
        engine::physics::CircleCollider2D* probe = ref.Get();
        if (!probe) continue;
        engine::physics::Physics().OverlapCircleAll(probe->Object().Position().XY(),
                                                    probe->Radius(), mask, hits);
        for (engine::physics::Collider2D* hit : hits) {
            if (hit->Object().CompareTag(Constant::Tags::Vehicle)) {
                _isFull = true;
                break;
            }
        }
    }
}

float Path::RandomTime() const {
    return engine::Random::Range(SpawnDelay.Minimum, SpawnDelay.Maximum);
}

// The callback holds a reference to the lane, so a wait that outlives the lane ends without
// effect.
void Path::CreateAfter(float time) {
    engine::Ref<Path> self(this);
    ViruVeveva::Helper::WaitAndDo(time, [self] {
        if (Path* p = self.Get()) p->SelfSpawnStep();
    });
}

void Path::SelfSpawnStep() {
    ITrafficLevel* gm = TrafficLevel();
    if (!gm || !gm->LevelActive() || _isControlled) return;  // the chain ends here
    CheckFull();
    if (!_isFull) CreateCar();
    // Scheduled even when the lane was full, so a blocked lane tries again after another random
    // delay.
    CreateAfter(RandomTime());
}

engine::GameObject* Path::DirectionMarker() const {
    return Object().ChildCount() > 0 ? Object().Child(0) : nullptr;
}

Vec3 Path::StartPoint() const {
    if (Mode == FollowMode::Spline) {
        if (engine::spline::Spline* s = spline.Get()) return s->GetPosition(0);
    }
    return Object().Position();
}

Cars* Path::CreateCar() {
    ITrafficLevel* gm = TrafficLevel();
    if (!gm) {
        engine::Log::Errorf("Path '{}' cannot make a car: no GameManager in the scene",
                            Object().Name());
        return nullptr;
    }
    return gm->CreateCar(*this, StartPoint());
}

void Path::CorrectDirection(Vec2& direction) const {
    Vec3 from, to;
    if (Mode == FollowMode::Child) {
        from = Object().Position();
        engine::GameObject* marker = DirectionMarker();
        to = marker ? marker->Position() : from;
    } else if (engine::spline::Spline* s = spline.Get()) {
        from = s->GetPosition(0);
        // The heading at the lane's start is the chord from the spline's beginning to the point at
        // fraction 0.02.
        to = s->GetPosition(0.02f);
    } else {
        from = to = Object().Position();
    }
    Vec3 d = to - from;
    float len = d.Length();
    // Coinciding points have no heading, so the result is zero instead of a division by a
    // near-zero length.
    direction = len > 1e-6f ? Vec2(d.x / len, d.y / len) : Vec2(0, 0);
}

Vec2 Path::GetPointDistanceAway(Vec2 position, float distance) const {
    if (Mode == FollowMode::Spline) {
        engine::spline::Spline* s = spline.Get();
        if (s && _distancePerUnit > 0) {
            float percent = s->ClosestPointFraction(Vec3(position), 100) * 100.0f;
            // Steps back along the curve in percent. With 0.2 units per percent, a distance of 1
            // is 5 percent, so a point at 40 percent yields the position at 35, passed on as
            // fraction 0.35.
            percent -= distance / _distancePerUnit;
            return s->GetPosition(percent * 0.01f).XY();
        }
    }
    // Straight lanes, and splines without a measured length, step back against the start heading;
    // a zero heading returns the position unchanged.
    Vec2 heading;
    CorrectDirection(heading);
    return position - heading * distance;
}

void Path::Validate(engine::scene::ValidationContext& ctx) const {
    if (SpawnDelay.Minimum > SpawnDelay.Maximum)
        ctx.Report("SpawnDelay", "minimum is larger than maximum");
    if (Mode == FollowMode::Spline && !GetComponent<engine::spline::Spline>())
        ctx.Report("Mode", "Spline mode needs a Spline on the lane object");
    if (Mode == FollowMode::Child && Object().ChildCount() == 0)
        ctx.Report("Mode", "Child mode needs a first child that marks the lane's direction");
}

}  // namespace Veloran
