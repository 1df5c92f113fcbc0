// SDL renderer backends: a window's renderer and a software renderer into a memory surface.
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/render/render.h"

namespace engine::render {

// Draw hands DrawVertex arrays to SDL through a pointer cast, without converting them. A change to
// either layout has to stop the build here instead of garbling the geometry.
static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DrawVertex, uv) == offsetof(SDL_Vertex, tex_coord));

namespace {

/// Draws with an SDL_Renderer and keeps one SDL texture per image it has seen.
class SdlBackend : public RenderBackend {
  public:
    // Takes ownership of the renderer and the surface; the surface is null for a window. It asks
    // the renderer itself whether it is software, so a window that fell back to software rendering
    // gets bordered textures too.
    SdlBackend(SDL_Renderer* r, SDL_Surface* surface_, bool ownsWindowRenderer)
        : renderer(r), surface(surface_), windowRenderer(ownsWindowRenderer) {
        SDL_RendererInfo info{};
        software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    // Textures go before the renderer they belong to, and the surface goes last because a software
    // renderer draws into it.
    ~SdlBackend() override {
        for (auto& [id, e] : textures) SDL_DestroyTexture(e.texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

    // The output size in pixels, or 0 when SDL cannot tell; Band and TextureData raise such a 0 to
    // 1.
    int Width() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        return w;
    }
    int Height() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        return h;
    }

    // Clears the frame, then draws the batches in list order, so the list must have been sorted. A
    // batch may pass through PadCoordinates and then ClipBatch, each writing to its own buffers,
    // before SDL gets it.
    void Draw(const DrawList& list, Color clear) override {
        uint8_t c[4];
        ToBytes(clear, c);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        // The clear colour's alpha is ignored: the frame starts out opaque.
        SDL_SetRenderDrawColor(renderer, c[0], c[1], c[2], 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        int vertexCount = static_cast<int>(list.Vertices().size());
        const int* idx = list.SortedIndices().data();
        const ClipBand band = Band();
        for (const DrawBatch& b : list.Batches()) {
            // Null when the batch has no texture or the texture could not be made; either way the
            // shapes are drawn in their plain vertex colours.
            SDL_Texture* tex = b.texture ? TextureFor(*b.texture) : nullptr;
            const std::vector<DrawVertex>* source = &list.Vertices();
            const DrawVertex* batchVerts = list.Vertices().data();
            int batchVertexCount = vertexCount;
            const int* first = idx + b.firstIndex;
            if (tex && software) {
                // The software texture has a border of one texel: its texture coordinates move
                // inside it.
                PadCoordinates(list.Vertices(), first, b.indexCount, *b.texture);
                // All four variables must switch together, because the padded indices count from 0
                // in the padded vertices and mean nothing in the list's own array.
                source = &padded;
                batchVerts = padded.data();
                batchVertexCount = static_cast<int>(padded.size());
                first = paddedIndices.data();
            }
            if (Inside(*source, first, b.indexCount, band)) {
                SDL_RenderGeometry(renderer, tex, reinterpret_cast<const SDL_Vertex*>(batchVerts),
                                   batchVertexCount, first, static_cast<int>(b.indexCount));
                continue;
            }
            // Geometry far outside the frame (a huge sprite, a far-off object) is cut to a band
            // around it first: SDL's rasterizers are not made for such coordinates. The part
            // inside looks the same, as colours and texture coordinates are linear on screen.
            ClipBatch(*source, first, b.indexCount, band);
            if (!clippedIndices.empty())
                SDL_RenderGeometry(renderer, tex,
                                   reinterpret_cast<const SDL_Vertex*>(clipped.data()),
                                   static_cast<int>(clipped.size()), clippedIndices.data(),
                                   static_cast<int>(clippedIndices.size()));
        }
        // Runs once in 120 draws, so an SDL texture can outlive its image for a while.
        if (++frames % 120 == 0) Prune();
    }

    std::shared_ptr<TextureData> ReadPixels() override {
        int w = Width(), h = Height();
        auto img = std::make_shared<TextureData>(w, h);
        // RGBA32 names the byte order r, g, b, a on every platform, which is how TextureData
        // stores pixels. The row pitch is w * 4 because its rows have no padding.
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img->Pixels().data(),
                                 w * 4) != 0) {
            Log::Errorf("reading the frame failed: {}", SDL_GetError());
            return nullptr;
        }
        // The frame is opaque even where the renderer left alpha undefined.
        for (size_t i = 3; i < img->Pixels().size(); i += 4) img->Pixels()[i] = 255;
        return img;
    }

    // A headless backend has no window to show, and its result stays in the surface for
    // ReadPixels.
    void Present() override {
        if (windowRenderer) SDL_RenderPresent(renderer);
    }

