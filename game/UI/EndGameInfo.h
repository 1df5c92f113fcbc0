#pragma once
// The result of a finished level, built by the level controller when the level ends and handed
// to the level-end screen (and the audio director, which picks the end sound by its status).
#include <cstdint>
#include <string>

namespace Veloran {

class EndGameInfo {
  public:
    enum class EndGameStatus : std::int32_t {
        Success = 0,     // the needed number of cars arrived
        VIPCrashed = 1,  // a VIP car crashed
        Failure = 2,     // the failure marks ran out
    };

    /// The number of failure marks whose filling ends a level as a failure.
    static constexpr int FailureMarks = 10;

    EndGameStatus Status = EndGameStatus::Success;
    int TotalCarsCrossed = 0;
    int CarNeeded = 0;
    int TotalAngryDriver = 0;
    int TotalAccident = 0;
    /// This result unlocked the chaos variant of the level.
    bool ChaosModeUnlocked = false;
    bool VIPCrashed = false;

    EndGameInfo() = default;
    /// Classifies the result by the first rule that applies: all cars arrived (Success), the
    /// failure marks are all filled (Failure), a VIP car crashed (VIPCrashed). A level that
    /// ended short of its goal for another reason counts as a Failure, never as a Success.
    EndGameInfo(int crossed, int needed, int angry, int accident, bool vipCrashed,
                bool chaosUnlocked)
        : TotalCarsCrossed(crossed),
          CarNeeded(needed),
          TotalAngryDriver(angry),
          TotalAccident(accident),
          ChaosModeUnlocked(chaosUnlocked),
          VIPCrashed(vipCrashed) {
        if (crossed == needed) {
            Status = EndGameStatus::Success;
        } else if (angry + accident == FailureMarks) {
            Status = EndGameStatus::Failure;
        } else if (vipCrashed) {
            Status = EndGameStatus::VIPCrashed;
        } else {
            Status = EndGameStatus::Failure;
        }
    }

    /// "crossed / needed", e.g. "12 / 20".
    std::string GetCarCrossed() const {
        return std::to_string(TotalCarsCrossed) + " / " + std::to_string(CarNeeded);
    }
};

}  // namespace Veloran
