/*
 * Holds a level back until the player picks a way to play. Start hides the HUD, blurs the
 * playfield and fills the labels, and StartGame reverses this and deactivates the screen.
 * StartRushMode either switches chaos on and then shares StartGame, or opens the explanation page.
 */
#include "UI/GoalScreen.h"

#include <string>

#include "Game/Level/GameManager.h"
#include "Localization/LocalizationManager.h"
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#include "UI/ScreenSounds.h"

namespace Veloran {

namespace {
/// Characters (UTF-8 code points) of a text.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    // Continuation bytes look like 10xxxxxx and are skipped, so "é" (C3 A9) counts as 1, not 2.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

std::string GoalScreen::GoalSentence(int carNeeded) {
    return LocalizationManager::GetMessage("goal1") + " " + std::to_string(carNeeded) + " " +
           LocalizationManager::GetMessage("goal2");
}

void GoalScreen::OnCreate() {
    if (GameManager* gm = GameManager::Instance()) gm->ToggleInteractables(false);
    // The listeners capture a Ref and test it, so a press that finds the screen gone does nothing.
    engine::Ref<GoalScreen> self(this);
    if (normalModeButton)
        normalModeButton->AddClickListener([self] {
            if (self) self->StartGame();
        });
    if (chaosModeButton)
        chaosModeButton->AddPressListener([self] {
            if (self) self->StartRushMode();
        });
}

void GoalScreen::Start() {
    if (InGameUIManager* hud = InGameUIManager::Instance()) hud->Toggle(false);
    if (InGameMenu* menu = InGameMenu::Instance()) menu->ActivateBlur(true);
    GameManager* gm = GameManager::Instance();
    if (gm) gm->GameOnGoalScreen();
    ScreenSounds::Play(ScreenSounds::Event::OnGoalScreen);
    const LevelData* data = gm ? gm->CurrentLevelData() : nullptr;
    if (CountryName)
        CountryName->text = LocalizationManager::GetMessage(data ? data->Location : "");
    if (Line && Goal) {
        // The width follows the text the screen was authored with: the sentence is written
        // from the first Update on.
        const float width = LineToCharRatio * static_cast<float>(CharCount(Goal->text));
        // At the default ratio of 35, a 20-character text gives an x scale of 700.
        Line->Object().SetLocalScale({width, 1, 1});
    }
    // Three stars make the button interactable; without a GameManager it stays off and a press
    // leads to the explanation page.
    if (chaosModeButton) chaosModeButton->interactable = gm && gm->GetStarForCurrentLevel() > 2;
    if (normalButtonText) normalButtonText->text = LocalizationManager::GetMessage("NORMAL");
    if (chaosButtonText) chaosButtonText->text = LocalizationManager::GetMessage("CHAOS");
}

void GoalScreen::Update() {
    const GameManager* gm = GameManager::Instance();
    const LevelData* data = gm ? gm->CurrentLevelData() : nullptr;
    // Without level data the label keeps the text it already has.
    if (Goal && data) Goal->text = GoalSentence(data->CarNeeded);
}

void GoalScreen::StartGame() {
    ScreenSounds::Play(ScreenSounds::Event::PlayUIForward);
    GameManager* gm = GameManager::Instance();
    if (gm) {
        gm->ToggleInteractables(true);
        gm->GameStarted();
    }
    // Unlike the immediate blur in Start, this one fades out, on an overlay that belongs to the
    // menu rather than to this object.
    if (InGameMenu* menu = InGameMenu::Instance()) menu->DeactivateBlur(false);
    if (InGameUIManager* hud = InGameUIManager::Instance()) hud->Toggle(true);
    Object().SetActive(false);
}

void GoalScreen::StartRushMode() {
    if (chaosModeButton && chaosModeButton->interactable) {
        // Chaos has to be on before StartGame reports GameStarted.
        if (GameManager* gm = GameManager::Instance()) gm->ActivateChaosMode();
        StartGame();
    } else if (InGameMenu* menu = InGameMenu::Instance()) {
        menu->ShowChaosPage();
    }
    ScreenSounds::Play(ScreenSounds::Event::PlayUIForward);
}

}  // namespace Veloran
