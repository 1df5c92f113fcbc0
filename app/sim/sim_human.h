#pragma once
// `--bot human`: plays as a person does. It looks only at what the camera shows: the cars on
// screen (waiting, angry, crashed), the lights and their state, the trains, trams and planes
// in view and a crossing's warning lights. It needs time to react, taps a little off the
// target, does one thing at a time and now and then lets a double tap come too slowly.
//
// A cue (a crash, a scoring car standing at a red light, a green light whose queue has gone or
// that something big is about to cross) is acted on 0.6 to 1.2 seconds after it first showed,
// and never sooner than a short pause after the last action. Danger on an open road comes
// first, then crashes, then green lights to close, then angry cars, then the car that has
// waited longest. A light is opened only when the road its car takes does not meet the road of
// a light that was open within the last `Clearance` seconds (opposite straight lanes go
// together, crossing ones never), and nothing big is about to cross the road ahead of it; nor
// when the cars past a level crossing stand so far back that one more would wait on the rails.
// Double-tap-only lights, and lights with a queue of `GreenQueue` cars or more, are opened with
// a double tap and checked; the eyes then move on, and the light is closed once its queue has
// gone, when danger shows, or when it has been open `LongestGreen` seconds while a car waits
// on a road it blocks.
//
// Police cars (the siren on screen) are looked after first: a light whose cars' road runs into
// a police car's way is not opened, and one left green is closed, while the police car crosses
// or is about to (its road ahead up to a red light it will stop at, or where it stands: cars of
// its own lane are not sent on into one that stands past their light); a light
// a police car waits at, or has in its queue, comes before every other waiting car, and a green
// light across its road is closed soon rather than after `LongestGreen`.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/core.h"
#include "sim_input.h"

namespace Veloran {
class Cars;
class Path;
}  // namespace Veloran

namespace sim {

class HumanBot {
  public:
    static constexpr double ReactMin = 0.6;
    static constexpr double ReactMax = 1.2;
    /// A pause between two actions while the eyes move to the next target.
    static constexpr double PauseMin = 0.3;
    static constexpr double PauseMax = 0.5;
    static constexpr double Clearance = 1.6;
    /// Standard deviation and limit of the tap's miss, world units.
    static constexpr float TapError = 0.15f;
    static constexpr float TapErrorLimit = 0.4f;
    /// Chance that a double tap's second tap comes too late to count.
    static constexpr double DoubleTapSlip = 0.12;
    /// A queue this long is let go on green rather than car by car.
    static constexpr int GreenQueue = 2;
    /// A green light is closed after this long when it keeps another car waiting.
    static constexpr double LongestGreen = 7.0;
    /// The stretch before a light that is watched for its queue (cars standing or coming).
    static constexpr float QueueReach = 5.0f;
    /// How far ahead of a light (along its lane) a crossing vehicle is watched, and how close
    /// it may come within the look-ahead time.
    static constexpr float LookAhead = 11.0f;
    static constexpr float DangerDistance = 2.6f;
    static constexpr double DangerSeconds = 4.0;
    /// Two courses closer than this meet (cars are about a unit wide).
    static constexpr float MeetDistance = 1.0f;
    /// How far ahead of a driving police car its road is kept free, and how close another road
    /// may come to it.
    static constexpr float VipReach = 7.0f;
    static constexpr float VipRoom = 1.2f;
    /// A green light across the road of a waiting police car is closed this long after the
    /// police car was seen waiting (or the light opened, the later).
    static constexpr double VipGreen = 1.5;
    /// A police car standing this close behind a light, in its queue, makes the queue urgent.
    static constexpr float VipQueueReach = 9.0f;
    /// Course points (half a unit apart) past a light in which a standing car means no room.
    static constexpr size_t RoomAhead = 10;

    HumanBot(engine::Engine& e, Pointer& pointer, unsigned seed);
    void Think(double now);

