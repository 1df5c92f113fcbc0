/*
 * Finds the button on its own object and recolours the label every frame from two pointer flags.
 */
#include "UI/PlayButton.h"

void PlayButton::Start() {
    button = engine::Ref<engine::ui::Button>(GetComponent<engine::ui::Button>());
}

void PlayButton::OnDisable() {
    // A button hidden under the pointer would otherwise come back still accented; this is also the
    // only place that clears a press.
    isHighlighted = false;
    isPressed = false;
}

engine::Color PlayButton::GetTextColor() const {
    const engine::ui::Image* image = GetComponent<engine::ui::Image>();
    const float a = image ? image->color.a : 1.0f;
    const bool interactable = button && button->interactable;
    if ((isHighlighted || isPressed) && interactable)
        return {negativeSpace.r, negativeSpace.g, negativeSpace.b, a};
    return {1, 1, 1, a};
}

void PlayButton::Update() {
    if (text) text->color = GetTextColor();
}