  private:
    /// The area geometry is kept within: the frame with one frame's margin on every side.
    struct ClipBand {
        float x0, y0, x1, y1;
    };
    // For a 1280 by 720 frame the band runs from -1280 to 2560 across and from -720 to 1440 down.
    // Cuts made at its edges therefore fall well outside the visible part.
    ClipBand Band() const {
        const float w = static_cast<float>(std::max(Width(), 1));
        const float h = static_cast<float>(std::max(Height(), 1));
        return {-w, -h, 2 * w, 2 * h};
    }
    static bool InBand(const DrawVertex& v, const ClipBand& band) {
        return v.position.x >= band.x0 && v.position.x <= band.x1 && v.position.y >= band.y0 &&
               v.position.y <= band.y1;  // false for NaN too
    }
    static bool Inside(const std::vector<DrawVertex>& v, const int* index, uint32_t count,
                       const ClipBand& band) {
        for (uint32_t i = 0; i < count; ++i)
            if (!InBand(v[static_cast<size_t>(index[i])], band)) return false;
        return true;
    }
    // The point at fraction t from a to b, with t between 0 and 1. Channels are mixed as floats
    // and rounded, so 200 to 100 at 0.25 gives 175.
    static DrawVertex Lerp(const DrawVertex& a, const DrawVertex& b, float t) {
        auto mix = [t](uint8_t x, uint8_t y) {
            return static_cast<uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
        };
        DrawVertex o;
        o.position = a.position + (b.position - a.position) * t;
        o.uv = a.uv + (b.uv - a.uv) * t;
        o.r = mix(a.r, b.r);
        o.g = mix(a.g, b.g);
        o.b = mix(a.b, b.b);
        o.a = mix(a.a, b.a);
        return o;
    }
    /// Cuts each triangle of the batch to the band (one edge of the band after the other) and
    /// fans what is left into `clipped` and `clippedIndices`. Triangles with a coordinate that
    /// is not finite are dropped.
    void ClipBatch(const std::vector<DrawVertex>& v, const int* index, uint32_t count,
                   const ClipBand& band) {
        clipped.clear();
        clippedIndices.clear();
        std::vector<DrawVertex> poly, next;
        for (uint32_t i = 0; i + 2 < count; i += 3) {
            poly = {v[static_cast<size_t>(index[i])], v[static_cast<size_t>(index[i + 1])],
                    v[static_cast<size_t>(index[i + 2])]};
            bool finite = true;
            // Infinite or NaN positions would spoil the distances and the division below, so they
            // are caught before any cutting.
            for (const DrawVertex& p : poly)
                finite &= std::isfinite(p.position.x) && std::isfinite(p.position.y);
            if (!finite) continue;
            // Distance inside each edge of the band: x - x0, x1 - x, y - y0, y1 - y.
            for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
                auto inside = [&](const DrawVertex& p) {
                    switch (edge) {
                        case 0:
                            return p.position.x - band.x0;
                        case 1:
                            return band.x1 - p.position.x;
                        case 2:
                            return p.position.y - band.y0;
                        default:
                            return band.y1 - p.position.y;
                    }
                };
                next.clear();
                for (size_t k = 0; k < poly.size(); ++k) {
                    const DrawVertex& a = poly[k];
                    const DrawVertex& b = poly[(k + 1) % poly.size()];
                    const float da = inside(a), db = inside(b);
                    // A corner on or inside the edge is kept, and it is added before the crossing
                    // so that the outline stays in order.
                    if (da >= 0) next.push_back(a);
                    // The side changes sides here, so da and db differ and the division is sound.
                    // With da = -10 and db = 30 the cut lies at t = 0.25.
                    if ((da >= 0) != (db >= 0)) next.push_back(Lerp(a, b, da / (da - db)));
                }
                poly.swap(next);
            }
            if (poly.size() < 3) continue;
            const int base = static_cast<int>(clipped.size());
            clipped.insert(clipped.end(), poly.begin(), poly.end());
            // Fans from the first corner, which covers the polygon exactly because it is convex: 5
            // corners give 3 triangles.
            for (size_t k = 1; k + 1 < poly.size(); ++k) {
                clippedIndices.push_back(base);
                clippedIndices.push_back(base + static_cast<int>(k));
                clippedIndices.push_back(base + static_cast<int>(k) + 1);
            }
        }
    }

    // Working buffers kept as members so that their memory is reused. Their contents last only
    // until the next batch that needs them.
    std::vector<DrawVertex> clipped;
    std::vector<int> clippedIndices;
    std::vector<DrawVertex> padded;
    std::vector<int> paddedIndices;
    std::vector<uint8_t> border;
    bool software = false;

    // version is the image version last uploaded. The weak pointer does not keep the image alive;
    // it only lets Prune see that it is gone. An image not held by a shared_ptr counts as gone, so
    // it is pruned and uploaded again when next drawn.
    struct Entry {
        SDL_Texture* texture;
        uint32_t version;
        std::weak_ptr<const TextureData> source;
    };
    SDL_Renderer* renderer;
    SDL_Surface* surface;
    bool windowRenderer;
    std::unordered_map<uint64_t, Entry> textures;
    uint64_t frames = 0;

