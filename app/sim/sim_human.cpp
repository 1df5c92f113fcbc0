/*
 * Turns what the camera shows into queued pointer actions, one remembered plan at a time. Think
 * first refreshes the bot's memory: blocked roads, moving bodies, cues with the time they first
 * showed, and police cars. It then either carries out the plan that has come due or picks a new
 * one from those cues. Roads are lists of points about half a unit apart, so questions such as
 * "would these cars meet" come down to distances between points. Random draws come from one seeded
 * generator, so their order is part of the behaviour.
 */
#include "sim_human.h"

#include <algorithm>
#include <cmath>

#include "Game/ExtraVehicles/StraightMovingVehicles.h"
#include "Game/ExtraVehicles/TrainSystem.h"
#include "Game/ExtraVehicles/Tram.h"
#include "Game/Level/GameManager.h"
#include "Game/Traffic/CarStatus.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/TrafficLight.h"
#include "engine/render/render.h"
#include "engine/spline/spline.h"
#include "sim_bot.h"

namespace sim {

namespace {

// Null when the referenced object is gone or carries no light, so callers test the result before
// using it.
Veloran::TrafficLight* LightOf(const engine::ObjectRef& ref) {
    engine::GameObject* o = ref.Get();
    return o ? o->GetComponent<Veloran::TrafficLight>() : nullptr;
}

// Used with an object's Right() and its perpendicular (-y, x) to split an offset into a distance
// along the object's direction and one to the side of it.
float Dot(engine::Vec2 a, engine::Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

/// Whether two courses (points along a road) come closer than HumanBot::MeetDistance.
bool CoursesMeet(const std::vector<engine::Vec2>& a, const std::vector<engine::Vec2>& b) {
    // Compares point pairs until one is close enough. Two full courses of 23 points cost up to 529
    // distances, which is why callers rule out what they can before asking. An empty course meets
    // nothing.
    for (const engine::Vec2& p : a)
        for (const engine::Vec2& q : b)
            if (engine::Vec2::Distance(p, q) < HumanBot::MeetDistance) return true;
    return false;
}

}  // namespace

// The unsigned product wraps around and spreads neighbouring seeds far apart: 0 gives 97, 1 gives
// 2654435858.
HumanBot::HumanBot(engine::Engine& e, Pointer& pointer, unsigned seed)
    : engine(e), pointer(pointer), rng(seed * 2654435761u + 97u) {}

// Each call advances the shared generator. Adding, removing or reordering a draw changes the draws
// that follow, and so the rest of a run with the same seed.
double HumanBot::Uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng);
}

// A miss beyond the limit is pulled back along its own direction rather than drawn again: (0.3,
// 0.4) is 0.5 long, so it is scaled by 0.8 to (0.24, 0.32).
engine::Vec2 HumanBot::Aim(engine::Vec2 target) {
    std::normal_distribution<float> miss(0.0f, TapError);
    engine::Vec2 off(miss(rng), miss(rng));
    const float len = std::sqrt(off.x * off.x + off.y * off.y);
    if (len > TapErrorLimit) off = off * (TapErrorLimit / len);
    return target + off;
}

// `at` may lie ahead of the current time; a double tap queues its second press this way. The
// source name is the one Think passes to FreeFor.
void HumanBot::Tap(engine::Vec2 world, double at) {
    Action a;
    a.kind = Action::Kind::Press;
    a.time = at;
    a.world = world;
    a.source = "bot";
    pointer.Queue(a);
}

// Without a main camera there is nothing to test against, and each point counts as visible.
bool HumanBot::Visible(engine::Vec2 p) const {
    const engine::render::Camera* cam = engine::render::Camera::Main();
    if (!cam) return true;
    // On the screen as drawn (a turned camera included); a car half in view is seen.
    const float w = static_cast<float>(engine::render::Screen::Width());
    const float h = static_cast<float>(engine::render::Screen::Height());
    // Half a world unit in pixels. With a height of 1000 and an orthographic size of 5 a unit is
    // 100 pixels, so the margin is 50. The lower bound on the size avoids a division by zero.
    const float margin = 0.5f * h / (2.0f * std::max(1e-4f, cam->orthographicSize));
    const engine::Vec2 s = cam->WorldToScreen(p);
    return s.x >= -margin && s.x <= w + margin && s.y >= -margin && s.y <= h + margin;
}

