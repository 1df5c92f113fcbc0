// Scene navigation of GameManager. Every change goes behind the screen fader:
//   cover fades in (1 s) -> the load goes on (or has finished) behind it -> activation is
//   allowed once the load stands at 0.9 -> the new scene replaces the old one -> the cover
//   fades out (0.5 s).
// Nothing after the start depends on the controller, which goes with its scene: the steps are
// carried by the fader (kept across scenes), the helper's wait (which ends before the switch)
// and the load operation.
#include "Game/Level/GameManager.h"
#include "Game/Level/MenuRequests.h"
#include "Game/Level/SceneLoader.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/ScreenFader.h"
#include "engine/core/log.h"

namespace Veloran {

using ViruVeveva::ScreenFader;

namespace {
constexpr float CoverDuration = 1.0f;
constexpr float UncoverDuration = 0.5f;
constexpr float ReadyProgress = 0.9f;
constexpr int WhiteCover = 0;
constexpr int PurpleCover = 1;

/// The one completion handler shared by every transition: uncover the new scene.
const std::function<void()>& UncoverHandler() {
    static const std::function<void()> handler = [] {
        ScreenFader::StartFade(ScreenFader::FadeType::FadeOut, UncoverDuration);
    };
    return handler;
}
}  // namespace

std::shared_ptr<engine::AsyncLoad> GameManager::NextLevel() {
    return SceneLoader::NextLevelAsync();
}

std::shared_ptr<engine::AsyncLoad> GameManager::RestartLevel() {
    return SceneLoader::RestartLevelAsync();
}

std::shared_ptr<engine::AsyncLoad> GameManager::LoadLevelSelect() {
    MainMenu::MenuRequests::ShowLevelSelect();
    return LoadScene(SceneLoader::MainMenuIndex);
}

std::shared_ptr<engine::AsyncLoad> GameManager::LoadMainMenu() {
    MainMenu::MenuRequests::HideLevelSelect();
    return LoadScene(SceneLoader::MainMenuIndex);
}

std::shared_ptr<engine::AsyncLoad> GameManager::LoadLevel(int levelIndex) {
    return SceneLoader::LoadLevelAsync(levelIndex);
}

std::shared_ptr<engine::AsyncLoad> GameManager::LoadScene(int sceneIndex) {
    return SceneLoader::LoadSceneAsync(sceneIndex);
}

void GameManager::LoadAsynced(std::shared_ptr<engine::AsyncLoad> op, int fadeImgIndex) {
    if (!op) {
        engine::Log::Error("GameManager: no scene load to show behind the fader");
        return;
    }
    // A transition from the pause menu runs at normal speed.
    engine::Time::SetTimeScale(1);
    ChangeLevelFadingImage(fadeImgIndex);
    op->SetAllowActivation(false);
    op->OnCompleted(UncoverHandler());
    ScreenFader::StartFade(ScreenFader::FadeType::FadeIn, CoverDuration);
    if (!ScreenFader::Instance()) {
        // Nothing will report the end of the cover: change the scene without it rather than
        // never.
        op->SetAllowActivation(true);
        return;
    }
    std::function<void()> earlier = std::move(ScreenFader::OnCompleted);
    ScreenFader::OnCompleted = [earlier = std::move(earlier), op] {
        if (earlier) earlier();
        ViruVeveva::Helper::WaitUntil([op] { return op->Progress() >= ReadyProgress; },
                                      [op] { op->SetAllowActivation(true); });
    };
}

void GameManager::NextLevelAsynced() {
    LoadAsynced(NextLevel(), WhiteCover);
}

void GameManager::RestartLevelAsynced() {
    LoadAsynced(RestartLevel(), WhiteCover);
}

void GameManager::LoadMainMenuAsynced() {
    LoadAsynced(LoadMainMenu(), WhiteCover);
}

void GameManager::LoadLevelSelectAsynced(bool selectCurrentLevel) {
    (void)selectCurrentLevel;  // the level just left is always preselected
    LoadAsynced(LoadLevelSelect(), PurpleCover);
    MainMenu::MenuRequests::SelectLevel(SceneLoader::CurrentSceneIndex());
}

void GameManager::LoadLevelAsynced(int levelIndex) {
    LoadAsynced(LoadLevel(levelIndex), WhiteCover);
}

void GameManager::LoadSceneAsynced(int sceneIndex) {
    LoadAsynced(LoadScene(sceneIndex), WhiteCover);
}

void GameManager::ChangeLevelFadingImage(int index) {
    if (ScreenFader* fader = ScreenFader::Instance()) fader->ChangeFadeImage(index);
}

}  // namespace Veloran
