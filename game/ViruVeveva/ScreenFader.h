#pragma once
// A full-screen cover image that fades in to hide the screen and out to show it again. It sits
// on its own top-most canvas, survives scene changes (the canvas object is kept across scene
// loads) and hides every scene transition.
//
// Fades are never cancelled by newer ones: two fades started one after the other both set the
// colour each frame, and whichever ends first sends the one-shot OnCompleted notification.
// Fades count scaled game time, so they stand still while the time scale is 0.
#include <functional>
#include <vector>

#include "ViruVeveva/Singleton.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace ViruVeveva {

class ScreenFader : public Singleton<ScreenFader> {
  public:
    enum class FadeType { FadeIn = 0, FadeOut = 1 };

    // ---- authored ----
    /// Fade once on the first frame (with fadeType and FadeDuration).
    bool FadeOnStart = false;
    /// The covering colour, multiplied with the cover image.
    engine::Color fadeColor = engine::Color::White();
    /// Seconds of StartFade(type) and of the first-frame fade.
    float FadeDuration = 1.0f;
    FadeType fadeType = FadeType::FadeOut;
    /// Cover images by index: White 0, Purple 1, Green 2, Orange 3.
    std::vector<engine::render::SpritePtr> FadeImages;

    /// One-shot notification: invoked when a fade ends, then emptied. Callers add to it or
    /// replace it.
    static inline std::function<void()> OnCompleted;

    /// A fade routine is running.
    static bool IsFading() { return isFading; }

    /// Fades the instance over its FadeDuration.
    static void StartFade(FadeType type);
    /// Fades the instance over `duration`; a given `onCompleted` replaces OnCompleted.
    static void StartFade(FadeType type, float duration, std::function<void()> onCompleted = {});
    /// Covers over `fadeInDuration`, then uncovers over `fadeOutDuration`.
    static void FadeInOut(float fadeInDuration, float fadeOutDuration);

    /// Starts a fade on this instance: FadeIn from clear to fadeColor, FadeOut back to clear.
    void Fade(FadeType type, float duration);
    void ChangeFadeImage(engine::render::SpritePtr sprite);
    /// Shows cover image `index`; an index outside FadeImages keeps the image (with a warning).
    void ChangeFadeImage(int index);

    /// The full-screen image on this object (null when it has none).
    engine::ui::Image* FaderImage();

    void OnCreate() override;
    void Start() override;

    static void Describe(engine::scene::FieldList<ScreenFader>& f) {
        f.Field("FadeOnStart", &ScreenFader::FadeOnStart);
        f.Field("fadeColor", &ScreenFader::fadeColor);
        f.Field("FadeDuration", &ScreenFader::FadeDuration);
        f.Field("fadeType", &ScreenFader::fadeType);
        f.Field("FadeImages", &ScreenFader::FadeImages);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    engine::Ref<engine::ui::Image> fader;
    static inline bool isFading = false;

    engine::Routine ColorRoutine(engine::Color start, engine::Color end, float duration);
    static ScreenFader* Require();
};

ENGINE_ENUM(ScreenFader::FadeType, FadeIn, FadeOut)
ENGINE_COMPONENT(ScreenFader);

}  // namespace ViruVeveva
