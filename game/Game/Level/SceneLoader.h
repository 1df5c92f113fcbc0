#pragma once
// The scene build order and the level numbering.
//
//   build index 0        logo screen (loads the main menu by itself)
//   build index 1        main menu and level select            (MainMenuIndex)
//   build index 2        tutorial, level 0                      (ExtraLevel)
//   build index 2 + k    k-th regular level, level k
//   build index n - 1    the last level
//
// Level index = build index - ExtraLevel, so the menu scene reads -1 and the logo scene -2.
// Every load replaces all loaded scenes; the background loads start as soon as they are made.
#include <memory>

#include "engine/core/core.h"

namespace Veloran {

class SceneLoader {
  public:
    static constexpr int MainMenuIndex = 1;
    static constexpr int ExtraLevel = MainMenuIndex + 1;

    /// Build index of the active scene (-1 before the first load).
    static int CurrentSceneIndex();
    /// Level index of the active scene; negative in the logo and menu scenes.
    static int CurrentLevelIndex() { return FromSceneToLevel(CurrentSceneIndex()); }
    /// Number of scenes in the build list.
    static int TotalScenes();

    static int FromSceneToLevel(int sceneIndex) { return sceneIndex - ExtraLevel; }
    static int FromLevelToScene(int levelIndex) { return levelIndex + ExtraLevel; }

    /// Whether the active scene is the one with the highest build index.
    static bool IsLastLevel() { return TotalScenes() == CurrentSceneIndex() + 1; }

    /// Replaces every loaded scene with `sceneIndex` at the end of this frame.
    static void LoadSceneNonAdditive(int sceneIndex);
    static void LoadScene(int sceneIndex);
    static void LoadLevel(int levelIndex) { LoadScene(FromLevelToScene(levelIndex)); }

    /// Starts a background load of `sceneIndex` that replaces every loaded scene.
    static std::shared_ptr<engine::AsyncLoad> LoadSceneAsync(int sceneIndex);
    static std::shared_ptr<engine::AsyncLoad> LoadLevelAsync(int levelIndex) {
        return LoadSceneAsync(FromLevelToScene(levelIndex));
    }
    /// The scene after the active one, or the logo scene (0) after the last one.
    static std::shared_ptr<engine::AsyncLoad> NextLevelAsync();
    /// The active scene again, built anew.
    static std::shared_ptr<engine::AsyncLoad> RestartLevelAsync();
};

}  // namespace Veloran
