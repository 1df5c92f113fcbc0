/*
 * Presents the result of a level as a timed sequence. ShowEndScreen first sets the background,
 * texts and star controllers, makes the texts transparent, and then schedules the delayed steps:
 * panel and background, texts, and stars one after another. The delayed steps hold references and
 * test them again when they run, since objects may be gone by then. A star's outcome is kept only
 * in the controller that SetEndStars gives it, and ShowStar reads it back to choose the sound. The
 * replay, next and level-select handlers switch off input before they act.
 */
#include "UI/LevelEndScreen.h"

#include <fmt/format.h>

#include "Game/Level/GameManager.h"
#include "Game/Level/SceneLoader.h"
#include "Localization/LocalizationManager.h"
#include "UI/InGameMenu.h"
#include "UI/PlayButton.h"
#include "UI/ScreenSounds.h"
#include "UI/UIFade.h"
#include "ViruVeveva/Helper.h"
#include "engine/tween/tween.h"

namespace Veloran {

namespace {
using Status = EndGameInfo::EndGameStatus;
using ScreenSounds::Event;
using ViruVeveva::Helper;
// Font size forced on the three button labels, replacing whatever size they were authored with.
constexpr float ButtonLabelSize = 35;
// Seconds between the appearance of one star and the next.
constexpr float StarInterval = 0.5f;
const engine::Color SuccessAccent{0.49f, 0.79f, 0.588f, 1};
const engine::Color OtherAccent{0.96f, 0.64f, 0.47f, 1};
}  // namespace

// Everything is registered as a plain Field; missing references are reported by Validate instead.
void LevelEndScreen::Describe(engine::scene::FieldList<LevelEndScreen>& f) {
    using S = LevelEndScreen;
    f.Field("ParentRaycaster", &S::ParentRaycaster);
    f.Field("Main", &S::Main);
    f.Field("EndBG", &S::EndBG);
    // The timings build on each other. With the values given here the panel appears at 1.0 s, the
    // background is opaque at 1.5 s just as the texts start to fade in, and the texts are done at
    // 2.0 s, when the first star follows.
    f.Field("EndBGFadeDuration", &S::EndBGFadeDuration, 0.5f);
    f.Field("EndBGFadeWait", &S::EndBGFadeWait, 1.0f);
    f.Field("TextFadeDuration", &S::TextFadeDuration, 0.5f);
    f.Field("TextFadeWait", &S::TextFadeWait, 1.5f);
    f.Field("RHUnlockedWait", &S::RHUnlockedWait, 1.5f);
    f.Field("EndTitleText", &S::EndTitleText);
    f.Field("InformationText", &S::InformationText);
    f.Field("EndLine1", &S::EndLine1);
    f.Field("EndLine2", &S::EndLine2);
    f.Field("EndLine3", &S::EndLine3);
    f.Field("EndTick", &S::EndTick);
    f.Field("Star1", &S::Star1);
    f.Field("Star2", &S::Star2);
    f.Field("Star3", &S::Star3);
    f.Field("RushHourUnlocked", &S::RushHourUnlocked);
    f.Field("PlayNextButton", &S::PlayNextButton);
    f.Field("SuccessBG", &S::SuccessBG);
    f.Field("VIPCrashedBG", &S::VIPCrashedBG);
    f.Field("FailureBG", &S::FailureBG);
    f.Field("TickSuccessController", &S::TickSuccessController);
    f.Field("TickFailController", &S::TickFailController);
    f.Field("StarSuccessController", &S::StarSuccessController);
    f.Field("RH_StarSuccessController", &S::RH_StarSuccessController);
    f.Field("StarNullController", &S::StarNullController);
    f.Field("StarFailController", &S::StarFailController);
    f.Field("SuccessText", &S::SuccessText);
    f.Field("RH_SuccessText", &S::RH_SuccessText);
    f.Field("VIPCrashText", &S::VIPCrashText);
    f.Field("FailedText", &S::FailedText);
    f.Field("EndLine1Text", &S::EndLine1Text);
    f.Field("EndLine2Text", &S::EndLine2Text);
    f.Field("EndLine3Text", &S::EndLine3Text);
    f.Field("VIPInformationText", &S::VIPInformationText);
    f.Field("EndToFadeImages", &S::EndToFadeImages);
    f.Field("playAgainLocalizedButton", &S::playAgainLocalizedButton);
    f.Field("playNextLocalizedButton", &S::playNextLocalizedButton);
    f.Field("continueLocalizedButton", &S::continueLocalizedButton);
    f.Field("chaosModeUnlocked", &S::chaosModeUnlocked);
    f.Field("PlayAgainButton", &S::PlayAgainButton);
    f.Field("LevelSelectButton", &S::LevelSelectButton);
    f.Field("RushHourButton", &S::RushHourButton);
}

void LevelEndScreen::Validate(engine::scene::ValidationContext& ctx) const {
    // References left out of this list, such as PlayAgainButton and LevelSelectButton, are
    // optional, and the code that uses them tests for them.
    const std::pair<bool, const char*> required[] = {
        {static_cast<bool>(ParentRaycaster), "ParentRaycaster"},
        {static_cast<bool>(Main), "Main"},
        {static_cast<bool>(EndBG), "EndBG"},
        {static_cast<bool>(EndTitleText), "EndTitleText"},
        {static_cast<bool>(InformationText), "InformationText"},
        {static_cast<bool>(EndLine1), "EndLine1"},
        {static_cast<bool>(EndLine2), "EndLine2"},
        {static_cast<bool>(EndLine3), "EndLine3"},
        {static_cast<bool>(EndTick), "EndTick"},
        {static_cast<bool>(Star1), "Star1"},
        {static_cast<bool>(Star2), "Star2"},
        {static_cast<bool>(Star3), "Star3"},
        {static_cast<bool>(RushHourUnlocked), "RushHourUnlocked"},
        {static_cast<bool>(PlayNextButton), "PlayNextButton"},
        {static_cast<bool>(SuccessBG), "SuccessBG"},
        {static_cast<bool>(VIPCrashedBG), "VIPCrashedBG"},
        {static_cast<bool>(FailureBG), "FailureBG"},
        {static_cast<bool>(TickSuccessController), "TickSuccessController"},
        {static_cast<bool>(TickFailController), "TickFailController"},
        {static_cast<bool>(StarSuccessController), "StarSuccessController"},
        {static_cast<bool>(RH_StarSuccessController), "RH_StarSuccessController"},
        {static_cast<bool>(StarNullController), "StarNullController"},
        {static_cast<bool>(StarFailController), "StarFailController"},
    };
    for (const auto& [present, name] : required)
        if (!present) ctx.Report(name, "required by the end screen");
    // An empty star is skipped here because the list above has already reported it.
    for (const auto* star : {&Star1, &Star2, &Star3})
        if (*star && (*star)->Enabled())
            ctx.Report("Star1", "the star animators must start disabled (they play when shown)");
}

void LevelEndScreen::OnCreate() {
    engine::Ref<LevelEndScreen> self(this);
    // Attaches a member function to a button's click. A missing button simply gets no listener,
    // and a click that finds the screen gone is ignored.
    auto bind = [self](engine::ui::Button* b, void (LevelEndScreen::*handler)()) {
        if (b)
            b->AddClickListener([self, handler] {
                if (self) (self.Get()->*handler)();
            });
    };
    bind(PlayAgainButton.Get(), &LevelEndScreen::PlayAgain);
    bind(PlayNextButton.Get(), &LevelEndScreen::PlayNext);
    bind(LevelSelectButton.Get(), &LevelEndScreen::OnLevelSelect);
    bind(RushHourButton.Get(), &LevelEndScreen::OnRushHourClick);
}

bool LevelEndScreen::ChaosMode() const {
    const GameManager* gm = GameManager::Instance();
    // Without a GameManager the level counts as normal mode.
    return gm && gm->ChaosMode();
}

const LevelEndScreen::ControllerPtr& LevelEndScreen::GetCorrectTickAnimator(Status status) const {
    // A VIP crash shares the failure tick; only the background and the title tell the two apart
    // from each other.
    return status == Status::Success ? TickSuccessController : TickFailController;
}

void LevelEndScreen::ShowEndScreen(const EndGameInfo& info) {
    if (EndTick) {
        EndTick->Object().SetActive(true);
        EndTick->SetController(GetCorrectTickAnimator(info.Status));
    }
    // The delayed call captures a copy of this reference instead of the screen, so it does not
    // depend on the screen still existing.
    engine::ObjectRef main = Main;
    Helper::WaitAndDo(EndBGFadeWait, [main] {
        if (engine::GameObject* o = main.Get()) o->SetActive(true);
    });
    if (EndBG) {
        switch (info.Status) {
            case Status::Success:
                EndBG->sprite = SuccessBG;
                break;
            case Status::VIPCrashed:
                EndBG->sprite = VIPCrashedBG;
                break;
            case Status::Failure:
                EndBG->sprite = FailureBG;
                break;
        }
    }
    ScreenSounds::Play(Event::PlayAtLevelEnd, info.Status);
    ScreenSounds::Play(Event::OnEndScreen);
    if (EndBG) {
        // Only the target colour is given, so the background has to be transparent beforehand for
        // the fade to be seen. The delay matches the moment the panel is activated.
        engine::tween::TweenSystem::Get().Color(*EndBG.Get(), {1, 1, 1, 1}, EndBGFadeDuration,
                                                {.delay = EndBGFadeWait});
    }
    SetEndText(info);
    // Must run before the stars are shown, because ShowStar plays and interprets the controllers
    // assigned here.
    SetEndStars(info);
    SetAllUIToTransparent();
    if (PlayNextButton) {
        GameManager* gm = GameManager::Instance();
        // A win enables the button whatever the GameManager reports. After a failed replay it
        // stays usable if the next level had been unlocked earlier.
        PlayNextButton->interactable =
            (gm && gm->IsNextLevelUnlocked()) || info.Status == Status::Success;
    }
    if (chaosModeUnlocked)
        chaosModeUnlocked->text = LocalizationManager::GetMessage("VICTORY_CHAOS");
    if (info.ChaosModeUnlocked) {
        engine::Ref<engine::anim::Animator> banner = RushHourUnlocked;
        // With the values in Describe this wait equals TextFadeWait, so the banner arrives as the
        // texts begin to fade in.
        Helper::WaitAndDo(RHUnlockedWait, [banner] {
            if (banner) banner->Object().SetActive(true);
            ScreenSounds::Play(Event::PlayRushHourUnlocked);
        });
    }
    engine::Ref<LevelEndScreen> self(this);
    // Copied out because info is a reference that may no longer be valid when the delayed call
    // runs.
    const bool vip = info.VIPCrashed;
    Helper::WaitAndDo(TextFadeWait, [self, vip] {
        if (!self) return;
        self->TextFade(self->EndTitleText.Get());
        // After a VIP crash the explanation takes the place of the three result lines, which
        // SetAllUIToTransparent has left invisible.
        if (vip) {
            self->TextFade(self->InformationText.Get());
        } else {
            self->TextFade(self->EndLine1.Get());
            self->TextFade(self->EndLine2.Get());
            self->TextFade(self->EndLine3.Get());
        }
        for (const engine::Ref<engine::ui::Graphic>& g : self->EndToFadeImages)
            self->TextFade(g.Get());
    });
    // After a VIP crash the star animators are not enabled, so they neither animate nor make a
    // sound.
    if (!info.VIPCrashed) {
        ShowStar(Star1, 0);
        ShowStar(Star2, 1);
        ShowStar(Star3, 2);
    }
}

void LevelEndScreen::SetEndText(const EndGameInfo& info) {
    const char* key = "SuccessText";
    switch (info.Status) {
        case Status::Failure:
            key = "FailedText";
            break;
        case Status::VIPCrashed:
            key = "VIPCrashText";
            break;
        case Status::Success:
            // Chaos mode changes the title of a win only; the other two outcomes read the same in
            // both modes.
            key = ChaosMode() ? "RH_SuccessText" : "SuccessText";
            break;
    }
    if (EndTitleText) EndTitleText->text = LocalizationManager::GetMessage(key);

    // One accent colour marks the result on the replay and next buttons; the continue button keeps
    // its own.
    const engine::Color accent = info.Status == Status::Success ? SuccessAccent : OtherAccent;
    if (playAgainLocalizedButton) playAgainLocalizedButton->negativeSpace = accent;
    if (playNextLocalizedButton) playNextLocalizedButton->negativeSpace = accent;
    // Tolerates a missing button as well as a button without a text.
    auto label = [](const engine::Ref<PlayButton>& b, const char* k) {
        if (!b || !b->text) return;
        b->text->text = LocalizationManager::GetMessage(k);
        b->text->fontSize = ButtonLabelSize;
    };
    label(playAgainLocalizedButton, "play again");
    label(playNextLocalizedButton, "play next");
    label(continueLocalizedButton, "CONTINUE");

    // Set to empty when no VIP crashed, so that no explanation remains visible.
    if (InformationText)
        InformationText->text =
            info.VIPCrashed ? LocalizationManager::GetMessage("VIPInformationText") : "";
    // The three lines share the form "label : number", for example a localized label followed by "
    // : 12".
    if (EndLine1)
        EndLine1->text = fmt::format("{} : {}", LocalizationManager::GetMessage("EndLine1Text"),
                                     info.GetCarCrossed());
    if (EndLine2)
        EndLine2->text = fmt::format("{} : {}", LocalizationManager::GetMessage("EndLine2Text"),
                                     info.TotalAngryDriver);
    if (EndLine3)
        EndLine3->text = fmt::format("{} : {}", LocalizationManager::GetMessage("EndLine3Text"),
                                     info.TotalAccident);
}

void LevelEndScreen::SetEndStars(const EndGameInfo& info) {
    // The stars are judged from the counts, not from info.Status. With 10 cars needed, 10 crossed,
    // 1 angry driver and no accident, stars 1 and 3 are earned and star 2 fails. With 9 crossed,
    // star 1 fails and the other two get the null controller.
    const bool success = info.TotalCarsCrossed == info.CarNeeded;
    const bool chaos = ChaosMode();
    // Returns a reference to one of the member pointers, so the lambda must name its return type;
    // a deduced one would copy the pointer.
    auto controllerFor = [&](bool applies, bool earned) -> const ControllerPtr& {
        // The second and third stars are only judged once the first is earned, which keeps "not
        // applicable" distinct from "failed".
        if (!applies) return StarNullController;
        if (earned) return chaos ? RH_StarSuccessController : StarSuccessController;
        return StarFailController;
    };
    // The star animators stay disabled; each starts its animation when it is shown.
    if (Star1) Star1->SetController(controllerFor(true, success));
    if (Star2) Star2->SetController(controllerFor(success, info.TotalAngryDriver == 0));
    if (Star3) Star3->SetController(controllerFor(success, info.TotalAccident == 0));
}

void LevelEndScreen::SetAllUIToTransparent() {
    // The casts give the list one element type, as the labels have to be handled through their
    // common Graphic base.
    for (engine::ui::Graphic* g : {static_cast<engine::ui::Graphic*>(EndLine1.Get()),
                                   static_cast<engine::ui::Graphic*>(EndLine2.Get()),
                                   static_cast<engine::ui::Graphic*>(EndLine3.Get()),
                                   static_cast<engine::ui::Graphic*>(EndTitleText.Get())})
        if (g) UIFade::SetAlpha(*g, 0);
    for (const engine::Ref<engine::ui::Graphic>& g : EndToFadeImages)
        if (g) UIFade::SetAlpha(*g, 0);
}

// The target is opaque white, so a graphic's own tint is replaced as well as its alpha.
void LevelEndScreen::TextFade(engine::ui::Graphic* graphic) {
    if (graphic) UIFade::ChangeUIColor(*graphic, {1, 1, 1, 1}, TextFadeDuration);
}

void LevelEndScreen::ShowStar(engine::Ref<engine::anim::Animator> star, int index) {
    engine::Ref<LevelEndScreen> self(this);
    // Waits until the texts have finished fading, then adds the star's turn. With 1.5 and 0.5 from
    // Describe, indices 0, 1 and 2 give 2.0, 2.5 and 3.0 seconds.
    const float delay = static_cast<float>(index) * StarInterval + TextFadeWait + TextFadeDuration;
    Helper::WaitAndDo(delay, [self, star] {
        if (!self || !star) return;
        // Enabling the animator is what starts the star's animation, with the controller chosen
        // earlier.
        star->SetEnabled(true);
        // Muting drops the sound only; the star has already started to animate.
        if (self->starMuted) return;
        // The sound follows from comparing controllers, so a star that was not applicable sounds
        // like a failed one. The null test keeps an empty controller from matching an unassigned
        // success controller and sounding like an earned star.
        const ControllerPtr& c = star->GetController();
        // The mode is read again here and has to be the same as when SetEndStars ran, since each
        // mode compares against its own success controller.
        if (self->ChaosMode())
            ScreenSounds::Play(c && c == self->RH_StarSuccessController ? Event::PlayStarRHYes
                                                                        : Event::PlayStarNo);
        else
            ScreenSounds::Play(c && c == self->StarSuccessController ? Event::PlayStarYes
                                                                     : Event::PlayStarNo);
    });
}

void LevelEndScreen::PlayAgain() {
    // Input goes off first, so that a second click cannot request another load while this one is
    // under way.
    if (ParentRaycaster) ParentRaycaster->SetEnabled(false);
    if (GameManager* gm = GameManager::Instance()) gm->RestartLevelAsynced();
    ScreenSounds::Play(Event::PlayUIBackward);
}

void LevelEndScreen::PlayNext() {
    if (ParentRaycaster) ParentRaycaster->SetEnabled(false);
    ScreenSounds::Play(Event::PlayUIForward);
    // After the last level there is nothing to load, so the menu shows its game-complete page and
    // enables its own raycaster after a delay.
    if (SceneLoader::IsLastLevel()) {
        if (InGameMenu* menu = InGameMenu::Instance()) menu->ShowGameCompletePage();
    } else if (GameManager* gm = GameManager::Instance()) {
        gm->NextLevelAsynced();
    }
}

void LevelEndScreen::OnLevelSelect() {
    if (ParentRaycaster) ParentRaycaster->SetEnabled(false);
    if (GameManager* gm = GameManager::Instance()) gm->LoadLevelSelectAsynced(false);
    ScreenSounds::Play(Event::PlayUIBackward);
}

void LevelEndScreen::OnRushHourClick() {
    // ParentRaycaster stays on here, unlike in the other handlers, because the player remains on
    // this screen and can still choose a button afterwards.
    if (InGameMenu* menu = InGameMenu::Instance()) menu->ShowChaosPage();
}

}  // namespace Veloran
