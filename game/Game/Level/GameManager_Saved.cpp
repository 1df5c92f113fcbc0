// Saved progress and the cloud switch of GameManager.
#include "Game/Level/GameManager.h"
#include "Game/Level/SavedData/CloudAccess.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SceneLoader.h"
#include "engine/platform/platform.h"

namespace Veloran {

using SavedData::GameProgress;

// The slot count must match the one UpdatedFromCloud computes for the account's list, so change
// both formulas together.
void GameManager::LoadData(bool useCloud) {
    GameProgress::Load(SceneLoader::TotalScenes() - SceneLoader::ExtraLevel + 1, useCloud);
}

void GameManager::LoadDataIfNeccesary() {
    // StarsReceived without a value means that nothing has been loaded in this run; once filled,
    // later calls return without touching the file.
    if (GameProgress::StarsReceived) return;
    const engine::cloud::CloudSave* cloud = SavedData::CloudProvider();
    LoadData(cloud && cloud->IsSignedIn());
}

void GameManager::TurnOnOffCloud(bool usingCloud) {
    if (engine::cloud::CloudSave* cloud = SavedData::CloudProvider()) {
        // Only a change of the switch signs in or out; repeating the current value just writes the
        // preference again. _usingCloud must therefore be updated after this comparison.
        if (_usingCloud && !usingCloud) {
            cloud->SignOut();
            GameProgress::ForgetCloudCopy();
        } else if (!_usingCloud && usingCloud) {
            // Signing in loads the account; its completion reaches Cloud_OnCloudLoadComplete.
            GameProgress::ForgetCloudCopy();
            cloud->SignIn();
        }
    }
    _usingCloud = usingCloud;
    engine::platform::Preferences::SetInt("UsingCloud", usingCloud ? 1 : 0);
}

void GameManager::Cloud_OnCloudLoadComplete(bool success) {
    GameProgress::OnCloudLoadCompleted(success);
}

// Does not load anything itself: if progress was never loaded, SetStar logs an error and stores
// nothing.
void GameManager::SaveLevelStar(int starCount, bool useSaveCloud) {
    GameProgress::SetStar(ResolvedLevelIndex(), starCount, useSaveCloud);
}

int GameManager::ResolvedLevelIndex() {
    return SceneLoader::FromSceneToLevel(SceneLoader::CurrentSceneIndex());
}

bool GameManager::IsNextLevelUnlocked() {
    if (SceneLoader::IsLastLevel()) return true;
    LoadDataIfNeccesary();
    return GameProgress::LevelUnlocked(SceneLoader::CurrentLevelIndex() + 1);
}

void GameManager::UnlockLevel1() {
    GameProgress::SetStar(0, 0, _usingCloud);
    // Needs its own call, because a result of 0 stars in level 0 does not unlock the level after
    // it.
    GameProgress::SetStar(1, 0, _usingCloud);
}

}  // namespace Veloran
