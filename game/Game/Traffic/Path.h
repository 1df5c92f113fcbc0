#pragma once
// A lane: the course its cars follow (a spline, or a straight line from the lane object towards
// its first child), whether its cars score, and its own spawn chain. Before each spawn the lane
// tests its probe circles near its start and skips the spawn while a car still stands there.
#include <vector>

#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/spline/spline.h"

namespace Veloran {

class Cars;

class Path : public engine::Behaviour {
  public:
    enum class FollowMode { Spline = 0, Child = 1 };

    // ---- authored ----
    FollowMode Mode = FollowMode::Spline;
    /// A Car will spawn at random time between Min and Max (seconds, 1 to 20).
    ViruVeveva::Helper::Range SpawnDelay{2, 5};
    /// Does the spawn create White Cars.
    bool CountPoint = true;

    /// The lane's spline in Spline mode (taken from the lane object at creation).
    engine::Ref<engine::spline::Spline> spline;

    /// True: the lane does not spawn by itself.
    bool IsControlled() const { return _isControlled; }
    /// Setting false restarts the self-spawn chain (one more chain per call), then stores it.
    void SetIsControlled(bool value);
    /// Runs the fullness test and answers it.
    bool IsFull();
    void SetIsFull(bool value) { _isFull = value; }

    /// Makes a car at the lane's start through the level controller (null when none was made).
    Cars* CreateCar();
    /// The lane's initial heading as a unit vector.
    void CorrectDirection(engine::Vec2& direction) const;
    /// The point `distance` world units before `position` along the lane.
    engine::Vec2 GetPointDistanceAway(engine::Vec2 position, float distance) const;
    /// The fullness test: a probe that overlaps a car body makes the lane full.
    void CheckFull();
    /// Schedules one self-spawn step after `time` seconds of game time.
    void CreateAfter(float time);
    void InitSelfSpawn() { CreateAfter(0); }
    float RandomTime() const;

    /// The start point of the lane's cars.
    engine::Vec3 StartPoint() const;
    const std::vector<engine::Ref<engine::physics::CircleCollider2D>>& LaneCheck() const {
        return _laneCheck;
    }
    float DistancePerUnit() const { return _distancePerUnit; }

    void OnCreate() override;
    void Start() override;

    static void Describe(engine::scene::FieldList<Path>& f) {
        f.Field("Mode", &Path::Mode);
        f.Field("SpawnDelay", &Path::SpawnDelay);
        f.Field("CountPoint", &Path::CountPoint);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    friend class PathGroup;
    void SelfSpawnStep();
    /// The first child that marks the lane's direction in Child mode (null when missing).
    engine::GameObject* DirectionMarker() const;

    bool _isControlled = false;
    bool _isFull = false;
    std::vector<engine::Ref<engine::physics::CircleCollider2D>> _laneCheck;
    float _distancePerUnit = 0;
};

ENGINE_ENUM(Path::FollowMode, Spline, Child)

}  // namespace Veloran
