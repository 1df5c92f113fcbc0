/*
 * Turns an event from a screen into one call on the sound manager. A request passes the observer
 * first and the manager second, so the observer hears of it even when no manager exists. The
 * observer is one shared function: setting a new one replaces the old, and Play uses whichever is
 * set at that moment. A new event needs a case in both switches, or it is named "?" and makes no
 * sound.
 */
#include "UI/ScreenSounds.h"

#include "Audio/SoundManager.h"

namespace Veloran::ScreenSounds {

namespace {
// The static inside the function is built on first use, so an observer can be set even during
// static initialisation.
Observer& CurrentObserver() {
    static Observer observer;
    return observer;
}
}  // namespace

std::string_view Name(Event e) {
    switch (e) {
        case Event::OnGoalScreen:
            return "OnGoalScreen";
        case Event::OnEndScreen:
            return "OnEndScreen";
        case Event::PlayAtLevelEnd:
            return "PlayAtLevelEnd";
        case Event::PlayStarYes:
            return "PlayStarYes";
        case Event::PlayStarRHYes:
            return "PlayStarRHYes";
        case Event::PlayStarNo:
            return "PlayStarNo";
        case Event::PlayRushHourUnlocked:
            return "PlayRushHourUnlocked";
        case Event::PlayUIForward:
            return "PlayUIForward";
        case Event::PlayUIBackward:
            return "PlayUIBackward";
        case Event::OnGameCompletePage:
            return "OnGameCompletePage";
    }
    // Reached for a value that is none of the enumerators.
    return "?";
}

void SetObserver(Observer observer) {
    CurrentObserver() = std::move(observer);
}

void Play(Event e, EndGameInfo::EndGameStatus status) {
    // Calling an empty std::function throws, so it is tested before the call.
    if (Observer& o = CurrentObserver()) o(e, status);
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    switch (e) {
        case Event::OnGoalScreen:
            sound->OnGoalScreen();
            break;
        case Event::OnEndScreen:
            sound->OnEndScreen();
            break;
        case Event::PlayAtLevelEnd:
            sound->PlayAtLevelEnd(status);
            break;
        case Event::PlayStarYes:
            sound->PlayStarYes();
            break;
        case Event::PlayStarRHYes:
            sound->PlayStarRHYes();
            break;
        case Event::PlayStarNo:
            sound->PlayStarNo();
            break;
        case Event::PlayRushHourUnlocked:
            sound->PlayRushHourUnlocked();
            break;
        case Event::PlayUIForward:
            sound->PlayUIForward();
            break;
        case Event::PlayUIBackward:
            sound->PlayUIBackward();
            break;
        case Event::OnGameCompletePage:
            sound->OnGameCompletePage();
            break;
    }
}

}  // namespace Veloran::ScreenSounds
