/*
 * Turns scene requests into calls on the current engine and keeps no state of its own; next and
 * restart are worked out from the scene active at the call.
 */
#include "Game/Level/SceneLoader.h"

namespace Veloran {

int SceneLoader::CurrentSceneIndex() {
    return engine::Engine::Current().ActiveSceneIndex();
}

int SceneLoader::TotalScenes() {
    return engine::Engine::Current().SceneCount();
}

void SceneLoader::LoadSceneNonAdditive(int sceneIndex) {
    engine::Engine::Current().LoadScene(sceneIndex);
}

void SceneLoader::LoadScene(int sceneIndex) {
    LoadSceneNonAdditive(sceneIndex);
}

std::shared_ptr<engine::AsyncLoad> SceneLoader::LoadSceneAsync(int sceneIndex) {
    return engine::Engine::Current().LoadSceneAsync(sceneIndex);
}

std::shared_ptr<engine::AsyncLoad> SceneLoader::NextLevelAsync() {
    // With 7 scenes, active index 5 gives 6, while 6 gives 7, past the end, and so 0.
    const int next = CurrentSceneIndex() + 1;
    return LoadSceneAsync(next < TotalScenes() ? next : 0);
}

std::shared_ptr<engine::AsyncLoad> SceneLoader::RestartLevelAsync() {
    return LoadSceneAsync(CurrentSceneIndex());
}

}  // namespace Veloran