// Drops memory that refers to objects of the previous scene. `vips` needs no clearing here, since
// WatchVips rebuilds it before it is read.
void HumanBot::Survey() {
    openings.clear();
    seenSince.clear();
    movers.clear();
    plan = {};
    greens.clear();
    freeAt = 0;
}

// Samples the car's lane from the point nearest the light, and stops at the end of the lane or
// after `LookAhead`. A lane 20 units long with the light at fraction 0.4 gives 23 points, up to
// fraction 0.95.
std::vector<engine::Vec2> HumanBot::Course(engine::GameObject& light,
                                           engine::GameObject& carObject) const {
    auto* car = carObject.GetComponent<Veloran::Cars>();
    Veloran::Path* lane = car ? car->CurrentPath() : nullptr;
    engine::spline::Spline* spline = lane ? lane->spline.Get() : nullptr;
    std::vector<engine::Vec2> ahead;
    if (spline && spline->Length() > 0) {
        const float from = spline->ClosestPointFraction(light.Position());
        // Half a unit expressed as a fraction of the lane. The index ranges in InVipWay,
        // CrossingBlocked and NoRoomAhead count on this spacing.
        const float step = 0.5f / spline->Length();
        float s = 0;
        for (float f = from; f <= 1.0f && s <= LookAhead; f += step, s += 0.5f)
            ahead.push_back(spline->GetPosition(f).XY());
    }
    // Without a usable lane the light's own position stands in, so the result has at least one
    // point.
    if (ahead.empty()) ahead.push_back(light.Position().XY());
    return ahead;
}

// Takes the latest `until` among openings of other lights whose road meets this one. The result
// may already be past; Think then uses it as the moment the road fell free.
double HumanBot::BlockedUntil(const engine::GameObject* light,
                              const std::vector<engine::Vec2>& course) const {
    double until = 0;
    for (const Opening& o : openings) {
        // Cars from the same light follow one another and do not block it. An opening that could
        // not raise the result is skipped before the costly course comparison.
        if (o.light.Get() == light || o.until <= until) continue;
        const bool meet = CoursesMeet(course, o.course);
        if (meet) until = o.until;
    }
    return until;
}

// Speed is the change of position since the previous call divided by the time between: 0.1 units
// in 0.02 seconds is 5 units a second. A body seen for the first time has speed zero.
void HumanBot::WatchMovers(double now) {
    // Trains, tram parts and planes in view: where they are and how fast they go, from two
    // sightings, as the eye judges it.
    std::vector<engine::GameObject*> bodies;
    for (Veloran::VehicleUtilites::TrainSystem* t :
         engine.FindAll<Veloran::VehicleUtilites::TrainSystem>())
        if (engine::GameObject* b = t->Train.Get()) bodies.push_back(b);
    for (Veloran::VehicleUtilites::Tram* t : engine.FindAll<Veloran::VehicleUtilites::Tram>())
        for (engine::GameObject* part : t->Object().Children()) bodies.push_back(part);
    for (Veloran::VehicleUtilites::StraightMovingVehicles* v :
         engine.FindAll<Veloran::VehicleUtilites::StraightMovingVehicles>())
        if (engine::GameObject* b = v->Vehicle.Get()) bodies.push_back(b);
    std::map<int32_t, Mover> next;
    for (engine::GameObject* b : bodies) {
        if (!b->ActiveInHierarchy()) continue;
        const engine::Vec2 p = b->Position().XY();
        if (!Visible(p)) continue;
        Mover m;
        m.position = p;
        m.seenAt = now;
        auto it = movers.find(b->InstanceId());
        // Two calls with the same clock would divide by zero; the speed then stays zero.
        if (it != movers.end() && now > it->second.seenAt) {
            const engine::Vec2 v =
                (p - it->second.position) * (1.0f / static_cast<float>(now - it->second.seenAt));
            // a body that jumped (a new run starting) has no useful speed yet
            m.velocity = std::sqrt(Dot(v, v)) < 20.0f ? v : engine::Vec2(0, 0);
        }
        next[b->InstanceId()] = m;
    }
    // The map is replaced, not merged, so a body that left the view is forgotten and starts again
    // without a speed when it returns.
    movers.swap(next);
}

