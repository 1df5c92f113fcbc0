/*
 * Controls what lies over a level scene. The blur is a single material float moved by tweens, with
 * its overlay object active only while needed. The chaos and game-complete pages are fade groups,
 * activated while transparent and then faded in; the chaos page is switched off by a delayed call
 * once it has faded out. Other screens reach this object through the singleton, the level
 * controller through ILevelMenu.
 */
#include "UI/InGameMenu.h"

#include "Game/Level/GameManager.h"
#include "Localization/LocalizationManager.h"
#include "UI/FadeUIGroup.h"
#include "UI/InGameUIManager.h"
#include "UI/LevelEndScreen.h"
#include "UI/ScreenSounds.h"
#include "ViruVeveva/Helper.h"
#include "engine/anim/anim.h"
#include "engine/tween/tween.h"

namespace Veloran {

namespace {
// Seconds before the faded-out chaos page is deactivated. It must exceed the group's FadeDuration:
// the default 0.5 leaves a margin, while a fade of 2 seconds would be cut off halfway.
constexpr float ChaosPageHideDelay = 1.01f;
// Seconds from showing the game-complete page until the raycaster is enabled, longer than the
// default 0.5 second fade-in.
constexpr float GameCompleteInputDelay = 1.0f;
// The level controller reaches the in-game menu of the scene as its ILevelMenu.
[[maybe_unused]] const bool providesLevelMenu = ViruVeveva::Provided<ILevelMenu>::Provide(
    []() -> ILevelMenu* { return InGameMenu::Instance(); });
}  // namespace

// Entries made with Required carry a message for a missing reference, yet the methods below still
// test those references before using them.
void InGameMenu::Describe(engine::scene::FieldList<InGameMenu>& f) {
    f.Required("PauseMenuParent", &InGameMenu::PauseMenuParent, "no pause menu");
    f.Required("EndScreen", &InGameMenu::EndScreen, "no end screen");
    f.Required("BlurTexture", &InGameMenu::BlurTexture, "no blur overlay");
    f.Field("_blurProperty", &InGameMenu::_blurProperty);
    f.Field("BlurValue", &InGameMenu::BlurValue);
    f.Field("ToBlurDuration", &InGameMenu::ToBlurDuration);
    f.Required("ChaosMode", &InGameMenu::ChaosMode, "no chaos page");
    f.Required("GameComplete", &InGameMenu::GameComplete, "no game-complete page");
    f.Field("chaosModeExplanationTitle", &InGameMenu::chaosModeExplanationTitle);
    f.Field("chaosModeExplanationText", &InGameMenu::chaosModeExplanationText);
    f.Field("chaosModeLockedNote", &InGameMenu::chaosModeLockedNote);
    f.Field("gameCompleteTitle", &InGameMenu::gameCompleteTitle);
    f.Field("ChaosPageButton", &InGameMenu::ChaosPageButton);
    f.Field("GameCompleteButton", &InGameMenu::GameCompleteButton);
}

void InGameMenu::OnCreate() {
    Init();
    engine::Ref<InGameMenu> self(this);
    if (ChaosPageButton)
        ChaosPageButton->AddClickListener([self] {
            if (self) self->HideChaosPage();
        });
    if (GameCompleteButton)
        GameCompleteButton->AddClickListener([self] {
            if (self) self->HideGameCompletePage();
        });
}

void InGameMenu::Start() {
    // Called only for its side effect of taking the overlay's material. The blur methods take it
    // as well, so they work even when another component calls them before this Start has run.
    BlurTarget();
    if (chaosModeExplanationTitle)
        chaosModeExplanationTitle->text = LocalizationManager::GetMessage("Chaos Mode");
    if (chaosModeExplanationText)
        chaosModeExplanationText->text = LocalizationManager::GetMessage("Chaos Mode Description");
    if (gameCompleteTitle)
        gameCompleteTitle->text = LocalizationManager::GetMessage("GAME_COMPLETE");
}

engine::anim::FloatPropertyTarget* InGameMenu::BlurTarget() {
    engine::ui::Image* image = BlurTexture.Get();
    if (!image) return nullptr;
    image->GetMaterial();  // the overlay's own material, taken once; tweens move its float
    return image;
}

float InGameMenu::BlurStrength() const {
    const engine::ui::Image* image = BlurTexture.Get();
    // Reads the material as it stands and does not take one, which keeps this method const; an
    // image without a material also reports 0.
    return image && image->material ? image->material->GetFloat(_blurProperty) : 0.0f;
}

void InGameMenu::ActivateBlur(bool immediately) {
    engine::ui::Image* image = BlurTexture.Get();
    if (!image) return;
    // The object is activated before the tween starts, because DeactivateBlur leaves it inactive.
    image->Object().SetActive(true);
    engine::anim::FloatPropertyTarget* target = BlurTarget();
    if (!target) return;
    engine::tween::TweenSystem::Get().MaterialFloat(*target, _blurProperty, BlurValue,
                                                    immediately ? 0.0f : ToBlurDuration,
                                                    {.ease = engine::tween::Ease::Linear});
}

void InGameMenu::DeactivateBlur(bool immediately) {
    engine::ui::Image* image = BlurTexture.Get();
    if (!image) return;
    engine::anim::FloatPropertyTarget* target = BlurTarget();
    if (!target) return;
    engine::ObjectRef overlay(&image->Object());
    // The overlay is switched off only on completion, when the strength has reached 0; doing it
    // right after starting the tween would hide the fade. The callback goes through an ObjectRef,
    // so an overlay destroyed meanwhile is skipped.
    engine::tween::TweenSystem::Get().MaterialFloat(
        *target, _blurProperty, 0.0f, immediately ? 0.0f : ToBlurDuration,
        {.ease = engine::tween::Ease::Linear, .onComplete = [overlay] {
             if (engine::GameObject* o = overlay.Get()) o->SetActive(false);
         }});
}

void InGameMenu::ShowEndScreen(const EndGameInfo& info) {
    if (LevelEndScreen* screen = EndScreen.Get()) screen->ShowEndScreen(info);
}

void InGameMenu::TogglePauseUI(bool val) {
    InGameUIManager* hud = InGameUIManager::Instance();
    if (val) {
        if (hud) hud->Toggle(false);
        ActivateBlur(true);
    } else {
        if (hud) hud->Toggle(true);
        DeactivateBlur(true);
    }
    if (engine::GameObject* pause = PauseMenuParent.Get()) pause->SetActive(val);
}

void InGameMenu::ShowChaosPage() {
    FadeUIGroup* page = ChaosMode.Get();
    if (!page) return;
    if (engine::ui::Text* note = chaosModeLockedNote.Get()) {
        GameManager* gm = GameManager::Instance();
        // Same threshold as the chaos button of the goal screen: 2 stars show the locked note, 3
        // leave it empty. A missing GameManager counts as locked.
        const bool open = gm && gm->GetStarForCurrentLevel() > 2;
        note->text = open ? std::string() : LocalizationManager::GetMessage("CHAOS_LOCKED");
    }
    page->Object().SetActive(true);
    // FadeIn starts from the current colour, so the alpha is first set to 0; a page that was
    // already opaque would otherwise appear without a fade.
    page->SetUIColor({1, 1, 1, 0});
    page->FadeIn();
}

void InGameMenu::HideChaosPage() {
    FadeUIGroup* page = ChaosMode.Get();
    if (!page) return;
    page->FadeOut();
    engine::ObjectRef o(&page->Object());
    // FadeOut only starts the fade, so the deactivation has to wait for it to finish.
    ViruVeveva::Helper::WaitAndDo(ChaosPageHideDelay, [o] {
        if (engine::GameObject* obj = o.Get()) obj->SetActive(false);
    });
}

void InGameMenu::ShowGameCompletePage() {
    ScreenSounds::Play(ScreenSounds::Event::OnGameCompletePage);
    if (FadeUIGroup* page = GameComplete.Get()) {
        page->Object().SetActive(true);
        page->SetUIColor({1, 1, 1, 0});
        page->FadeIn();
    }
    engine::Ref<InGameMenu> self(this);
    ViruVeveva::Helper::WaitAndDo(GameCompleteInputDelay, [self] {
        if (!self) return;
        if (auto* raycaster = self->GetComponent<engine::ui::GraphicRaycaster>())
            raycaster->SetEnabled(true);
    });
}

void InGameMenu::HideGameCompletePage() {
    // Nothing is faded or deactivated here; closing the page only asks the GameManager for the
    // main menu.
    if (GameManager* gm = GameManager::Instance()) gm->LoadMainMenuAsynced();
}

void InGameMenu::Toggle(bool val) {
    // The child list is copied first, so the loop stays valid even if activating a child changes
    // the hierarchy.
    std::vector<engine::GameObject*> children(Object().Children().begin(),
                                              Object().Children().end());
    for (engine::GameObject* child : children) child->SetActive(val);
    isActive = val;
}

}  // namespace Veloran
