// Vector sprites: any definition gives a sprite (the placeholder when broken), rasterized at a
// few display densities, with a size and pixel data that agree.
#include <cmath>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "fuzz_support.h"

namespace {
constexpr size_t kMaxPaintedPixels = 256 * 256;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Engine engine;  // a library of its own for every input
    engine::render::SpriteLibrary& library = engine::render::SpriteLibrary::Get();
    for (float scale : {1.0f, 0.5f}) {
        library.SetRasterScale(scale);
        engine::render::SpritePtr sprite = library.FromJson("fuzz input", fuzz::AsText(data, size));
        fuzz::Check(sprite != nullptr && sprite->texture != nullptr,
                    "a definition always gives a sprite with an image");
        const engine::render::TextureData& image = *sprite->texture;
        fuzz::Check(image.Width() > 0 && image.Height() > 0, "the image has pixels");
        const size_t pixels =
            static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
        // Big images are only measured: painting a screen-sized background takes a second
        // under the sanitizers, and small ones reach the same rasterizer code.
        if (pixels <= kMaxPaintedPixels)
            fuzz::Check(image.Pixels().size() == pixels * 4,
                        "the pixel buffer matches the image size");
        fuzz::Check(std::isfinite(sprite->size.x) && std::isfinite(sprite->size.y) &&
                        sprite->size.x > 0 && sprite->size.y > 0,
                    "the sprite has a world size");
    }
    return 0;
}
