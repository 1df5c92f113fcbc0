#include "ViruVeveva/Utilities/TurnUpright.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace ViruVeveva::Utilities {

TurnUpright::Fit TurnUpright::FitFor(float size, float turn, float screenAspect) const {
    if (screenAspect >= 1.0f || screenAspect <= 0.0f) return {size, turn, 0};
    // Turned, the screen's width spans the map's height: the same half-height of the map
    // across the narrow side is a half-height of size / aspect along the long side.
    float turned = size / screenAspect;
    if (reach <= 0) return {turned, turn + TurnDegrees, 0};
    // The playable part and the band above it must fit the screen's height; the view then
    // moves towards the band just far enough that the part starts below it.
    const float band = std::clamp(topBand, 0.0f, 0.5f);
    turned = std::max(turned, reach / (1.0f - band));
    const float shift = std::max(0.0f, reach - turned + 2.0f * turned * band);
    return {turned, turn + TurnDegrees, shift};
}

void TurnUpright::Start() {
    engine::render::Camera* camera = GetComponent<engine::render::Camera>();
    if (!camera) {
        engine::Log::Errorf("TurnUpright on \"{}\": no camera on the object", Object().Name());
        return;
    }
    authoredSize = camera->orthographicSize;
    authoredTurn = Object().Rotation();
    authoredPosition = Object().Position();
    Apply();
}

void TurnUpright::Update() {
    if (engine::render::Screen::Width() != fittedWidth ||
        engine::render::Screen::Height() != fittedHeight)
        Apply();
}

void TurnUpright::Apply() {
    engine::render::Camera* camera = GetComponent<engine::render::Camera>();
    const int w = engine::render::Screen::Width(), h = engine::render::Screen::Height();
    if (!camera || authoredSize <= 0 || h <= 0) return;
    fittedWidth = w;
    fittedHeight = h;
    const Fit fit =
        FitFor(authoredSize, authoredTurn, static_cast<float>(w) / static_cast<float>(h));
    camera->orthographicSize = fit.size;
    if (Object().Rotation() != fit.turn) Object().SetRotation(fit.turn);
    // The screen's top shows the map's left end: the view moves that way.
    const engine::Vec3 at = authoredPosition - engine::Vec3(fit.shift, 0, 0);
    if (Object().Position().x != at.x || Object().Position().y != at.y) Object().SetPosition(at);
}

void TurnUpright::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponent<engine::render::Camera>()) ctx.Report("", "needs a Camera");
    if (reach < 0) ctx.Report("reach", "must be 0 or above");
    if (topBand < 0 || topBand >= 0.5f) ctx.Report("topBand", "must be at least 0 and below 0.5");
}

}  // namespace ViruVeveva::Utilities
