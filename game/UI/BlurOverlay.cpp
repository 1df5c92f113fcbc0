/*
 * Draws a blurred still of the world behind an overlay, with the image material's strength value
 * driving both blur and opacity. Each Update decides whether TakeCopy must capture and shrink a
 * new frame into small, then whether MakeBlurred must blur it again. Because small stays
 * unblurred, a change of strength needs a new blur but no new capture. Two marks carry the state
 * between calls: smallW of 0 means there is no copy, and a negative blurredStrength means the
 * blurred image is out of date.
 */
#include "UI/BlurOverlay.h"

#include "Game/Level/GameManager.h"

#include <algorithm>
#include <cmath>

namespace Veloran {

void BlurOverlay::OnDisable() {
    // The playfield may have changed by the next time the overlay shows.
    smallW = smallH = 0;
    blurredStrength = -1;
}

// Returns false without a renderer, a backend or a frame. These exits come before any copy field
// is written, so an earlier copy survives a failed capture.
bool BlurOverlay::TakeCopy() {
    engine::Engine& e = engine::Engine::Current();
    engine::render::Renderer* renderer = e.FindSystem<engine::render::Renderer>();
    if (!renderer || !renderer->Backend()) return false;
    // The world alone: the UI is taken off the draw sources for this one draw.
    engine::ui::UISystem* ui = e.FindSystem<engine::ui::UISystem>();
    if (ui) renderer->RemoveDrawSource(ui);
    std::shared_ptr<engine::render::TextureData> frame = renderer->CaptureFrame();
    // The UI goes back before the frame is checked, so a failed capture does not leave it undrawn.
    if (ui) renderer->AddDrawSource(ui);
    if (!frame) return false;

    // At least 1, to keep the divisions valid. With 6, a 1920 x 1080 frame becomes 320 x 180; a
    // remainder of fewer than 6 pixels at the right or bottom edge is left out.
    const int ds = std::max(1, Downsample);
    screenW = frame->Width();
    screenH = frame->Height();
    smallW = std::max(1, screenW / ds);
    smallH = std::max(1, screenH / ds);
    small.assign(static_cast<size_t>(smallW) * smallH * 4, 0);
    const std::vector<uint8_t>& src = frame->Pixels();
    for (int y = 0; y < smallH; ++y) {
        for (int x = 0; x < smallW; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned n = 0;
            // Averages one block of ds x ds pixels. The limits matter when the frame is smaller
            // than a block: 4 pixels across still give one column, averaged over those 4.
            for (int sy = y * ds; sy < std::min(screenH, (y + 1) * ds); ++sy)
                for (int sx = x * ds; sx < std::min(screenW, (x + 1) * ds); ++sx) {
                    const uint8_t* p = &src[(static_cast<size_t>(sy) * screenW + sx) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    ++n;
                }
            uint8_t* d = &small[(static_cast<size_t>(y) * smallW + x) * 4];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(sum[c] / std::max(1u, n));
            // The copy is opaque; fading is done through the image colour in Update.
            d[3] = 255;
        }
    }
    framesSinceCopy = 0;
    blurredStrength = -1;
    ++captures;
    return true;
}

// Repeated box passes come close to a Gaussian blur. Each pass keeps a running sum, so its cost
// per pixel does not grow with the radius.
void BlurOverlay::BoxBlur(engine::render::TextureData& image, int radius) {
    if (radius <= 0) return;
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t>& px = image.Pixels();
    std::vector<uint8_t> tmp(px.size());
    auto pass = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool horizontal) {
        const int len = horizontal ? w : h, lines = horizontal ? h : w;
        const int window = 2 * radius + 1;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> size_t {
                // Positions beyond either end repeat the edge pixel, so the window is full
                // everywhere and the borders do not darken.
                i = std::clamp(i, 0, len - 1);
                return horizontal ? (static_cast<size_t>(line) * w + i) * 4
                                  : (static_cast<size_t>(i) * w + line) * 4;
            };
            int sum[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i)
                for (int c = 0; c < 4; ++c) sum[c] += in[at(i) + c];
            for (int i = 0; i < len; ++i) {
                const size_t o = at(i);
                for (int c = 0; c < 4; ++c) out[o + c] = static_cast<uint8_t>(sum[c] / window);
                const size_t add = at(i + radius + 1), drop = at(i - radius);
                // Slides the window by one pixel. With radius 1 and values 10, 20, 30, the first
                // sum is 10+10+20 = 40, giving 13; adding 30 and dropping 10 makes 60, giving 20.
                // The dropped value must be the unblurred one, so in and out have to be different
                // buffers.
                for (int c = 0; c < 4; ++c) sum[c] += in[add + c] - in[drop + c];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(px, tmp, true);
        pass(tmp, px, false);
    }
    image.MarkChanged();
}

void BlurOverlay::MakeBlurred(float strength) {
    if (!blurred || blurred->Width() != smallW || blurred->Height() != smallH) {
        blurred = std::make_shared<engine::render::TextureData>(smallW, smallH);
        sprite = std::make_shared<engine::render::Sprite>();
        sprite->name = "BlurCopy";
        sprite->texture = blurred;
    }
    // Starts from the unblurred pixels each time, otherwise the blur would build up from call to
    // call.
    blurred->Pixels() = small;
    BoxBlur(*blurred, static_cast<int>(std::lround(strength * RadiusPerUnit)));
    // Needed even after BoxBlur: strength 0.4 gives 0.48, which rounds to radius 0, and BoxBlur
    // then returns before marking the new pixels as changed.
    blurred->MarkChanged();
    blurredStrength = strength;
}

void BlurOverlay::Update() {
    engine::ui::Image* image = GetComponent<engine::ui::Image>();
    if (!image) return;
    const float strength = image->material ? image->material->GetFloat(Property) : 0.0f;
    shownStrength = strength;
    const float alpha = std::clamp(strength, 0.0f, 1.0f);
    // Hidden: no capture or blur is done while the strength is practically zero, which includes an
    // image without a material.
    if (strength <= 0.001f) {
        image->color.a = 0;
        return;
    }

    const GameManager* gm = GameManager::Instance();
    const bool running = engine::Time::TimeScale() > 0 && !(gm && gm->OnGoalScreen());
    ++framesSinceCopy;
    const bool resized = smallW > 0 && (screenW != engine::render::Screen::Width() ||
                                        screenH != engine::render::Screen::Height());
    bool haveCopy = smallW > 0;
    // With RefreshFrames at 3, a moving playfield is captured on the third Update after the last
    // copy. If a refresh fails, the old copy stays in use unless the screen size has changed.
    if (!haveCopy || resized || (running && framesSinceCopy >= std::max(1, RefreshFrames)))
        haveCopy = TakeCopy() || (haveCopy && !resized);

    showsCopy = haveCopy;
    if (!haveCopy) {
        image->sprite = nullptr;
        image->color = {FallbackColor.r, FallbackColor.g, FallbackColor.b, FallbackColor.a * alpha};
        return;
    }
    // Small steps keep the present blur: going from 1.00 to 1.04 does not blur again. The opacity
    // below still follows the strength every frame.
    if (blurredStrength < 0 || std::fabs(blurredStrength - strength) > 0.05f) MakeBlurred(strength);
    image->sprite = sprite;
    image->color = {Tint.r, Tint.g, Tint.b, Tint.a * alpha};
}

}  // namespace Veloran
