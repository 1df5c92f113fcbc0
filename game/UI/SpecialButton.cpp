/*
 * Recolours the label every frame from the pointer flags and a copy of the button's state.
 */
#include "UI/SpecialButton.h"

void SpecialButton::Start() {
    button = engine::Ref<engine::ui::Button>(GetComponent<engine::ui::Button>());
    // Read here as well, so the first Update already colours from the real state.
    isPressed = NotInteractable();
}

void SpecialButton::OnDisable() {
    // isPressed is left alone, since Update refreshes it from the button.
    isHighlighted = false;
    isHighlighted_Pressed = false;
}

engine::Color SpecialButton::GetTextColor() const {
    float x = DarkGrey;
    if (toggle)
        x = isPressed ? 1.0f : DarkGrey;
    else if (!isPressed && (isHighlighted || isHighlighted_Pressed))
        x = 1.0f;
    return {x, x, x, 1};
}

void SpecialButton::Update() {
    if (text) text->color = GetTextColor();
    isPressed = NotInteractable();
}
