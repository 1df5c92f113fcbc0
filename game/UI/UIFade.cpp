/*
 * Hands the helper a getter, a setter and a liveness test for a fade, or writes the alpha
 * directly.
 */
#include "UI/UIFade.h"

#include "ViruVeveva/Helper.h"

namespace Veloran::UIFade {

void ChangeUIColor(engine::ui::Graphic& graphic, engine::Color to, float duration,
                   std::function<void()> done) {
    // The fade outlasts this call, so it keeps a Ref; the plain reference could outlive its
    // graphic.
    engine::Ref<engine::ui::Graphic> g(&graphic);
    ViruVeveva::Helper::ChangeColor([g] { return g ? g->color : engine::Color::White(); },
                                    [g](engine::Color c) {
                                        if (g) g->color = c;
                                    },
                                    to, duration, std::move(done),
                                    [g] { return static_cast<bool>(g); });
}

void SetAlpha(engine::ui::Graphic& graphic, float alpha) {
    graphic.color.a = alpha;
}

}  // namespace Veloran::UIFade
