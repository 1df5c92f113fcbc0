#pragma once
// Fits an orthographic camera to the screen's proportions: a screen wider than the layout's
// aspect shows the same width by shrinking the visible height; the main menu's camera on a
// near-square or portrait screen (aspect below 1.4) shows a fixed half-height of 10. The fit is
// made on the first frame and again whenever the screen changes shape (a window resized, a
// phone turned), always from the camera's authored size.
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
    void Update() override;
    /// The fit for a screen of aspect `screenAspect` applied to a camera of half-height `size`.
    static float FittedSize(float size, float screenAspect, float targetAspect, bool mainMenu);

    static void Describe(engine::scene::FieldList<CameraResize>& f) {
        f.Field("mainMenu", &CameraResize::mainMenu);
        f.Field("targetAspect", &CameraResize::targetAspect);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    float authoredSize = 0;  // the camera's half-height before the first fit
    int fittedWidth = 0, fittedHeight = 0;
    void Fit();
};

ENGINE_COMPONENT(CameraResize);

}  // namespace ViruVeveva::Utilities
