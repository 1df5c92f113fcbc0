#pragma once
// The HUD of a running level: the city name, the progress bar of delivered cars, the row of
// failure marks (one crossed for every angry driver and every accident) and the pause button.
#include <vector>

#include "Game/Level/ILevelScreens.h"
#include "UI/IGameUI.h"
#include "ViruVeveva/Singleton.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class InGameUIManager : public ViruVeveva::Singleton<InGameUIManager>,
                        public IGameUI,
                        public ILevelHud {
  public:
    // ---- authored ----
    engine::Ref<engine::ui::Text> CityName;
    /// On the progress-bar object, which also carries the filled image.
    engine::Ref<engine::anim::Animator> ProgressBar;
    engine::ObjectRef MainUIParent;
    /// Parent of the failure marks (each with an animator that has the trigger "Cross").
    engine::ObjectRef DiamondsParent;
    /// The pause button; its click calls OnPauseClick.
    engine::Ref<engine::ui::Button> PauseButton;

    static void Describe(engine::scene::FieldList<InGameUIManager>& f) {
        f.Required("CityName", &InGameUIManager::CityName, "no city label");
        f.Required("ProgressBar", &InGameUIManager::ProgressBar, "no progress bar animator");
        f.Field("MainUIParent", &InGameUIManager::MainUIParent);
        f.Required("DiamondsParent", &InGameUIManager::DiamondsParent,
                   "no parent of the failure marks");
        f.Field("PauseButton", &InGameUIManager::PauseButton);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

    void OnCreate() override;
    void Start() override;

    void ActivateUI() override { Toggle(true); }
    void DeactivateUI() override { Toggle(false); }
    /// Switches the canvas that draws the HUD and takes its input; the object stays active.
    void Toggle(bool val) override;
    /// Shows a new progress value (0..1), pulsing the bar as a gain or a loss.
    void ChangeScoreFillAmount(float value) override;
    /// Crosses the next failure mark; the last one ends the level.
    void IncreaseCross() override;
    /// Pauses the running level (nothing while the level is inactive).
    void OnPauseClick();

    int CurrentCrossIndex() const { return _currentCrossIndex; }
    size_t DiamondCount() const { return _diamonds.size(); }
    /// The fill amount the bar shows (0 without a bar).
    float FillAmount() const;

  private:
    std::vector<engine::Ref<engine::anim::Animator>> _diamonds;
    int _currentCrossIndex = 0;
    engine::ui::Image* FillImage() const;
};

ENGINE_COMPONENT(InGameUIManager);

}  // namespace Veloran
