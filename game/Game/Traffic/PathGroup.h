#pragma once
// Drives several lanes from one timer so that only one of them spawns at a time. A full lane
// passes its turn to the next one on the next frame; once every lane was found full in a row the
// group waits a normal delay without a car.
#include <vector>

#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Path;

class PathGroup : public engine::Behaviour {
  public:
    // ---- authored ----
    /// Seconds between the group's spawns (0 to 20).
    ViruVeveva::Helper::Range SpawnDelay{2, 5};

    /// Schedules one group step for the lane at `pathIndex` after `waitTime` seconds.
    void CreateCar(int pathIndex, float waitTime);
    int RandomPath() const;
    float RandomTime() const;

    size_t PathCount() const { return childs.size(); }
    Path* PathAt(size_t i) const;
    int PathTestCount() const { return _pathTestCount; }

    void OnCreate() override;
    void Start() override;

    static void Describe(engine::scene::FieldList<PathGroup>& f) {
        f.Field("SpawnDelay", &PathGroup::SpawnDelay);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    void Step(int pathIndex);

    std::vector<engine::Ref<Path>> childs;
    int _pathTestCount = 0;
};

}  // namespace Veloran
