/*
 * OnCreate wires the play and sound buttons, Start loads the game data and makes sure a screen
 * fader exists, and Update then polls the back key. Play opens level select or loads level 0,
 * depending on the first entry of the stored stars. The sound button's interactable flag mirrors
 * the mute state, so the two are changed together. Listeners and delayed calls hold Refs and do
 * nothing once their object is gone.
 */
#include "UI/MainMenu/MainMenu.h"

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "UI/MainMenu/LevelSelectScreen.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/ScreenFader.h"
#include "ViruVeveva/UI/Toast.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

namespace Veloran::MainMenu {

using SavedData::GameProgress;
using SavedData::LevelState;
using ViruVeveva::Helper;

namespace {

constexpr float CoverHold = 0.5f;
// Added to the fade time so that the cover is switched off just after its fade has ended, not
// during the last step.
constexpr float DelayStep = 0.01f;
/// Double-press window when the scene has no toast to time it.
constexpr float DefaultExitWindow = 2.0f;

// The cover is a world sprite or a UI graphic; these reach whichever it has.
engine::Color CoverColor(const engine::ObjectRef& cover) {
    // The sprite wins when the object has both components; with neither, or with the cover gone,
    // the result is white.
    if (engine::GameObject* o = cover.Get()) {
        if (auto* s = o->GetComponent<engine::render::SpriteRenderer>()) return s->color;
        if (auto* g = o->GetComponent<engine::ui::Graphic>()) return g->color;
    }
    return engine::Color::White();
}

// Looks the component up in the same order as CoverColor, so a fade reads and writes the same one.
void SetCoverColor(const engine::ObjectRef& cover, engine::Color c) {
    if (engine::GameObject* o = cover.Get()) {
        if (auto* s = o->GetComponent<engine::render::SpriteRenderer>())
            s->color = c;
        else if (auto* g = o->GetComponent<engine::ui::Graphic>())
            g->color = c;
    }
}

}  // namespace

void PlayMenuClip(const engine::audio::ClipRef& clip, std::string_view which) {
    // Reported before the clip is tested, so the observer hears of the request even when no clip
    // is assigned.
    ViruVeveva::GameEvents::Emit("menu", "Sound", "clip", which);
    if (clip) SoundManager::PlaySound(clip);
}

void MainMenu::OnCreate() {
    Init();
    if (SoundManager* sound = SoundManager::Instance()) sound->OnMainMenuStart();

    engine::Ref<MainMenu> self(this);
    if (engine::ui::Button* play = PlayBtn.Get())
        play->AddClickListener([self] {
            if (MainMenu* m = self.Get()) m->OnPlayDown();
        });
    // The switch answers every press: while the sound is off it is not interactable.
    if (engine::ui::Button* sound = SoundBtn.Get())
        sound->AddPressListener([self] {
            if (MainMenu* m = self.Get()) m->OnSoundDown();
        });
}

void MainMenu::Start() {
    GameManager::LoadData(false);
    if (!ViruVeveva::ScreenFader::Instance()) {
        if (ScreenFaderTemplate)
            engine::Engine::Current().Instantiate(*ScreenFaderTemplate);
        else
            engine::Log::Error("MainMenu: no ScreenFaderTemplate to create the screen fader");
    }
    // Brings the switch in line with the mute state once; OnSoundDown keeps the two together from
    // here on.
    if (engine::ui::Button* b = SoundBtn.Get()) b->interactable = !SoundManager::Muted();
}

void MainMenu::Update() {
    LevelSelectScreen* select = LevelSelectScreen::Instance();
    // While level select is open this returns before the key is read, so a back press there cannot
    // arm the exit.
    if (select && select->Object().ActiveInHierarchy()) return;
    if (!engine::Engine::Current().Input().BackPressed()) return;
    if (_exit) {
        QuitGame();
        return;
    }
    _exit = true;
    ViruVeveva::UI::Toast* toast = ViruVeveva::UI::Toast::Instance();
    // The exit stays armed for the sum of the toast's two times. After that the callback clears
    // the flag, and the next press counts as a first one again.
    const float window = toast ? toast->FadeDuration + toast->Wait : DefaultExitWindow;
    engine::Ref<MainMenu> self(this);
    Helper::WaitAndDo(window, [self] {
        if (MainMenu* m = self.Get()) m->_exit = false;
    });
    ViruVeveva::UI::Toast::ShowNotification();
}

void MainMenu::OnPlayDown() {
    PlayMenuClip(Forward, "Forward");
    // Missing or empty stars count as not played, so they lead to level 0 just as a first entry of
    // ZeroStar does.
    const auto& stars = GameProgress::StarsReceived;
    // A fresh progress already opens the tutorial at ZeroStar, and a finished tutorial is stored
    // with stars (it cannot be failed), so "played" means above ZeroStar; testing for Locked
    // alone would never show a new player the tutorial.
    const bool tutorialPlayed = stars && !stars->empty() && (*stars)[0] > LevelState::ZeroStar;
    if (tutorialPlayed) {
        LevelSelectScreen::ShowUI();
        return;
    }
    GameManager::LoadLevelAsynced(0);
    // The load is asynchronous, so pointer input is cut off here to keep a second press from
    // starting another load.
    if (engine::ui::GraphicRaycaster* r = ParentRaycaster.Get()) r->SetEnabled(false);
}

void MainMenu::LoadTutorial() {
    GameManager::LoadLevelAsynced(0);
}

void MainMenu::QuitGame() {
    engine::Log::Info("MainMenu: quitting");
    engine::platform::RequestQuit();
}

void MainMenu::OnSoundDown() {
    // Read once, before either change. If the sound is muted, m is true: the button becomes
    // interactable and SetMuted receives false.
    const bool m = SoundManager::Muted();
    if (engine::ui::Button* b = SoundBtn.Get()) b->interactable = m;
    SoundManager::SetMuted(!m);
}

void MainMenu::Show() {
    engine::GameObject* cover = Cover.Get();
    if (!cover) return;
    cover->SetActive(true);
    SetCoverColor(Cover, {1, 1, 1, 1});
    engine::ObjectRef ref = Cover;
    // Copied so that the nested callbacks depend on the cover alone and not on this menu still
    // existing.
    const float fade = FadeDuration;
    Helper::WaitAndDo(CoverHold, [ref, fade] {
        Helper::ChangeColor([ref] { return CoverColor(ref); },
                            [ref](engine::Color c) { SetCoverColor(ref, c); }, {0, 0, 0, 0}, fade,
                            {}, [ref] { return static_cast<bool>(ref); });
        Helper::WaitAndDo(fade + DelayStep, [ref] {
            if (engine::GameObject* o = ref.Get()) o->SetActive(false);
        });
    });
}

void MainMenu::Validate(engine::scene::ValidationContext& ctx) const {
    if (!Forward || !Backward || !ScrollValueChangeSFX) ctx.Report("Forward", "menu clips missing");
}

}  // namespace Veloran::MainMenu
