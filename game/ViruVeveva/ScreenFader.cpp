#include "ViruVeveva/ScreenFader.h"

#include <utility>

#include "engine/core/log.h"

namespace ViruVeveva {

namespace {
constexpr engine::Color Transparent{0, 0, 0, 0};
}

ScreenFader* ScreenFader::Require() {
    ScreenFader* instance = Instance();
    if (!instance) engine::Log::Error("Please Add The ScreenFader To The Scene Before using It");
    return instance;
}

void ScreenFader::StartFade(FadeType type) {
    if (ScreenFader* instance = Require()) instance->Fade(type, instance->FadeDuration);
}

void ScreenFader::StartFade(FadeType type, float duration, std::function<void()> onCompleted) {
    ScreenFader* instance = Require();
    if (!instance) return;
    instance->Fade(type, duration);
    if (onCompleted) OnCompleted = std::move(onCompleted);
}

void ScreenFader::FadeInOut(float fadeInDuration, float fadeOutDuration) {
    StartFade(FadeType::FadeIn, fadeInDuration,
              [fadeOutDuration] { StartFade(FadeType::FadeOut, fadeOutDuration); });
}

void ScreenFader::OnCreate() {
    Init();
    // Kept from creation on (not only from the first frame), so that a scene change requested
    // in the frame that created the fader does not take it away.
    engine::Engine::Current().KeepAcrossScenes(&Object());
    fader = Object().GetComponent<engine::ui::Image>();
}

void ScreenFader::Start() {
    fader = Object().GetComponent<engine::ui::Image>();
    if (FadeOnStart) Fade(fadeType, FadeDuration);
}

engine::ui::Image* ScreenFader::FaderImage() {
    if (!fader) fader = Object().GetComponent<engine::ui::Image>();
    return fader.Get();
}

void ScreenFader::Fade(FadeType type, float duration) {
    if (type == FadeType::FadeIn) {
        StartRoutine(ColorRoutine(Transparent, fadeColor, duration));
    } else {
        StartRoutine(ColorRoutine(fadeColor, Transparent, duration));
    }
}

engine::Routine ScreenFader::ColorRoutine(engine::Color start, engine::Color end, float duration) {
    float t = 0;
    if (engine::ui::Image* image = FaderImage()) image->color = start;
    isFading = true;
    while (t < 1) {
        if (engine::ui::Image* image = FaderImage())
            image->color = engine::Color::Lerp(start, end, t);
        // A zero or negative duration ends at once instead of dividing by zero.
        t = duration > 0 ? t + engine::Time::DeltaTime() / duration : 1.0f;
        co_await engine::Wait::EndOfFrame();
    }
    // The last blended frame stops short of the end colour; without this an uncovered screen
    // would keep a faint veil of the cover.
    if (engine::ui::Image* image = FaderImage()) image->color = end;
    isFading = false;
    // Taken out before the call, so that whatever the action itself registers stays for the
    // next fade.
    if (OnCompleted) {
        std::function<void()> action = std::exchange(OnCompleted, nullptr);
        action();
    }
}

void ScreenFader::ChangeFadeImage(engine::render::SpritePtr sprite) {
    if (engine::ui::Image* image = FaderImage()) image->sprite = std::move(sprite);
}

void ScreenFader::ChangeFadeImage(int index) {
    if (index >= 0 && index < static_cast<int>(FadeImages.size())) {
        ChangeFadeImage(FadeImages[static_cast<std::size_t>(index)]);
    } else {
        engine::Log::Warning("ScreenFader: index value greater than array size");
    }
}

void ScreenFader::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponent<engine::ui::Image>()) {
        ctx.Report("", "needs an Image on its own object (the full-screen cover)");
    }
    if (FadeImages.size() < 4) {
        ctx.Report("FadeImages", "needs the four cover images White, Purple, Green, Orange");
    }
}

}  // namespace ViruVeveva
