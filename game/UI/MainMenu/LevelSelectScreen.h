#pragma once
// The level-select screen of the main-menu scene: one entry per level (the tutorial, then one
// per city) in a vertical snap scroller, the selected entry drawn bright and the others dull,
// a play button for the selected level, a home button back to the main menu and the two faces
// of the cloud-save switch. It appears and disappears with timed fades.
//
// Whether it shows when the menu scene opens is requested from other scenes (MenuRequests):
// level scenes ask for it (and preselect the level they leave), the main menu for itself.
#include <optional>
#include <string>
#include <vector>

#include "Game/Level/MenuRequests.h"
#include "Game/Level/SavedData/LevelState.h"
#include "ViruVeveva/Singleton.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran::MainMenu {

class MainMenu;

/// One entry of the list: the city's name and either a lock or the level's stars.
class LevelButton : public engine::Component {
  public:
    /// Label colours of unselected and selected entries (the screen sets them when it starts).
    static inline engine::Color Dull{0.75f, 0.72f, 0.85f, 1};
    static inline engine::Color Bright{1, 1, 1, 1};

    // ---- authored ----
    engine::Ref<engine::ui::Text> CityNameText;
    engine::Ref<engine::ui::Image> LockedImageComponent;
    engine::Ref<engine::ui::Image> StarImageComponent;

    SavedData::LevelState CurrentLevelState() const { return currentLevelState; }
    void SetCurrentLevelState(SavedData::LevelState s) { currentLevelState = s; }
    std::string CityName() const;
    void SetCityName(const std::string& name);
    /// Level index of this entry in the list (set when the list is built).
    int Index = 0;

    void ChangeLevelState(SavedData::LevelState newState,
                          const std::vector<engine::render::SpritePtr>& starsImages);
    /// The star count of the state (ZeroStar 0 ... SixStar 6).
    int StateToStarIndex() const;
    void MakeButtonDull();
    void MakeButtonBright();
    void SetActiveUIColor(engine::Color color);
    /// The graphics in use: the label and the lock (locked) or the stars (unlocked).
    std::vector<engine::ui::Graphic*> GetActiveUI() const;
    void FadeIn(float duration);
    void FadeOut(float duration);

    /// A tap on an entry glides the list to it.
    void OnPointerClick(const engine::PointerEvent& e) override;

    static void Describe(engine::scene::FieldList<LevelButton>& f) {
        f.Required("CityNameText", &LevelButton::CityNameText);
        f.Required("LockedImageComponent", &LevelButton::LockedImageComponent);
        f.Required("StarImageComponent", &LevelButton::StarImageComponent);
    }

  private:
    SavedData::LevelState currentLevelState = SavedData::LevelState::Locked;
};

class LevelSelectScreen : public engine::Component {
  public:
    static constexpr const char* LeveDataFolderPath = "Data/LevelData/";
    /// Pending show (true) or hide (false) request for the next start; none: VisibleOnStart.
    static inline std::optional<bool>& ToShowUI = MenuRequests::ToShowUI;
    /// Level to preselect when the screen next starts; -1: none.
    static inline int& SelectLevelIndex = MenuRequests::SelectLevelIndex;
    /// The live screen, if any.
    static LevelSelectScreen* Instance() { return instance.Get(); }

    static void ShowUI() { MenuRequests::ShowLevelSelect(); }
    static void HideUI() { MenuRequests::HideLevelSelect(); }
    static void SelectLevel(int buildIndex) { MenuRequests::SelectLevel(buildIndex); }

    // ---- authored ----
    engine::Ref<engine::ui::GraphicRaycaster> ParentRaycaster;
    bool VisibleOnStart = false;
    engine::Ref<engine::ui::Button> PlayButton;
    engine::Ref<engine::ui::Button> HomeButton;
    engine::Ref<engine::ui::Button> CloudButtonOn;
    engine::Ref<engine::ui::Button> CloudButtonOff;
    engine::Ref<engine::ui::Text> playText;
    engine::Ref<LevelButton> FirstButton;
    engine::Ref<engine::ui::RectTransform> LevelListBox;
    engine::Ref<engine::ui::SnapScroller> ScrollObject;
    engine::Color DullLevelButton{0.75f, 0.72f, 0.85f, 1};
    engine::Color BrightLevelButton{1, 1, 1, 1};
    /// Star pictures by star count 0 to 6.
    std::vector<engine::render::SpritePtr> StarsSprites;
    engine::Ref<engine::ui::Image> Background;
    engine::Ref<engine::ui::Image> Line;
    float BGFadeDuration = 1.0f;
    float TextFadeInWait = 1.5f;
    float TextFadeInTime = 1.0f;
    engine::Ref<MainMenu> MainScreen;

    // ---- state ----
    std::vector<engine::Ref<LevelButton>> allButton;
    int LastUnlockedLevel = 0;
    bool Visible = false;
    bool UsingCloud() const { return _usingCloud; }

    void Show();
    void Hide(float duration);
    void SetAllToTransparent();
    void PlayButtonDown();
    void OnHomeDown();
    void OnCloudButtonDown();
    void ScrollValueChanged();
    void ConfigureLevelButton(LevelButton& lb, int index);
    /// The localization key of a level's city ("Tutorial" for level 0); "" when the level has
    /// no readable level data.
    std::string GetMapName(int index);
    /// The number a scene file is named by ("Scenes/7.scene.json" -> 7), -1 when none.
    static int GetSceneNumber(int buildIndex);

    void OnCreate() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void Describe(engine::scene::FieldList<LevelSelectScreen>& f);
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    /// The share of the screen's width kept free on each side of the list.
    static constexpr float ListMargin = 0.04f;
    static inline engine::Ref<LevelSelectScreen> instance;
    bool _usingCloud = true;
    /// Scales the list down to the screen's width on narrow screens.
    void FitListToScreen();
    bool _preloadBackground = false;
    int _lastSelected = 0;
    /// Counts Show and Hide calls: the delayed steps of one skip themselves once the other has
    /// been called (a hide does not switch off a screen shown again, nor a show fade in a
    /// screen hidden in the meantime).
    int phase = 0;

    void ApplyCloudFaces();
    void BindButtons();
    std::vector<engine::ui::Image*> ButtonImages(bool withCloud) const;
};

ENGINE_COMPONENT(LevelButton);
ENGINE_COMPONENT(LevelSelectScreen);

}  // namespace Veloran::MainMenu
