/*
 * Changes UI colours, reaching a fading graphic through a reference that is tested before use, as
 * the graphic may go in mid-fade.
 */
#include "UI/UIFade.h"

#include "ViruVeveva/Helper.h"

namespace Veloran::UIFade {

void ChangeUIColor(engine::Graphic& graphic, engine::Color to, float duration,
                   std::function<void()> done) {
    engine::Ref<engine::Graphic> g(&graphic);
    // White just gives the getter a value once the graphic is gone; the last function reports
    // whether it still exists.
    ViruVeveva::Helper::ChangeColor([g] { return g ? g->color : engine::Color::White(); },
                                    [g](engine::Color c) {
                                        if (g) g->color = c;
                                    },
                                    to, duration, std::move(done),
                                    [g] { return static_cast<bool>(g); });
}

void SetAlpha(engine::Graphic& graphic, float alpha) {
    graphic.color.a = alpha;
}

}  // namespace Veloran::UIFade
