#pragma once
// Colours a button's label by the pointer: the accent `negativeSpace` while the pointer is over
// the button or has pressed it (and the button is interactable), white otherwise; the label
// always takes the alpha of the button's image, so it follows the button's own fade.
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class PlayButton : public engine::Component {
  public:
    engine::Ref<engine::ui::Text> text;
    engine::Color negativeSpace{0.49f, 0.79f, 0.588f, 1};

    static void Describe(engine::scene::FieldList<PlayButton>& f) {
        f.Field("text", &PlayButton::text);
        f.Field("negativeSpace", &PlayButton::negativeSpace);
    }

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnPointerEnter(const engine::PointerEvent&) override { isHighlighted = true; }
    void OnPointerLeave(const engine::PointerEvent&) override { isHighlighted = false; }
    void OnPointerPress(const engine::PointerEvent&) override { isPressed = true; }

    /// The label colour for the present state.
    engine::Color GetTextColor() const;

  private:
    engine::Ref<engine::ui::Button> button;
    bool isHighlighted = false;
    bool isPressed = false;
};

ENGINE_COMPONENT(PlayButton);
