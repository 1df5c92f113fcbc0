#pragma once
// Fits an orthographic camera to the screen's proportions on its first frame: a screen wider
// than the layout's aspect shows the same width by shrinking the visible height; the main
// menu's camera on a near-square screen (aspect below 1.4) shows a fixed half-height of 10.
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace ViruVeveva::Utilities {

class CameraResize : public engine::Component {
  public:
    static constexpr float NarrowAspect = 1.4f;
    static constexpr float MainMenuNarrowSize = 10.0f;

    // ---- authored ----
    /// This is the main menu's camera.
    bool mainMenu = false;
    /// Width-to-height ratio the scene was laid out for.
    float targetAspect = 16.0f / 9.0f;

    void Start() override;
    /// The fit for a screen of aspect `screenAspect` applied to a camera of half-height `size`.
    static float FittedSize(float size, float screenAspect, float targetAspect, bool mainMenu);

    static void Describe(engine::scene::FieldList<CameraResize>& f) {
        f.Field("mainMenu", &CameraResize::mainMenu);
        f.Field("targetAspect", &CameraResize::targetAspect);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;
};

VELORAN_COMPONENT(CameraResize);

}  // namespace ViruVeveva::Utilities
