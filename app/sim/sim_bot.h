#pragma once
// `--bot basic`: a plain player that plays through the pointer. It looks only at what is on the
// screen — the cars, their status and whether they stand at a light, and the lights — and
// never at the random seed or the spawn plan.
//
// Each frame, once the pointer is free:
//   1. a crashed car is cleared by holding on it;
//   2. otherwise a red light with a scoring car waiting at it is tapped once (yellow: one car
//      goes), the car that has waited longest first, but only when no light of the same
//      junction is open or has been open within the last `Clearance` seconds. Lights whose
//      stop markers lie within `JunctionRadius` of each other form one junction. A light that
//      answers to double taps only is double-tapped (green) and tapped again shortly after.
// `--bot late` is the same player with a person's reaction time: it clears a wreck only once it
// has stood for `LateReaction` seconds, and taps for a car only once it has waited that long.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/core.h"
#include "sim_input.h"

namespace sim {

class BasicBot {
  public:
    static constexpr float JunctionRadius = 7.0f;
    static constexpr double Clearance = 1.6;
    static constexpr double ClearHoldSeconds = 0.25;
    static constexpr double TapSettle = 0.3;
    /// Lights that answer to a double tap only: the second tap, and how long they stay green.
    static constexpr double DoubleTapGap = 0.15;
    static constexpr double GreenSeconds = 1.2;

    /// Seconds the late player takes to react to what it sees.
    static constexpr double LateReaction = 1.5;

    /// `reaction`: seconds between seeing a wreck or a waiting car and acting on it.
    BasicBot(engine::Engine& e, Pointer& pointer, double reaction = 0)
        : engine(e), pointer(pointer), reaction(reaction) {}
    /// Looks at the scene after a frame and queues at most one action.
    void Think(double now);
    /// Call on every scene change (a replay of the same level included): the lights are
    /// looked for again.
    void SceneChanged() { surveyed = false; }

  private:
    struct Light {
        engine::ObjectRef object;
        int junction = 0;
    };
    engine::Engine& engine;
    Pointer& pointer;
    bool surveyed = false;
    double reaction = 0;
    std::vector<Light> lights;
    std::vector<double> junctionOpenUntil;   // per junction: busy until this time
    std::map<int32_t, double> waitingSince;  // car object id -> first seen waiting
    std::map<int32_t, double> crashedSince;  // car object id -> first seen crashed

    void Survey();
};

}  // namespace sim