  private:
    /// A light let cars go: the road they take from it, blocked for others until `until`.
    struct Opening {
        engine::ObjectRef light;
        std::vector<engine::Vec2> course;
        double until = 0;
    };
    /// A police car in view: its lane, and the stretch it takes up or is about to.
    struct Vip {
        const Veloran::Path* lane = nullptr;
        std::vector<engine::Vec2> course;
        bool moving = false;
        bool stopsAhead = false;  // driving towards a red light within `VipReach`
        bool waitingAtLight = false;
        std::vector<engine::Vec2> road;  // waiting at a light: the road it takes from there
        double since = 0;                // when it was first seen waiting at that light
    };
    struct Mover {
        engine::Vec2 position;
        engine::Vec2 velocity;
        double seenAt = 0;
    };
    enum class Step { None, Clear, Open, CheckDouble, Close };
    struct Plan {
        Step step = Step::None;
        double due = 0;
        int32_t car = 0;                   // the car of the cue
        engine::ObjectRef light;           // the light to tap
        std::vector<engine::Vec2> course;  // where its cars go
        const Veloran::Path* lane = nullptr;
    };
    /// A light left green: watched from the corner of the eye until it is closed.
    struct Green {
        engine::ObjectRef light;
        std::vector<engine::Vec2> course;
        double openedAt = 0;
        double emptySince = -1;   // when its queue was seen gone
        double dangerSince = -1;  // when danger was seen on its road
        double react = 0.9;       // this light's reaction time, drawn when it was opened
        const Veloran::Path* lane = nullptr;
    };

    engine::Engine& engine;
    Pointer& pointer;
    std::mt19937 rng;
    int scene = -2;
    std::vector<Opening> openings;
    std::map<int32_t, double> seenSince;  // car object id -> when its cue first showed
    std::map<int32_t, Mover> movers;      // extra vehicle body id -> last sighting
    Plan plan;
    std::vector<Green> greens;
    std::vector<Vip> vips;
    double freeAt = 0;  // the next action comes no sooner than this

    void Survey();
    double Uniform(double a, double b);
    engine::Vec2 Aim(engine::Vec2 target);
    void Tap(engine::Vec2 world, double at);
    bool Visible(engine::Vec2 p) const;
    void WatchMovers(double now);
    /// The road a car waiting at `light` takes from it, `LookAhead` units of it.
    std::vector<engine::Vec2> Course(engine::GameObject& light, engine::GameObject& car) const;
    bool Danger(const std::vector<engine::Vec2>& course) const;
    /// The police cars on screen and the road each takes (`waitingSince`: car id -> when it
    /// was first seen waiting).
    void WatchVips(const std::map<int32_t, double>& waitingSince, double now);
    /// Whether cars of `lane` sent along `course` would come into a police car's way.
    bool InVipWay(const std::vector<engine::Vec2>& course, const Veloran::Path* lane) const;
    /// Whether a car stands on the rails the course crosses, or just past them: a car sent
    /// now would have to stop on the track.
    bool CrossingBlocked(const std::vector<engine::Vec2>& course) const;
    /// Whether a car stands on the first `RoomAhead` points of the course past the light.
    bool NoRoomAhead(const std::vector<engine::Vec2>& course) const;
    /// Cars standing in the queue of `car`'s lane, within a few car lengths of `light`.
    int QueueAt(engine::GameObject& light, Veloran::Cars& car) const;
    /// Whether a scoring car stands or drives in the stretch just before `light`, heading its way.
    bool Queued(engine::GameObject& light) const;
    /// When the cue to close an open green showed (a time far off: none yet).
    double CloseDue(const Green& g,
                    const std::vector<std::vector<engine::Vec2>>& waitingCourses) const;
    /// Until when cars sent along `course` could meet cars that another light let go (0: no
    /// such light lately); a time past now means the road is still blocked.
    double BlockedUntil(const engine::GameObject* light,
                        const std::vector<engine::Vec2>& course) const;
};

}  // namespace sim
