#pragma once
// Requests that travel into the main-menu scene across a scene change: whether the level
// select opens (or the main menu), and which level it preselects. Level scenes set them before
// they load the menu scene; the level-select screen and the main menu read and clear them when
// they start. They live for the whole run of the app.
#include <functional>
#include <optional>

#include "Game/Level/SceneLoader.h"
#include "engine/core/core.h"

namespace Veloran::MainMenu {

struct MenuRequests {
    /// Pending request for the level-select screen: show (true) or hide (false) it when it next
    /// starts; without a value the screen's own authored choice decides.
    static inline std::optional<bool> ToShowUI;
    /// Level index to preselect when the level-select screen next starts; -1 means none.
    static inline int SelectLevelIndex = -1;

    /// A live level-select screen registers here how to show itself at once, for as long as
    /// `owner` exists (a request made while the menu scene is loaded then acts immediately).
    static void RegisterLiveLevelSelect(engine::ObjectRef owner, std::function<void()> show) {
        liveOwner = owner;
        liveShow = std::move(show);
    }

    /// Level select opens when the menu scene starts (and at once when it is live).
    static void ShowLevelSelect() {
        ToShowUI = true;
        if (liveOwner && liveShow) liveShow();
    }
    /// The main menu opens when the menu scene starts (the level select stays hidden).
    static void HideLevelSelect() { ToShowUI = false; }
    /// Preselects the level of a scene (a build index).
    static void SelectLevel(int buildIndex) {
        SelectLevelIndex = SceneLoader::FromSceneToLevel(buildIndex);
    }

  private:
    static inline engine::ObjectRef liveOwner;
    static inline std::function<void()> liveShow;
};

}  // namespace Veloran::MainMenu
