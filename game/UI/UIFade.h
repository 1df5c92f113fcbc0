#pragma once
// Colour changes of UI graphics: at once, or faded over game time by the helper toolkit.
#include <functional>

#include "engine/core/core.h"
#include "engine/ui/ui.h"

namespace Veloran::UIFade {

/// Fades the graphic's colour to `to` over `duration` seconds of game time (one step per
/// frame), then calls `done`. Ends silently when the graphic goes.
void ChangeUIColor(engine::ui::Graphic& graphic, engine::Color to, float duration,
                   std::function<void()> done = {});

/// Sets the alpha, keeping red, green and blue.
void SetAlpha(engine::ui::Graphic& graphic, float alpha);

}  // namespace Veloran::UIFade