// Moves each body on in a straight line at its last speed and samples 17 moments, from 0 to 4
// seconds. Speeds stay below 20, so a step is under 5 units, less than the 5.2 across the danger
// circle: a body heading straight over a point cannot jump it between samples.
bool HumanBot::Danger(const std::vector<engine::Vec2>& ahead) const {
    for (const auto& [id, m] : movers)
        for (double t = 0; t <= DangerSeconds; t += 0.25) {
            const engine::Vec2 q = m.position + m.velocity * static_cast<float>(t);
            for (const engine::Vec2& p : ahead)
                if (engine::Vec2::Distance(p, q) < DangerDistance) return true;
        }
    // A crossing whose warning lights are on: the train may still be out of view.
    for (Veloran::VehicleUtilites::TrainSystem* t :
         engine.FindAll<Veloran::VehicleUtilites::TrainSystem>()) {
        if (!t->TrainMoving()) continue;
        engine::GameObject* body = t->Train.Get();
        if (!body) continue;
        const engine::Vec2 origin = t->Object().Position().XY();
        const engine::Vec2 axis = t->Object().Right();
        const engine::Vec2 across(-axis.y, axis.x);
        // The train is taken to run towards larger local x, so a point stays dangerous until the
        // rear is 1.5 units past it. For a train 6 long centred at 2 the rear is at -1 and a point
        // at 0 is in danger; centred at 5 the rear is at 2 and the point is free. How far off the
        // train still is does not matter.
        const float rear = body->LocalPosition().x - t->TrainSize() * 0.5f;
        for (const engine::Vec2& p : ahead) {
            const engine::Vec2 d = p - origin;
            if (std::fabs(Dot(d, across)) < 1.6f && rear < Dot(d, axis) + 1.5f) return true;
        }
    }
    return false;
}

// Rebuilds the list from nothing on each call. A police car that neither waits at a light nor
// drives on a lane is kept too, with just its body as its course.
void HumanBot::WatchVips(const std::map<int32_t, double>& waitingSince, double now) {
    vips.clear();
    std::vector<Veloran::TrafficLight*> reds;
    for (Veloran::TrafficLight* l : engine.FindAll<Veloran::TrafficLight>())
        if (l->Object().ActiveInHierarchy() && !l->isGreen()) reds.push_back(l);
    for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
        if (!car->Enabled() || car->CurrentCarStatus() != Veloran::CarStatus::VIP) continue;
        const engine::Vec2 at = car->Object().Position().XY();
        if (!Visible(at)) continue;
        Vip v;
        v.lane = car->CurrentPath();
        v.moving = car->IsMoving();
        // Right() serves as the driving direction, both for the body points from 0.9 behind to 0.9
        // ahead and for telling which lights face the car. The loop limit of 0.91 leaves room for
        // rounding, so the fifth point is not lost.
        const engine::Vec2 heading = car->Object().Right();
        // its body, nose to tail
        for (float d = -0.9f; d <= 0.91f; d += 0.45f) v.course.push_back(at + heading * d);
        // What stops a car at a light is a child object of that light, so the light is looked up
        // on the obstacle's parent.
        engine::GameObject* obstacle = car->Obstacle();
        engine::GameObject* lightObject = obstacle ? obstacle->Parent() : nullptr;
        if (car->IsWaiting() && lightObject && lightObject->GetComponent<Veloran::TrafficLight>()) {
            v.waitingAtLight = true;
            // The road from the light is kept apart from `course`: InVipWay sees just the space
            // the standing car takes up, while CloseDue uses the road to free its way.
            v.road = Course(*lightObject, car->Object());
            auto it = waitingSince.find(car->Object().InstanceId());
            v.since = it == waitingSince.end() ? now : it->second;
        } else if (car->IsMoving() && v.lane && v.lane->spline.Get()) {
            // the road ahead, as far as a red light that faces it
            engine::spline::Spline* spline = v.lane->spline.Get();
            const float length = spline->Length();
            if (length > 0) {
                const float step = 0.5f / length;
                // Starts one step ahead, as the body points already cover the car itself.
                float f = spline->ClosestPointFraction(engine::Vec3(at, 0)) + step;
                bool stop = false;
                for (float s = 0.5f; f <= 1.0f && s <= VipReach && !stop; f += step, s += 0.5f) {
                    const engine::Vec2 p = spline->GetPosition(f).XY();
                    for (Veloran::TrafficLight* l : reds) {
                        const engine::GameObject* marker = l->StopPosition.Get();
                        const engine::Vec2 stopAt =
                            (marker ? marker : &l->Object())->Position().XY();
                        // The light must stand at this point of the lane and face within about 45
                        // degrees of the car's heading, so lights of crossing lanes do not end the
                        // road. The point at the stop is still added before the loop ends.
                        if (engine::Vec2::Distance(p, stopAt) < 0.8f &&
                            Dot(l->Object().Right(), heading) > 0.7f)
                            stop = true;
                    }
                    v.course.push_back(p);
                }
                v.stopsAhead = stop;
            }
        }
        vips.push_back(std::move(v));
    }
}

