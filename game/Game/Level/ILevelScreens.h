#pragma once
// What the level controller shows on the level's screens: the HUD's goal bar and failure marks,
// and the in-game menu's end screen and pause page. The UI implements both; the controller
// reaches them through LevelHud() and LevelMenu() and names no UI class.
#include "UI/EndGameInfo.h"
#include "ViruVeveva/Provided.h"

namespace Veloran {

class ILevelHud {
  public:
    virtual ~ILevelHud() = default;
    /// The goal bar's fill, 0 to 1.
    virtual void ChangeScoreFillAmount(float value) = 0;
    /// One more failure mark (an angry driver or an accident).
    virtual void IncreaseCross() = 0;
    virtual void Toggle(bool val) = 0;
};

class ILevelMenu {
  public:
    virtual ~ILevelMenu() = default;
    virtual void ShowEndScreen(const EndGameInfo& info) = 0;
    /// `val` true: the level is paused and the pause page opens; false: it closes.
    virtual void TogglePauseUI(bool val) = 0;
};

/// The level's HUD, or null when the scene has none.
inline ILevelHud* LevelHud() {
    return ViruVeveva::Provided<ILevelHud>::Get();
}
/// The level's in-game menu, or null when the scene has none.
inline ILevelMenu* LevelMenu() {
    return ViruVeveva::Provided<ILevelMenu>::Get();
}

}  // namespace Veloran