    // Returns the cached texture if its version matches, uploads into the same texture if the
    // image changed, and creates one if the id is new. Reusing the texture relies on an image
    // keeping its size for life. A failed creation is not cached, so the next draw tries again.
    SDL_Texture* TextureFor(const TextureData& t) {
        auto it = textures.find(t.Id());
        if (it != textures.end() && it->second.version == t.Version()) return it->second.texture;
        if (it == textures.end()) {
            // This number hides the member buffer of the same name inside this block only; the
            // upload further down uses the buffer.
            const int border = software ? 2 : 0;
            SDL_Texture* tex =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                  t.Width() + border, t.Height() + border);
            if (!tex) {
                Log::Errorf("texture {}x{} could not be made: {}", t.Width(), t.Height(),
                            SDL_GetError());
                return nullptr;
            }
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
            // The 0 is a placeholder: a new entry falls through to the upload below, which sets
            // the real version.
            it = textures.emplace(t.Id(), Entry{tex, 0, t.weak_from_this()}).first;
        }
        if (software) {
            Bordered(t);
            SDL_UpdateTexture(it->second.texture, nullptr, border.data(), (t.Width() + 2) * 4);
        } else {
            SDL_UpdateTexture(it->second.texture, nullptr, t.Pixels().data(), t.Width() * 4);
        }
        it->second.version = t.Version();
        return it->second.texture;
    }

    /// SDL's software rasterizer can sample one texel outside a texture at the edges of a
    /// triangle (and reads memory before the image when it does). Its textures get a border of
    /// one texel that repeats the edge, so such a read sees the edge colour.
    void Bordered(const TextureData& t) {
        const int w = t.Width(), h = t.Height(), bw = w + 2;
        border.resize(static_cast<size_t>(bw) * static_cast<size_t>(h + 2) * 4);
        const uint8_t* src = t.Pixels().data();
        // Runs from -1 to h, and the clamp makes the first and last rows repeat. A 2 by 2 image
        // becomes 4 by 4, with each corner of the border taking the nearest corner pixel.
        for (int y = -1; y <= h; ++y) {
            const uint8_t* row = src + static_cast<size_t>(std::clamp(y, 0, h - 1)) * w * 4;
            uint8_t* out = border.data() + static_cast<size_t>(y + 1) * bw * 4;
            std::memcpy(out + 4, row, static_cast<size_t>(w) * 4);
            std::memcpy(out, row, 4);
            std::memcpy(out + static_cast<size_t>(w + 1) * 4, row + static_cast<size_t>(w - 1) * 4,
                        4);
        }
    }
    /// The batch's vertices in order, with texture coordinates into the bordered texture.
    void PadCoordinates(const std::vector<DrawVertex>& v, const int* index, uint32_t count,
                        const TextureData& t) {
        const float w = static_cast<float>(t.Width()), h = static_cast<float>(t.Height());
        // Writes one vertex per index, so a quad's 6 indices give 6 vertices. The list's own
        // vertices stay untouched, as other batches and later draws read them.
        padded.resize(count);
        paddedIndices.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            DrawVertex p = v[static_cast<size_t>(index[i])];
            // Moves the coordinate past the border texel and rescales it to the wider texture. For
            // a width of 2, 0 becomes 1/4 and 1 becomes 3/4, the edges of the real image.
            p.uv.x = (1 + p.uv.x * w) / (w + 2);
            p.uv.y = (1 + p.uv.y * h) / (h + 2);
            padded[i] = p;
            paddedIndices[i] = static_cast<int>(i);
        }
    }

    /// Frees the SDL textures of images that no longer exist.
    void Prune() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                SDL_DestroyTexture(it->second.texture);
                // erase returns the next entry, so the loop steps forward only when nothing was
                // removed.
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }
};

}  // namespace

// Draws into memory of at least 1 by 1 pixel and needs no window. Returns null on failure.
std::unique_ptr<RenderBackend> CreateHeadlessBackend(int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                    SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::Errorf("headless frame {}x{} could not be made: {}", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        Log::Errorf("software renderer could not be made: {}", SDL_GetError());
        // No backend owns the surface yet, so it has to be freed here.
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::make_unique<SdlBackend>(r, s, false);
}

// Tries an accelerated renderer first, then a software one, which is asked for without vsync. The
// window stays the caller's; the backend destroys only the renderer. Returns null when both
// attempts fail.
std::unique_ptr<RenderBackend> CreateWindowBackend(SDL_Window* window, bool vsync) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags);
    if (!r) {
        Log::Warningf("accelerated renderer unavailable ({}); using the software renderer",
                      SDL_GetError());
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) {
        Log::Errorf("no renderer for the window: {}", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlBackend>(r, nullptr, true);
}

// Writes four channels per pixel with tightly packed rows, and reports failure through the log and
// the return value.
bool SavePng(const TextureData& image, const std::string& path) {
    if (!stbi_write_png(path.c_str(), image.Width(), image.Height(), 4, image.Pixels().data(),
                        image.Width() * 4)) {
        Log::Errorf("screenshot '{}' could not be written", path);
        return false;
    }
    return true;
}

}  // namespace engine::render