// A null `lane` matches no police car's lane, so the full course is then tested against each of
// them.
bool HumanBot::InVipWay(const std::vector<engine::Vec2>& course, const Veloran::Path* lane) const {
    for (const Vip& v : vips) {
        // Cars of its own lane follow a driving police car; one standing ahead, or about to
        // stop at a red light, they could run into (a queue back into a junction, where cars
        // need not stop for the cars ahead).
        const bool ownLane = lane && v.lane == lane;
        if (ownLane && v.moving && !v.stopsAhead) continue;
        // On its own lane the first three points, up to 1 unit past the light, are left out. A
        // police car with its nose level with the light is then 1.5 units from the first point
        // tested on a straight lane, more than `VipRoom`, and does not keep its own light shut.
        for (size_t i = ownLane ? 3 : 0; i < course.size(); ++i)
            for (const engine::Vec2& q : v.course)
                if (engine::Vec2::Distance(course[i], q) < VipRoom) return true;
    }
    return false;
}

// Works in two steps: find the course points that lie on rails, then look for a standing car near
// that stretch. Moving cars do not count, as they are expected to leave it.
bool HumanBot::CrossingBlocked(const std::vector<engine::Vec2>& course) const {
    // Where the course meets rails: a train's line, or a tram's track.
    std::vector<size_t> meets;
    for (size_t i = 0; i < course.size(); ++i) {
        bool on = false;
        for (Veloran::VehicleUtilites::TrainSystem* t :
             engine.FindAll<Veloran::VehicleUtilites::TrainSystem>(true)) {
            const engine::Vec2 axis = t->Object().Right();
            const engine::Vec2 d = course[i] - t->Object().Position().XY();
            // Just the sideways offset is tested, so the train's line is treated as endless in
            // both directions.
            if (std::fabs(Dot(d, engine::Vec2(-axis.y, axis.x))) < 1.0f) on = true;
        }
        for (Veloran::VehicleUtilites::Tram* t :
             engine.FindAll<Veloran::VehicleUtilites::Tram>(true)) {
            engine::spline::Spline* track = t->path.Get();
            if (!track) continue;
            const float f = track->ClosestPointFraction(engine::Vec3(course[i], 0));
            if (engine::Vec2::Distance(track->GetPosition(f).XY(), course[i]) < 1.2f) on = true;
        }
        if (on) meets.push_back(i);
    }
    // Also guards front() and back() below, which need at least one entry.
    if (meets.empty()) return false;
    // A car standing from the rails to a car length and a half past them.
    const size_t last = std::min(course.size() - 1, meets.back() + 4);
    for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
        if (!car->Enabled() || car->IsMoving()) continue;
        const engine::Vec2 at = car->Object().Position().XY();
        // If points 6 to 8 lie on rails, points 6 to 12 are tested, 2 units past the last one.
        // With several tracks the stretch runs from the first to the last of them, the gaps
        // included.
        for (size_t i = meets.front(); i <= last; ++i)
            if (engine::Vec2::Distance(at, course[i]) < 0.8f) return true;
    }
    return false;
}

