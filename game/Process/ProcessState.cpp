/*
 * Returns process-wide state to its starting values store by store, so a new store of this kind
 * needs its own line here.
 */
#include "Process/ProcessState.h"

#include "Audio/SoundManager.h"
#include "Game/Level/MenuRequests.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/GameSettings.h"
#include "Localization/LocalizationManager.h"
#include "UI/MainMenu/TitleAnimator.h"

namespace Veloran {

void ProcessState::Reset() {
    SavedData::GameProgress::StarsReceived.reset();
    SavedData::GameProgress::ForgetCloudCopy();
    SavedData::GameSettings::Unload();
    MainMenu::MenuRequests::ToShowUI.reset();
    MainMenu::MenuRequests::SelectLevelIndex = -1;
    MainMenu::MenuRequests::RegisterLiveLevelSelect({}, {});
    MainMenu::MainMenu_TitleAnimator::AnimationPlayed = false;
    SoundManager::ForgetSlots();
    // This drops a custom text loader and locale provider too, so install those after the reset.
    LocalizationManager::Forget();
}

}  // namespace Veloran
