#pragma once
// The level end screen: a timed reveal of the result (tick, background per result, title,
// three statistics lines or the VIP notice, up to three stars one after the other, and the
// chaos-unlocked banner) and the buttons to play again, play next, return to level select or
// read about the chaos variant.
//
// Timeline with the default waits (seconds after ShowEndScreen):
//   0    tick animation, background sprite, end sounds, texts prepared and transparent
//   1.0  the result panel appears; the background fades in until 1.5
//   1.5  title and lines (or the VIP notice) fade in until 2.0; chaos banner and its sound
//   2.0, 2.5, 3.0  stars 1, 2, 3 (none after a VIP crash)
#include <memory>
#include <string>
#include <vector>

#include "UI/EndGameInfo.h"
#include "UI/IGameUI.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class PlayButton;

namespace Veloran {

class LevelEndScreen : public engine::Component, public IGameUI {
  public:
    using ControllerPtr = std::shared_ptr<const engine::anim::Controller>;

    // ---- authored ----
    engine::Ref<engine::ui::GraphicRaycaster> ParentRaycaster;
    engine::ObjectRef Main;
    engine::Ref<engine::ui::Image> EndBG;
    float EndBGFadeDuration = 0.5f;
    float EndBGFadeWait = 1.0f;
    float TextFadeDuration = 0.5f;
    float TextFadeWait = 1.5f;
    float RHUnlockedWait = 1.5f;
    engine::Ref<engine::ui::Text> EndTitleText;
    engine::Ref<engine::ui::Text> InformationText;
    engine::Ref<engine::ui::Text> EndLine1, EndLine2, EndLine3;
    engine::Ref<engine::anim::Animator> EndTick;
    engine::Ref<engine::anim::Animator> Star1, Star2, Star3;
    engine::Ref<engine::anim::Animator> RushHourUnlocked;
    engine::Ref<engine::ui::Button> PlayNextButton;
    engine::render::SpritePtr SuccessBG, VIPCrashedBG, FailureBG;
    ControllerPtr TickSuccessController, TickFailController;
    ControllerPtr StarSuccessController, RH_StarSuccessController, StarNullController,
        StarFailController;
    std::string SuccessText = "Completed!";
    std::string RH_SuccessText = "Roze Vevo Completed!";
    std::string VIPCrashText = "VIP Crashed!";
    std::string FailedText = "Failed!";
    std::string EndLine1Text = "Drivers";
    std::string EndLine2Text = "Angry";
    std::string EndLine3Text = "Accident";
    std::string VIPInformationText;
    std::vector<engine::Ref<engine::ui::Graphic>> EndToFadeImages;
    engine::Ref<PlayButton> playAgainLocalizedButton, playNextLocalizedButton,
        continueLocalizedButton;
    engine::Ref<engine::ui::Text> chaosModeUnlocked;
    /// The buttons that call PlayAgain, OnLevelSelect and OnRushHourClick (PlayNextButton calls
    /// PlayNext).
    engine::Ref<engine::ui::Button> PlayAgainButton, LevelSelectButton, RushHourButton;

    static void Describe(engine::scene::FieldList<LevelEndScreen>& f);
    void Validate(engine::scene::ValidationContext& ctx) const;

    void OnCreate() override;

    /// Starts the reveal of a finished level's result.
    void ShowEndScreen(const EndGameInfo& info);
    void PlayAgain();
    void PlayNext();
    void OnLevelSelect();
    void OnRushHourClick();
    /// Stars appear without their sounds from now on.
    void MuteStarsSound() { starMuted = true; }
    bool StarsMuted() const { return starMuted; }
    void ActivateUI() override {}
    void DeactivateUI() override {}

    const ControllerPtr& GetCorrectTickAnimator(EndGameInfo::EndGameStatus status) const;

  private:
    bool starMuted = false;

    void SetEndText(const EndGameInfo& info);
    void SetEndStars(const EndGameInfo& info);
    void SetAllUIToTransparent();
    void TextFade(engine::ui::Graphic* graphic);
    void ShowStar(engine::Ref<engine::anim::Animator> star, int index);
    bool ChaosMode() const;
};

ENGINE_COMPONENT(LevelEndScreen);

}  // namespace Veloran
