#pragma once
// The full-screen blur behind the goal screen and the pause menu. It sits on the overlay's
// image and reads the blur strength from the image material's float property (`Property`,
// "_Size"; 0 = none). While the strength is above 0 it shows a downsampled, box-blurred copy of
// the playfield (the world drawn without the UI), tinted by `Tint`; the blur radius grows with
// the strength and the copy fades out as the strength falls below 1. Without a renderer that
// can draw a frame (tests without a backend) it shows `FallbackColor` as a frosted cover with
// the same fade.
//
// The copy is taken again when the strength changes, when the screen size changes and, while
// the playfield moves, every `RefreshFrames` frames. The playfield is still while the game is
// paused and while the goal screen waits for the start: one copy serves then.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class BlurOverlay : public engine::Component {
  public:
    std::string Property = "_Size";
    /// Screen pixels per pixel of the blurred copy.
    int Downsample = 6;
    /// Blur radius in copy pixels per unit of strength.
    float RadiusPerUnit = 1.2f;
    int RefreshFrames = 3;
    engine::Color Tint{0.78f, 0.8f, 0.86f, 1};
    engine::Color FallbackColor{0.62f, 0.66f, 0.74f, 0.85f};

    static void Describe(engine::scene::FieldList<BlurOverlay>& f) {
        f.Field("Property", &BlurOverlay::Property);
        f.Field("Downsample", &BlurOverlay::Downsample);
        f.Field("RadiusPerUnit", &BlurOverlay::RadiusPerUnit);
        f.Field("RefreshFrames", &BlurOverlay::RefreshFrames);
        f.Field("Tint", &BlurOverlay::Tint);
        f.Field("FallbackColor", &BlurOverlay::FallbackColor);
    }

    void Update() override;
    void OnDisable() override;

    /// The strength the overlay last showed.
    float ShownStrength() const { return shownStrength; }
    /// True while it shows a blurred copy of the playfield (not the frosted fallback).
    bool ShowsCopy() const { return showsCopy; }
    /// The blurred copy (null before the first one).
    std::shared_ptr<const engine::render::TextureData> Copy() const { return blurred; }
    /// How many times the playfield has been captured.
    int Captures() const { return captures; }

    /// Blurs an RGBA8 image in place with three box passes of `radius` pixels per axis.
    static void BoxBlur(engine::render::TextureData& image, int radius);

  private:
    std::vector<uint8_t> small;  // downsampled playfield, RGBA8
    int smallW = 0, smallH = 0, screenW = 0, screenH = 0;
    std::shared_ptr<engine::render::TextureData> blurred;
    std::shared_ptr<engine::render::Sprite> sprite;
    float shownStrength = 0, blurredStrength = -1;
    int framesSinceCopy = 0;
    int captures = 0;
    bool showsCopy = false;

    bool TakeCopy();
    void MakeBlurred(float strength);
};

ENGINE_COMPONENT(BlurOverlay);

}  // namespace Veloran
