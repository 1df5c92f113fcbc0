#pragma once
// A group of UI graphics that fade together (the chaos page, the game-complete page).
#include <vector>

#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class FadeUIGroup : public engine::Component {
  public:
    /// Seconds of a group fade.
    float FadeDuration = 0.5f;
    std::vector<engine::Ref<engine::ui::Graphic>> UIList;

    static void Describe(engine::scene::FieldList<FadeUIGroup>& f) {
        f.Field("FadeDuration", &FadeUIGroup::FadeDuration);
        f.Field("UIList", &FadeUIGroup::UIList);
    }

    /// Every member fades from its colour to `fadeToColor` over FadeDuration.
    void Fade(engine::Color fadeToColor);
    void FadeIn() { Fade({1, 1, 1, 1}); }
    void FadeOut() { Fade({1, 1, 1, 0}); }
    /// Every member takes `color` at once.
    void SetUIColor(engine::Color color);
};

ENGINE_COMPONENT(FadeUIGroup);

}  // namespace Veloran
