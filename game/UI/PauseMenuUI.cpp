/*
 * Connects the pause menu's buttons to GameManager. OnCreate binds the handlers, Start fills in
 * the labels and the first state of the two setting buttons, and from then on each handler passes
 * its request to the manager. The handlers for restart, level select and main menu cut off pointer
 * input first, while continue and the two settings leave it on. The manager is looked up anew on
 * each use and tested, since there may be none.
 */
#include "UI/PauseMenuUI.h"

#include <string>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Localization/LocalizationManager.h"
#include "UI/ScreenSounds.h"

namespace Veloran {

namespace {
constexpr float LabelSize = 35;
using ScreenSounds::Event;
}  // namespace

void PauseMenuUI::Describe(engine::scene::FieldList<PauseMenuUI>& f) {
    // Only the receiver and the two setting buttons are declared as required; the code still tests
    // every reference before using it.
    f.Required("ParentRaycaster", &PauseMenuUI::ParentRaycaster, "no pointer-input receiver");
    f.Required("SoundButton", &PauseMenuUI::SoundButton, "no sound button");
    f.Required("ColorBlindButton", &PauseMenuUI::ColorBlindButton, "no colour-blind button");
    f.Field("pauseText", &PauseMenuUI::pauseText);
    f.Field("continueText", &PauseMenuUI::continueText);
    f.Field("restartText", &PauseMenuUI::restartText);
    f.Field("levelSelectText", &PauseMenuUI::levelSelectText);
    f.Field("mainMenuText", &PauseMenuUI::mainMenuText);
    f.Field("soundText", &PauseMenuUI::soundText);
    f.Field("colorBlindText", &PauseMenuUI::colorBlindText);
    f.Field("ContinueButton", &PauseMenuUI::ContinueButton);
    f.Field("RestartButton", &PauseMenuUI::RestartButton);
    f.Field("LevelSelectButton", &PauseMenuUI::LevelSelectButton);
    f.Field("MainMenuButton", &PauseMenuUI::MainMenuButton);
}

void PauseMenuUI::OnCreate() {
    engine::Ref<PauseMenuUI> self(this);
    // Binds one member function to one button and skips a button that is not assigned. The
    // listener holds a Ref to the menu, so a late event does nothing once the menu is gone.
    auto bind = [self](engine::ui::Button* b, bool press, void (PauseMenuUI::*handler)()) {
        if (!b) return;
        auto call = [self, handler] {
            if (self) (self.Get()->*handler)();
        };
        if (press)
            b->AddPressListener(call);
        else
            b->AddClickListener(call);
    };
    bind(ContinueButton.Get(), false, &PauseMenuUI::OnContinue);
    bind(RestartButton.Get(), false, &PauseMenuUI::OnRestart);
    bind(LevelSelectButton.Get(), false, &PauseMenuUI::OnLevelSelect);
    bind(MainMenuButton.Get(), false, &PauseMenuUI::OnMainMenu);
    // These two need the press: each is left not interactable in one of its states, and a click
    // could then not switch it back.
    bind(SoundButton.Get(), true, &PauseMenuUI::OnSound);
    bind(ColorBlindButton.Get(), true, &PauseMenuUI::OnColorBlind);
}

void PauseMenuUI::SetSoundLabel() {
    // The state is part of the message key, so "SOUND ON" and "SOUND OFF" are looked up as whole
    // messages and not put together from translated parts.
    if (soundText)
        soundText->text = LocalizationManager::GetMessage(std::string("SOUND ") +
                                                          (SoundManager::Muted() ? "OFF" : "ON"));
}

void PauseMenuUI::Start() {
    if (SoundButton) SoundButton->interactable = !SoundManager::Muted();
    if (ColorBlindButton) {
        const GameManager* gm = GameManager::Instance();
        // Inverted, since interactable stands for the mode being off. Without a manager the mode
        // counts as off.
        ColorBlindButton->interactable = !(gm && gm->ColorBlindMode());
    }
    // The sound label is left out because its key depends on the mute state; SetSoundLabel fills
    // it in below.
    const std::pair<engine::Ref<engine::ui::Text>*, const char*> labels[] = {
        {&pauseText, "PAUSED"},       {&continueText, "CONTINUE"},
        {&restartText, "RESTART"},    {&levelSelectText, "LEVEL SELECT"},
        {&mainMenuText, "MAIN MENU"}, {&colorBlindText, "COLOR BLIND"},
    };
    for (const auto& [text, key] : labels)
        if (*text) (*text)->text = LocalizationManager::GetMessage(key);
    SetSoundLabel();
    for (engine::Ref<engine::ui::Text>* text :
         {&pauseText, &continueText, &restartText, &levelSelectText, &mainMenuText, &soundText,
          &colorBlindText})
        if (*text) (*text)->fontSize = LabelSize;
}

// Called before a scene change is requested, so that a second press cannot ask for another one
// during the load. This class never switches the receiver back on.
void PauseMenuUI::DisableInput() {
    if (ParentRaycaster) ParentRaycaster->SetEnabled(false);
}

void PauseMenuUI::OnContinue() {
    ScreenSounds::Play(Event::PlayUIBackward);
    // Pointer input stays on here, because the level goes on and the menu can be opened again.
    if (GameManager* gm = GameManager::Instance()) gm->TogglePauseGame();
}

void PauseMenuUI::OnRestart() {
    DisableInput();
    if (GameManager* gm = GameManager::Instance()) gm->RestartLevelAsynced();
    ScreenSounds::Play(Event::PlayUIBackward);
}

void PauseMenuUI::OnLevelSelect() {
    DisableInput();
    if (GameManager* gm = GameManager::Instance()) gm->LoadLevelSelectAsynced(false);
    ScreenSounds::Play(Event::PlayUIBackward);
}

void PauseMenuUI::OnMainMenu() {
    DisableInput();
    if (GameManager* gm = GameManager::Instance()) gm->LoadMainMenuAsynced();
    ScreenSounds::Play(Event::PlayUIBackward);
}

void PauseMenuUI::OnSound() {
    if (!SoundButton) return;
    // The button's own flag serves as the present state, and its opposite is the wanted one: with
    // the sound on, interactable is true and on becomes false.
    const bool on = !SoundButton->interactable;
    if (GameManager* gm = GameManager::Instance()) gm->ToggleSound(on);
    SoundButton->interactable = on;
    // Has to follow ToggleSound, because the label is chosen from what SoundManager reports.
    SetSoundLabel();
}

void PauseMenuUI::OnColorBlind() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    gm->SetColorBlindMode(!gm->ColorBlindMode());
    // Read back from the manager after the change, so the button and the sound played follow the
    // mode it really holds.
    const bool now = gm->ColorBlindMode();
    if (ColorBlindButton) ColorBlindButton->interactable = !now;
    ScreenSounds::Play(now ? Event::PlayUIForward : Event::PlayUIBackward);
}

}  // namespace Veloran
