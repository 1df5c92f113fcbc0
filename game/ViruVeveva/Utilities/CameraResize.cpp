/*
 * Sets an orthographic camera's half-height from the screen's aspect. Start stores the authored
 * size and makes the first fit; Update compares the screen's dimensions with the last fitted ones
 * and refits from that stored size, so repeated resizes don't accumulate.
 */
#include "ViruVeveva/Utilities/CameraResize.h"

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace ViruVeveva::Utilities {

float CameraResize::FittedSize(float size, float screenAspect, float target, bool menu) {
    if (screenAspect < NarrowAspect && menu) return MainMenuNarrowSize;
    if (target <= 0) return size;
    const float r = screenAspect / target;
    // Size 5 on a 20:9 screen with a 16:9 target gives r = 1.25 and size 4; a narrower screen
    // keeps size 5.
    return r >= 1.0f ? size / r : size;
}

void CameraResize::Start() {
    engine::render::Camera* camera = GetComponent<engine::render::Camera>();
    if (!camera) {
        engine::Log::Errorf("CameraResize on \"{}\": no camera on the object", Object().Name());
        return;
    }
    authoredSize = camera->orthographicSize;
    Fit();
}

void CameraResize::Update() {
    if (engine::render::Screen::Width() != fittedWidth ||
        engine::render::Screen::Height() != fittedHeight)
        Fit();
}

void CameraResize::Fit() {
    engine::render::Camera* camera = GetComponent<engine::render::Camera>();
    const int w = engine::render::Screen::Width(), h = engine::render::Screen::Height();
    if (!camera || authoredSize <= 0 || h <= 0) return;
    // Recorded only past the guard, so after an early return Update still sees a difference and
    // tries again.
    fittedWidth = w;
    fittedHeight = h;
    const float a = static_cast<float>(w) / static_cast<float>(h);
    camera->orthographicSize = FittedSize(authoredSize, a, targetAspect, mainMenu);
}

void CameraResize::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponent<engine::render::Camera>()) ctx.Report("", "needs a Camera");
    if (targetAspect <= 0) ctx.Report("targetAspect", "must be above 0");
}

}  // namespace ViruVeveva::Utilities