bool HumanBot::NoRoomAhead(const std::vector<engine::Vec2>& course) const {
    // A car standing just past the light, in the junction or right behind it: the queue of the
    // next light reaches back this far.
    const size_t last = std::min(course.size(), RoomAhead);
    for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
        if (!car->Enabled() || car->IsMoving()) continue;
        const engine::Vec2 at = car->Object().Position().XY();
        // Starts at point 2, 1 unit past the light, so that the car waiting at the light does not
        // count as being in its own way. With `RoomAhead` at 10 the last point tested is 4.5 units
        // past it. A course of one or two points reports no obstruction.
        for (size_t i = 2; i < last; ++i)
            if (engine::Vec2::Distance(at, course[i]) < 0.8f) return true;
    }
    return false;
}

// The count includes `car` itself when it stands within reach, so `GreenQueue` of 2 means the
// waiting car and one more. Distance is measured in a circle; the lane comparison keeps other
// roads out.
int HumanBot::QueueAt(engine::GameObject& light, Veloran::Cars& car) const {
    int n = 0;
    const engine::Vec2 at = light.Position().XY();
    for (Veloran::Cars* other : engine.FindAll<Veloran::Cars>())
        if (other->Enabled() && other->CurrentPath() == car.CurrentPath() && !other->IsMoving() &&
            engine::Vec2::Distance(other->Object().Position().XY(), at) < 6.0f)
            ++n;
    return n;
}

// Unlike QueueAt this counts moving cars as well, so a green light is not taken for empty while
// cars are still rolling up to it.
bool HumanBot::Queued(engine::GameObject& light) const {
    const engine::Vec2 at = light.Position().XY();
    const engine::Vec2 fwd = light.Right();
    const engine::Vec2 side(-fwd.y, fwd.x);
    for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
        if (!car->Enabled() || !car->IsCountPoint()) continue;
        const engine::Vec2 d = car->Object().Position().XY() - at;
        const float along = Dot(d, fwd);
        // A box from `QueueReach` before the light to 0.3 past it, 0.8 to either side. A car at -3
        // along and 0.2 aside is in it; one at 0.4 along has gone through.
        if (along < -QueueReach || along > 0.3f || std::fabs(Dot(d, side)) > 0.8f) continue;
        if (Dot(car->Object().Right(), fwd) > 0.5f) return true;
    }
    return false;
}

// The earliest reason wins. The result may lie in the future, and the caller acts once it is
// reached; 1e9 stands for no reason at all.
double HumanBot::CloseDue(const Green& g,
                          const std::vector<std::vector<engine::Vec2>>& waitingCourses) const {
    double cue = 1e9;
    if (g.dangerSince >= 0) cue = std::min(cue, g.dangerSince);
    if (g.emptySince >= 0) cue = std::min(cue, g.emptySince);
    // a police car waiting at a red light across this green's road
    for (const Vip& v : vips) {
        if (!v.waitingAtLight || v.lane == g.lane) continue;
        const bool meet = CoursesMeet(v.road, g.course);
        // With the light open since 10 and the police car waiting since 8, the cue falls at 11.5.
        // A police car on the green's own lane is skipped above, since closing would hold it up.
        if (meet) cue = std::min(cue, std::max(g.openedAt, v.since) + VipGreen);
    }
    for (const std::vector<engine::Vec2>& course : waitingCourses) {
        const bool meet = CoursesMeet(course, g.course);
        if (meet) {
            cue = std::min(cue, g.openedAt + LongestGreen);
            // The cue depends on the green alone, not on which car waits, so one meeting course is
            // enough.
            break;
        }
    }
    return cue;
}

