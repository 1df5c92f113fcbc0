#pragma once
// Switches a button's label between dark grey and white. In toggle mode the label is white
// while the button is not interactable (the menus show a setting by the interactable state);
// otherwise it is white while the pointer is over the button or has pressed it. The state is
// read after the colour each frame, so the label follows a change one frame later.
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class SpecialButton : public engine::Component {
  public:
    static constexpr float DarkGrey = 0.235f;

    engine::Ref<engine::ui::Text> text;
    bool toggle = false;

    static void Describe(engine::scene::FieldList<SpecialButton>& f) {
        f.Field("text", &SpecialButton::text);
        f.Field("toggle", &SpecialButton::toggle);
    }

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnPointerEnter(const engine::PointerEvent&) override { isHighlighted = true; }
    void OnPointerLeave(const engine::PointerEvent&) override { isHighlighted = false; }
    void OnPointerPress(const engine::PointerEvent&) override {
        if (!toggle) isHighlighted_Pressed = true;
    }

    /// The label colour for the present state.
    engine::Color GetTextColor() const;

  private:
    engine::Ref<engine::ui::Button> button;
    bool isHighlighted = false;
    bool isHighlighted_Pressed = false;
    bool isPressed = false;
    bool NotInteractable() const { return button && !button->interactable; }
};

ENGINE_COMPONENT(SpecialButton);
