/*
 * Applies one colour to a list of graphics, as a timed fade or at once, skipping references that
 * are empty.
 */
#include "UI/FadeUIGroup.h"

#include "UI/UIFade.h"

namespace Veloran {

void FadeUIGroup::Fade(engine::Color fadeToColor) {
    for (const engine::Ref<engine::ui::Graphic>& g : UIList)
        if (g) UIFade::ChangeUIColor(*g, fadeToColor, FadeDuration);
}

void FadeUIGroup::SetUIColor(engine::Color color) {
    for (const engine::Ref<engine::ui::Graphic>& g : UIList)
        if (g) g->color = color;
}

}  // namespace Veloran
