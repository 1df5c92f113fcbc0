#pragma once
// The pause menu's labels and buttons: continue, restart, level select, main menu, sound on/off
// and colour-blind mode. The sound and colour-blind buttons show their setting by their
// interactable state (the sound button is interactable while the sound is on, the colour-blind
// button while the mode is off), so they answer the pointer press, which reaches a button in
// both states.
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class PauseMenuUI : public engine::Component {
  public:
    // ---- authored ----
    /// The pointer-input receiver of the menu's canvas.
    engine::Ref<engine::ui::GraphicRaycaster> ParentRaycaster;
    engine::Ref<engine::ui::Button> SoundButton;
    engine::Ref<engine::ui::Button> ColorBlindButton;
    engine::Ref<engine::ui::Text> pauseText, continueText, restartText, levelSelectText,
        mainMenuText, soundText, colorBlindText;
    /// The navigation buttons (click).
    engine::Ref<engine::ui::Button> ContinueButton, RestartButton, LevelSelectButton,
        MainMenuButton;

    static void Describe(engine::scene::FieldList<PauseMenuUI>& f);

    void OnCreate() override;
    void Start() override;

    void OnContinue();
    void OnRestart();
    void OnLevelSelect();
    void OnMainMenu();
    void OnSound();
    void OnColorBlind();

  private:
    void SetSoundLabel();
    void DisableInput();
};

ENGINE_COMPONENT(PauseMenuUI);

}  // namespace Veloran
