/*
 * Runs a spawn chain over the lanes gathered at creation, with one step scheduling the next. A
 * step that finds a free lane, or gives up, picks a random lane and a random delay for its
 * successor; a full lane hands its turn to its neighbour without delay. The chain ends when the
 * level is missing or inactive or there are no lanes, and another CreateCar call is needed to
 * start it again.
 */
#include "Game/Traffic/PathGroup.h"

#include "Game/Traffic/ITrafficLevel.h"
#include "Game/Traffic/Path.h"

namespace Veloran {

ENGINE_COMPONENT(PathGroup);

void PathGroup::OnCreate() {
    childs.clear();
    // The lanes are taken over before their own first frame, so they never self-spawn.
    for (Path* p : GetComponentsInChildren<Path>(true)) {
        p->_isControlled = true;
        childs.emplace_back(p);
    }
}

void PathGroup::Start() {
    CreateCar(0, 0);
}

Path* PathGroup::PathAt(size_t i) const {
    return i < childs.size() ? childs[i].Get() : nullptr;
}

int PathGroup::RandomPath() const {
    return engine::Random::RangeInclusive(0, static_cast<int>(childs.size()) - 1);
}

float PathGroup::RandomTime() const {
    return engine::Random::Range(SpawnDelay.Minimum, SpawnDelay.Maximum);
}

void PathGroup::CreateCar(int pathIndex, float waitTime) {
    // The delayed call may outlive the group, so it holds a Ref and checks it.
    engine::Ref<PathGroup> self(this);
    ViruVeveva::Helper::WaitAndDo(waitTime, [self, pathIndex] {
        if (PathGroup* g = self.Get()) g->Step(pathIndex);
    });
}

void PathGroup::Step(int i) {
    ITrafficLevel* gm = TrafficLevel();
    if (!gm || !gm->LevelActive()) return;  // the group's chain ends
    const int count = static_cast<int>(childs.size());
    if (count == 0) return;

    Path* lane = PathAt(static_cast<size_t>(i));
    if (lane && !lane->IsFull()) {
        lane->CreateCar();
    } else if (_pathTestCount < count) {
        // Counts handovers since the last normal delay. With three full lanes starting at lane 0,
        // the steps test 0, 1, 2 and 0 again before waiting.
        ++_pathTestCount;
        CreateCar(ViruVeveva::Helper::CycleNumber(i + 1, 0, count - 1), 0);
        return;
    }
    CreateCar(RandomPath(), RandomTime());
    _pathTestCount = 0;
}

void PathGroup::Validate(engine::scene::ValidationContext& ctx) const {
    if (Object().GetComponentsInChildren<Path>(true).empty())
        ctx.Report("", "a lane group needs at least one Path on its object or below it");
}

}  // namespace Veloran
