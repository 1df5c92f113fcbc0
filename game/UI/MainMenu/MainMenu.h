#pragma once
// The main menu: play (straight into the tutorial the first time, level select afterwards),
// the sound switch, and leaving the app with the back key pressed twice (the first press shows
// a toast). A cover hides it while it comes back from level select.
#include <memory>
#include <string_view>

#include "Game/Level/MenuRequests.h"
#include "ViruVeveva/Singleton.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran::MainMenu {

class MainMenu : public ViruVeveva::Singleton<MainMenu> {
  public:
    // ---- authored ----
    engine::Ref<engine::ui::GraphicRaycaster> ParentRaycaster;
    std::shared_ptr<const engine::Template> ScreenFaderTemplate;
    /// The sound switch; interactable exactly while the sound is on.
    engine::Ref<engine::ui::Button> SoundBtn;
    /// The play button (its click runs OnPlayDown).
    engine::Ref<engine::ui::Button> PlayBtn;
    /// Hides the menu while it comes back from level select: a sprite or a UI graphic.
    engine::ObjectRef Cover;
    float FadeDuration = 0.5f;
    engine::audio::ClipRef Forward;
    engine::audio::ClipRef Backward;
    engine::audio::ClipRef ScrollValueChangeSFX;

    /// The back key was pressed once; a second press while set quits.
    bool ExitArmed() const { return _exit; }

    void OnPlayDown();
    void OnSoundDown();
    void LoadTutorial();
    void QuitGame();
    void Show();
    /// The next opening of the menu scene shows the main menu, not level select.
    static void ShowUI() { MenuRequests::HideLevelSelect(); }

    void OnCreate() override;
    void Start() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<MainMenu>& f) {
        f.Field("ParentRaycaster", &MainMenu::ParentRaycaster);
        f.Required("ScreenFaderTemplate", &MainMenu::ScreenFaderTemplate,
                   "needed to create the fader");
        f.Required("SoundBtn", &MainMenu::SoundBtn);
        f.Required("PlayBtn", &MainMenu::PlayBtn);
        f.Field("Cover", &MainMenu::Cover);
        f.Field("FadeDuration", &MainMenu::FadeDuration);
        f.Field("Forward", &MainMenu::Forward);
        f.Field("Backward", &MainMenu::Backward);
        f.Field("ScrollValueChangeSFX", &MainMenu::ScrollValueChangeSFX);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    bool _exit = false;
};

ENGINE_COMPONENT(MainMenu);

/// Plays one of the menu's clips (`which` names its field) through the audio director and
/// reports it to the game-event observer as ("menu", "Sound", "clip", which).
void PlayMenuClip(const engine::audio::ClipRef& clip, std::string_view which);

}  // namespace Veloran::MainMenu
