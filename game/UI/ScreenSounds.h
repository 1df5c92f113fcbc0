#pragma once
// The sounds the screens ask the audio director for, in one place. Each request goes to the
// scene's director (when there is one) and to an optional observer, which tools and tests use
// to follow what the screens asked for without listening to the mix.
#include <functional>
#include <string_view>

#include "UI/EndGameInfo.h"

namespace Veloran::ScreenSounds {

enum class Event {
    OnGoalScreen,
    OnEndScreen,
    PlayAtLevelEnd,
    PlayStarYes,
    PlayStarRHYes,
    PlayStarNo,
    PlayRushHourUnlocked,
    PlayUIForward,
    PlayUIBackward,
    OnGameCompletePage,
};

/// The director's method name of an event ("PlayUIForward").
std::string_view Name(Event e);

/// Asks the director for the event's sound; `status` is read by PlayAtLevelEnd only.
void Play(Event e, EndGameInfo::EndGameStatus status = EndGameInfo::EndGameStatus::Success);

/// Told about every request, before the director plays it; an empty function removes it.
using Observer = std::function<void(Event, EndGameInfo::EndGameStatus)>;
void SetObserver(Observer observer);

}  // namespace Veloran::ScreenSounds
