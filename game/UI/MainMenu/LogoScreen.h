#pragma once
// The app's first screen: fades in its loading image and loads the main-menu scene in the
// background, holding it back for WaitTime seconds unless the player has switched the cloud
// save off (then the menu comes as soon as it has loaded).
#include <memory>

#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class LogoScreen : public engine::Component {
  public:
    static constexpr float FadeTime = 1.0f;
    static constexpr float WaitTime = 5.0f;

    // ---- authored ----
    engine::Ref<engine::ui::Image> Loading;

    /// The main-menu scene being loaded (none before the first frame).
    const std::shared_ptr<engine::AsyncLoad>& LoadOperation() const { return loadLevel; }

    void Start() override;

    static void Describe(engine::scene::FieldList<LogoScreen>& f) {
        f.Required("Loading", &LogoScreen::Loading, "the loading image is missing");
    }

  private:
    static constexpr engine::Color _clear{1, 1, 1, 0};
    std::shared_ptr<engine::AsyncLoad> loadLevel;
    engine::Routine Run();
};

ENGINE_COMPONENT(LogoScreen);

}  // namespace Veloran
