/*
 * Shows one toast message at a time and fades it out with a routine. The static calls find the
 * instance, switch its object on and go through Show, which restores full opacity and restarts
 * FadeOut. SetAlpha is the shared path that keeps text and backdrop in step, scaling the backdrop
 * from an alpha captured once.
 */
#include "ViruVeveva/UI/Toast.h"

#include "engine/core/log.h"

namespace ViruVeveva::UI {

void Toast::ShowNotification() {
    Toast* instance = Instance();
    if (!instance) {
        engine::Log::Warning("Toast: no toast in the scene to show");
        return;
    }
    instance->Object().SetActive(true);
    instance->Show();
}

void Toast::ShowNotification(const std::string& text) {
    Toast* instance = Instance();
    if (!instance) {
        engine::Log::Warningf("Toast: no toast in the scene to show \"{}\"", text);
        return;
    }
    instance->Object().SetActive(true);
    instance->SetText(text);
    instance->Show();
}

engine::ui::Text* Toast::Text() {
    if (!_text) _text = Object().GetComponentInChildren<engine::ui::Text>(true);
    return _text.Get();
}

void Toast::SetText(const std::string& text) {
    if (engine::ui::Text* label = Text()) label->text = text;
}

void Toast::Start() {
    // The backdrop may sit outside the toast's object: hide it with the toast.
    if (engine::ui::Image* backdrop = Background.Get()) {
        // Captured before the zeroing below, since a later read would take 0 for the authored
        // alpha; a negative value means not read yet.
        if (backgroundAlpha < 0) backgroundAlpha = backdrop->color.a;
        backdrop->color.a = 0;
    }
    Object().SetActive(false);
}

void Toast::SetAlpha(float alpha) {
    if (engine::ui::Text* label = Text()) label->color.a = alpha;
    if (engine::ui::Image* backdrop = Background.Get()) {
        if (backgroundAlpha < 0) backgroundAlpha = backdrop->color.a;
        // A backdrop authored at 0.6 is drawn at 0.3 when alpha is 0.5.
        backdrop->color.a = backgroundAlpha * alpha;
    }
}

void Toast::Show() {
    engine::ui::Text* label = Text();
    if (!label) {
        engine::Log::Warning("Toast: no text component to show");
        return;
    }
    // FadeOut ends by switching this object off, so each show has to switch it back on.
    label->Object().SetActive(true);
    SetAlpha(1);
    // Shown again while fading: the timing starts over.
    StopAllRoutines();
    StartRoutine(FadeOut());
}

engine::Routine Toast::FadeOut() {
    if (IgnoreTimeScale) {
        co_await engine::Wait::RealSeconds(Wait);
    } else {
        co_await engine::Wait::Seconds(Wait);
    }
    engine::ui::Text* label = Text();
    if (!label) co_return;
    const float startAlpha = label->color.a;
    float time = 0;
    // The fade itself always lasts one second, whatever FadeDuration says.
    while (time < 1) {
        SetAlpha(startAlpha + (0.0f - startAlpha) * time);
        time += IgnoreTimeScale ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
        co_await engine::Wait::NextFrame();
    }
    // The loop ends once time reaches 1 without drawing that last step, so full transparency is
    // set here.
    SetAlpha(0);
    if (engine::ui::Text* shown = Text()) shown->Object().SetActive(false);
}

void Toast::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponentInChildren<engine::ui::Text>(true)) {
        ctx.Report("", "needs a Text on its object or a child (the message)");
    }
}

}  // namespace ViruVeveva::UI
