// SDL renderer backends: a window's renderer and a software renderer into a memory surface.
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <cstddef>
#include <unordered_map>

#include "engine/render/render.h"

namespace engine {

// Draw passes the vertex array to SDL by a pointer cast, without converting it. A change to
// DrawVertex that shifts these fields must fail the build here, not garble the picture.
static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DrawVertex, uv) == offsetof(SDL_Vertex, tex_coord));

namespace {

/// Draws with an SDL_Renderer and keeps one SDL texture per image it has seen.
class SdlBackend : public RenderBackend {
  public:
    // Takes ownership of the renderer and of the surface, which is null for a window. The flag
    // controls only whether Present does anything.
    SdlBackend(SDL_Renderer* r, SDL_Surface* surface_, bool ownsWindowRenderer)
        : renderer(r), surface(surface_), windowRenderer(ownsWindowRenderer) {}
    // The order matters: textures belong to the renderer and must go before it, and a software
    // renderer draws into the surface, so the surface goes last.
    ~SdlBackend() override {
        for (auto& [id, e] : textures) SDL_DestroyTexture(e.texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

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

    // Clears the frame, then issues one geometry call per batch in sorted order. The list must
    // already be sorted, and its texture pointers must still be valid.
    void Draw(const DrawList& list, Color clear) override {
        uint8_t c[4];
        ToBytes(clear, c);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        // The clear colour is written opaque, whatever alpha the camera's background has.
        SDL_SetRenderDrawColor(renderer, c[0], c[1], c[2], 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        const auto* verts = reinterpret_cast<const SDL_Vertex*>(list.Vertices().data());
        int vertexCount = static_cast<int>(list.Vertices().size());
        const int* idx = list.SortedIndices().data();
        for (const DrawBatch& b : list.Batches()) {
            // A batch without a texture, or one whose texture could not be made, is drawn with its
            // vertex colours alone.
            SDL_Texture* tex = b.texture ? TextureFor(*b.texture) : nullptr;
            // The whole vertex array goes in with each call, because the indices count from its
            // start and not from the batch's.
            SDL_RenderGeometry(renderer, tex, verts, vertexCount, idx + b.firstIndex,
                               static_cast<int>(b.indexCount));
        }
        // Checking for dead images once every 120 draws keeps the scan cheap; until then an unused
        // SDL texture stays allocated.
        if (++frames % 120 == 0) Prune();
    }

    // Must run after Draw and before Present. RGBA32 means the bytes r, g, b, a in memory on
    // either byte order, which matches TextureData, with w * 4 bytes per row.
    std::shared_ptr<TextureData> ReadPixels() override {
        int w = Width(), h = Height();
        auto img = std::make_shared<TextureData>(w, h);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img->Pixels().data(),
                                 w * 4) != 0) {
            Log::Errorf("reading the frame failed: {}", SDL_GetError());
            return nullptr;
        }
        // The frame is opaque even where the renderer left alpha undefined.
        for (size_t i = 3; i < img->Pixels().size(); i += 4) img->Pixels()[i] = 255;
        return img;
    }

    void Present() override {
        // The headless renderer has no window to show; its frame is already in the surface.
        if (windowRenderer) SDL_RenderPresent(renderer);
    }

  private:
    struct Entry {
        SDL_Texture* texture;
        uint32_t version;
        // Weak, so the cache does not keep an image alive; Prune sees from it that the image is
        // gone.
        std::weak_ptr<const TextureData> source;
    };
    SDL_Renderer* renderer;
    SDL_Surface* surface;
    bool windowRenderer;
    // Keyed by texture id rather than address, since a new image may be placed at the address of a
    // freed one.
    std::unordered_map<uint64_t, Entry> textures;
    uint64_t frames = 0;

    // Returns the SDL copy of an image, creating it on first use and uploading again when the
    // version differs. Returns null if creation fails; nothing is stored then, so the next draw
    // tries again.
    SDL_Texture* TextureFor(const TextureData& t) {
        auto it = textures.find(t.Id());
        if (it != textures.end() && it->second.version == t.Version()) return it->second.texture;
        if (it == textures.end()) {
            SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                                 SDL_TEXTUREACCESS_STATIC, t.Width(), t.Height());
            if (!tex) {
                Log::Errorf("texture {}x{} could not be made: {}", t.Width(), t.Height(),
                            SDL_GetError());
                return nullptr;
            }
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
            // The 0 is only a start value: a new entry goes straight on to the upload below, which
            // records the real version.
            it = textures.emplace(t.Id(), Entry{tex, 0, t.weak_from_this()}).first;
        }
        SDL_UpdateTexture(it->second.texture, nullptr, t.Pixels().data(), t.Width() * 4);
        it->second.version = t.Version();
        return it->second.texture;
    }

    /// Frees the SDL textures of images that no longer exist.
    void Prune() {
        // erase returns the next entry, so the iterator advances only in the other branch.
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                SDL_DestroyTexture(it->second.texture);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }
};

}  // namespace

// Draws into memory, so no window is needed. Sides below 1 are raised to 1. Returns null on
// failure.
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
        // No backend exists yet to own the surface, so it has to be freed here.
        SDL_FreeSurface(s);
        return nullptr;
    }
    return std::make_unique<SdlBackend>(r, s, false);
}

// Tries hardware first and falls back to SDL's software renderer; null means that both failed. The
// window itself stays the caller's.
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

// Rows are written from the top down without padding, four bytes per pixel. Returns false when the
// file cannot be written.
bool SavePng(const TextureData& image, const std::string& path) {
    if (!stbi_write_png(path.c_str(), image.Width(), image.Height(), 4, image.Pixels().data(),
                        image.Width() * 4)) {
        Log::Errorf("screenshot '{}' could not be written", path);
        return false;
    }
    return true;
}

}  // namespace engine
