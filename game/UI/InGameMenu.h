#pragma once
// The in-game menu of a level scene: the pause menu, the full-screen blur behind the goal
// screen and the pause menu, the chaos explanation page, the game-complete page, and the
// hand-over of the level result to the end screen.
#include <string>

#include "Game/Level/ILevelScreens.h"
#include "UI/EndGameInfo.h"
#include "UI/IGameUI.h"
#include "ViruVeveva/Singleton.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class FadeUIGroup;
class LevelEndScreen;

class InGameMenu : public ViruVeveva::Singleton<InGameMenu>, public IGameUI, public ILevelMenu {
  public:
    // ---- authored ----
    /// The pause menu; active exactly while paused.
    engine::ObjectRef PauseMenuParent;
    engine::Ref<LevelEndScreen> EndScreen;
    /// Full-screen blur overlay; its material's float `_blurProperty` is the strength.
    engine::Ref<engine::ui::Image> BlurTexture;
    std::string _blurProperty = "_Size";
    float BlurValue = 3;
    float ToBlurDuration = 0.5f;
    engine::Ref<FadeUIGroup> ChaosMode;
    engine::Ref<FadeUIGroup> GameComplete;
    engine::Ref<engine::ui::Text> chaosModeExplanationTitle;
    engine::Ref<engine::ui::Text> chaosModeExplanationText;
    /// The chaos page's line on what opens the variant: shown while the level has fewer than
    /// three stars, empty once it has them.
    engine::Ref<engine::ui::Text> chaosModeLockedNote;
    /// The game-complete page's title.
    engine::Ref<engine::ui::Text> gameCompleteTitle;
    /// The chaos page's close control (click: HideChaosPage).
    engine::Ref<engine::ui::Button> ChaosPageButton;
    /// The game-complete page's button (click: HideGameCompletePage).
    engine::Ref<engine::ui::Button> GameCompleteButton;

    static void Describe(engine::scene::FieldList<InGameMenu>& f);

    void OnCreate() override;
    void Start() override;

    void ShowEndScreen(const EndGameInfo& info) override;
    /// Shows (true) or hides (false) the pause menu, with the HUD and the blur.
    void TogglePauseUI(bool val) override;
    void ActivateBlur(bool immediately);
    void DeactivateBlur(bool immediately);
    void ShowChaosPage();
    void HideChaosPage();
    void ShowGameCompletePage();
    void HideGameCompletePage();
    /// Every direct child becomes active (true) or inactive (false).
    void Toggle(bool val);
    void ActivateUI() override { Toggle(true); }
    void DeactivateUI() override { Toggle(false); }
    bool IsActive() const { return isActive; }

    /// The blur strength now (0 without an overlay).
    float BlurStrength() const;

  private:
    bool isActive = true;
    engine::anim::FloatPropertyTarget* BlurTarget();
};

ENGINE_COMPONENT(InGameMenu);

}  // namespace Veloran