// Call with a clock that does not run backwards. Sightings are updated before the checks that can
// end the call early; after those, a call either carries out one due step or chooses one.
void HumanBot::Think(double now) {
    if (engine.ActiveSceneIndex() != scene) {
        scene = engine.ActiveSceneIndex();
        Survey();
    }
    // A light keeps its road blocked while it is open, and a little after.
    for (Opening& o : openings) {
        auto* light = LightOf(o.light);
        // A light seen open at 20 blocks its road until at least 21.6. Once it closes, the time is
        // no longer pushed on and runs out by itself.
        if (light && o.light.Get()->ActiveInHierarchy() && light->isGreen())
            o.until = std::max(o.until, now + Clearance);
    }
    // (kept a while after: when a road fell free is a cue too)
    std::erase_if(openings,
                  [&](const Opening& o) { return o.until + 5.0 <= now || !o.light.Get(); });
    // Runs ahead of the pause check below, so the next speed is not measured from a sighting made
    // before a long pause.
    WatchMovers(now);

    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    if (!gm || !gm->LevelActive() || gm->GamePaused() || !gm->ProcessInput()) {
        // A plan made before the interruption rests on old cues, so it is dropped and chosen
        // afresh.
        plan = {};
        return;
    }

    // The cues on screen: crashed cars, and scoring cars standing at a red light.
    struct Cue {
        double since;
        bool angry;
        bool vip;  // a police car waits at the light, or stands in its queue
        Veloran::Cars* car;
        engine::GameObject* light;
    };
    std::vector<Cue> crashes, waiters;
    // Collects the cars that show a cue in this call and then replaces `seenSince`. A car that
    // stops showing one loses its time and starts anew if it waits again.
    std::map<int32_t, double> still;
    for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
        if (!car->Enabled() || !Visible(car->Object().Position().XY())) continue;
        const Veloran::CarStatus s = car->CurrentCarStatus();
        const int32_t id = car->Object().InstanceId();
        auto it = seenSince.find(id);
        const double since = it == seenSince.end() ? now : it->second;
        if (s == Veloran::CarStatus::Damaged) {
            still[id] = since;
            crashes.push_back({since, false, false, car, nullptr});
            continue;
        }
        if (!car->IsWaiting() || !car->IsCountPoint()) continue;
        engine::GameObject* obstacle = car->Obstacle();
        engine::GameObject* lightObject = obstacle ? obstacle->Parent() : nullptr;
        // A car held up by something other than a light is no cue, so a queue is represented by
        // the car that faces the light.
        if (!lightObject || !lightObject->GetComponent<Veloran::TrafficLight>()) continue;
        still[id] = since;
        waiters.push_back({since, s == Veloran::CarStatus::Angry, false, car, lightObject});
    }
    seenSince.swap(still);
    // Must follow the swap, so that it reads this call's waiting times.
    WatchVips(seenSince, now);
    for (Cue& w : waiters) {
        const engine::Vec2 at = w.light->Position().XY();
        const engine::Vec2 fwd = w.light->Right();
        for (Veloran::Cars* car : engine.FindAll<Veloran::Cars>()) {
            if (!car->Enabled() || car->CurrentCarStatus() != Veloran::CarStatus::VIP ||
                car->CurrentPath() != w.car->CurrentPath() || car->IsMoving())
                continue;
            // Negative values lie before the light. No sideways test is needed, as the lanes were
            // compared already.
            const float along = Dot(car->Object().Position().XY() - at, fwd);
            if (along <= 0.5f && along >= -VipQueueReach) w.vip = true;
        }
    }

    // The cue times above are kept up to date even while the pointer is busy; whatever queues an
    // action comes after this test.
    if (!pointer.FreeFor("bot", now)) return;

    // The lights left green, seen from the corner of the eye: their queues and their roads.
    std::erase_if(greens, [&](const Green& g) {
        auto* light = LightOf(g.light);
        return !light || !g.light.Get()->ActiveInHierarchy() || !light->IsGreen();
    });
    // The erase just above has removed lights that are gone, so `g.light` can be dereferenced
    // here. Both times hold the first moment of an unbroken spell: -1 means not now, and a spell
    // that ends resets them.
    for (Green& g : greens) {
        const bool danger =
            Danger(g.course) || CrossingBlocked(g.course) || InVipWay(g.course, g.lane);
        if (!danger)
            g.dangerSince = -1;
        else if (g.dangerSince < 0)
            g.dangerSince = now;
        if (Queued(*g.light.Get()))
            g.emptySince = -1;
        else if (g.emptySince < 0)
            g.emptySince = now;
    }

    if (plan.step != Step::None) {
        // A plan is not displaced by a newer cue while its reaction time runs.
        if (now < plan.due) return;
        const Plan p = plan;
        // Cleared before the step runs, because Open may store a follow-up plan that a later reset
        // would wipe out. A step that gives up leaves no plan, and the next call picks again.
        plan = {};
        auto* light = LightOf(p.light);
        switch (p.step) {
            case Step::Clear: {
                // Plans carry the car's id, not a pointer, so the car is looked up among the
                // present cues; it may have been cleared or left the view since.
                auto it = std::find_if(crashes.begin(), crashes.end(), [&](const Cue& c) {
                    return c.car->Object().InstanceId() == p.car;
                });
                if (it == crashes.end()) break;
                const double hold = Uniform(0.4, 0.7);
                Action a;
                a.kind = Action::Kind::Hold;
                a.time = now;
                a.world = Aim(it->car->Object().Position().XY());
                a.holdSeconds = hold;
                a.source = "bot";
                pointer.Queue(a);
                // The pause counts from the end of the hold: at 20, with a hold of 0.5 and a pause
                // of 0.4, the bot is free at 20.9.
                freeAt = now + hold + Uniform(PauseMin, PauseMax);
                break;
            }
            case Step::Open: {
                auto it = std::find_if(waiters.begin(), waiters.end(), [&](const Cue& c) {
                    return c.car->Object().InstanceId() == p.car;
                });
                if (!light || it == waiters.end() || light->isGreen() || !light->TakePlayerInput())
                    break;
                // The road is worked out and tested again, since traffic has moved on during the
                // reaction time.
                std::vector<engine::Vec2> course = Course(*p.light.Get(), it->car->Object());
                if (now < BlockedUntil(p.light.Get(), course) || Danger(course) ||
                    CrossingBlocked(course) || NoRoomAhead(course) ||
                    InVipWay(course, it->car->CurrentPath())) {
                    // not now after all: the eyes go to the next cue
                    freeAt = now + Uniform(0.1, 0.25);
                    break;
                }
                const engine::Vec2 at = p.light.Get()->Position().XY();
                // Counted before the tap, while the cars are still standing.
                const int queue = QueueAt(*p.light.Get(), *it->car);
                Tap(Aim(at), now);
                // A provisional time that blocks the road before the light is seen open; the loop
                // at the top of Think extends it from then on.
                openings.push_back({p.light, course, now + 0.3 + Clearance});
                if (light->OnlyDoubleTapMode() || queue >= GreenQueue) {
                    const bool slip =
                        std::uniform_real_distribution<double>(0, 1)(rng) < DoubleTapSlip;
                    const double gap = slip ? Uniform(0.55, 0.7) : Uniform(0.15, 0.3);
                    // Aimed anew, so the two taps of a pair land on slightly different spots.
                    Tap(Aim(at), now + gap);
                    // The check waits until after the second tap: at 30, with a gap of 0.2 and a
                    // wait of 0.4, it falls at 30.6.
                    plan = {Step::CheckDouble,
                            now + gap + Uniform(0.3, 0.5),
                            p.car,
                            p.light,
                            course,
                            it->car->CurrentPath()};
                    openings.back().until += gap;
                } else {
                    freeAt = now + Uniform(PauseMin, PauseMax);
                }
                break;
            }
            case Step::CheckDouble:
                // `openedAt` is the time of this check, not of the tap, and `LongestGreen` counts
                // from it. The reaction time is drawn once here, so the closing time does not
                // shift between calls.
                if (light && light->IsGreen()) {
                    // open: the eyes move on; the light is closed once its queue has gone
                    greens.push_back(
                        {p.light, p.course, now, -1, -1, Uniform(ReactMin, ReactMax), p.lane});
                }
                // (only the first tap took: one car goes on yellow; none took: try again)
                freeAt = now + Uniform(PauseMin, PauseMax);
                break;
            case Step::Close:
                if (light && light->IsGreen() && p.light.Get()) {
                    Tap(Aim(p.light.Get()->Position().XY()), now);
                    freeAt = now + Uniform(PauseMin, PauseMax);
                }
                // The record goes whether or not a tap was sent, so the same green is not planned
                // for closing again.
                std::erase_if(greens, [&](const Green& g) { return g.light == p.light; });
                break;
            case Step::None:
                break;
        }
        return;
    }

    // Nothing in hand: pick the next cue.
    std::stable_sort(waiters.begin(), waiters.end(), [](const Cue& a, const Cue& b) {
        // Police cars first, then angry cars, then the longest wait. The sort is stable, so ties
        // keep the order in which the cars were found.
        if (a.vip != b.vip) return a.vip;
        if (a.angry != b.angry) return a.angry;
        return a.since < b.since;
    });
    std::vector<std::vector<engine::Vec2>> waitingCourses;
    // Built after the sort, because the loop below pairs `waitingCourses[i]` with `waiters[i]`.
    for (const Cue& w : waiters) waitingCourses.push_back(Course(*w.light, w.car->Object()));
    // Plans the closing of the first green whose cue has been reached. It is called twice, so that
    // a green with danger on its road goes ahead of crashes and the others come after them.
    auto closeGreen = [&](bool dangerOnly) {
        for (const Green& g : greens) {
            if (dangerOnly && g.dangerSince < 0) continue;
            const double cue = CloseDue(g, waitingCourses);
            if (cue > now) continue;
            // With a cue at 12, a reaction of 0.9 and `freeAt` at 13.2, the tap is due at 13.2.
            plan = {Step::Close, std::max(cue + g.react, freeAt), 0, g.light, g.course};
            return true;
        }
        return false;
    };
    if (closeGreen(true)) return;
    // Drawn whenever this point is reached, even if no cue follows, so the number of idle calls
    // also shapes later draws.
    const double react = Uniform(ReactMin, ReactMax);
    if (!crashes.empty()) {
        const Cue& c =
            *std::min_element(crashes.begin(), crashes.end(),
                              [](const Cue& a, const Cue& b) { return a.since < b.since; });
        plan = {Step::Clear, std::max(c.since + react, freeAt), c.car->Object().InstanceId(), {}};
        return;
    }
    if (closeGreen(false)) return;
    // roads of police cars that have to wait a little: nothing is sent across them meanwhile
    std::vector<std::vector<engine::Vec2>> held;
    auto acrossHeld = [&](const std::vector<engine::Vec2>& course) {
        for (const std::vector<engine::Vec2>& road : held)
            if (CoursesMeet(course, road)) return true;
        return false;
    };
    for (size_t i = 0; i < waiters.size(); ++i) {
        const Cue& w = waiters[i];
        auto* light = w.light->GetComponent<Veloran::TrafficLight>();
        if (!light || light->isGreen() || !light->TakePlayerInput()) continue;
        const double busy = BlockedUntil(w.light, waitingCourses[i]);
        // a train or plane coming, or no room past the rails, or a police car in the way:
        // this one has to wait
        if (now < busy || Danger(waitingCourses[i]) || CrossingBlocked(waitingCourses[i]) ||
            NoRoomAhead(waitingCourses[i]) || InVipWay(waitingCourses[i], w.car->CurrentPath()) ||
            acrossHeld(waitingCourses[i])) {
            // Police cars sort first, so their roads are held before ordinary cars are tested
            // against them.
            if (w.vip) held.push_back(waitingCourses[i]);
            continue;
        }
        // the cue is the later of the car arriving and its road falling free
        const double cue = std::max(w.since, busy);
        // With the car waiting since 50, its road free at 52, a reaction of 0.8 and `freeAt` at
        // 51, the tap is due at 52.8. The course is left out, as Open computes it again.
        plan = {Step::Open, std::max(cue + react, freeAt), w.car->Object().InstanceId(),
                engine::ObjectRef(w.light)};
        return;
    }
}

}  // namespace sim
