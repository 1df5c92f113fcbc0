#pragma once
// Rendering: what the game draws and how it reaches a screen or a PNG.
//
//   Screen          size of the output in pixels (the window's drawable, the headless frame)
//   TextureData     an RGBA8 image in memory; backends upload it on first use
//   Sprite          a texture with a size in world units and a pivot; SpriteLibrary loads them
//   SpriteLibrary   sprites defined in data (content/Sprites/*.json), rasterized once at load
//   Material        colour, named float properties and an optional texture
//   SpriteRenderer  draws a sprite at its object's transform (tint, sorting order, flips)
//   MeshRenderer    draws a shape of 3+ vertices in local space with its own material
//   Camera          orthographic camera; screen <-> world conversion
//   DrawList        backend-neutral list of textured triangles, sorted for drawing
//   RenderBackend   draws a sorted DrawList (SDL window renderer, headless software renderer)
//   Renderer        the engine system that builds the draw list each frame and draws it
//   Text            colour markup; lines laid out bidirectionally, shaped run by run with a
//                   fallback chain of fonts from a FontProvider, rasterized to a texture
//
// Conventions: world units, y up; screen positions in pixels with the origin at the bottom
// left and y up (as engine::Input reports the pointer). The draw list itself holds backend
// pixel coordinates (origin top left, y down). Draw order: world sprites and meshes by
// sorting order, ties by creation order; UI above, canvas by canvas.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/anim/targets.h"
#include "engine/core/core.h"

struct SDL_Window;

namespace engine::render {

// ---- screen ------------------------------------------------------------------------------

/// The output's size in pixels. The renderer's backend keeps it current (window resizes);
/// an engine without a renderer keeps the default 1280 x 720 unless told otherwise.
namespace Screen {
int Width();
int Height();
float Aspect();
/// Pixels per window point (2 on a high-density display).
float DpiScale();
void SetSize(int width, int height);
void SetDpiScale(float scale);
}  // namespace Screen

// ---- images and sprites ------------------------------------------------------------------

/// An RGBA8 image in memory (rows top to bottom, straight alpha). Backends upload it on first
/// use and again whenever `Version()` changes.
class TextureData : public std::enable_shared_from_this<TextureData> {
  public:
    TextureData(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }
    std::vector<uint8_t>& Pixels() {
        if (painter) Paint();
        return pixels;
    }
    const std::vector<uint8_t>& Pixels() const {
        if (painter) Paint();
        return pixels;
    }
    /// Defers filling the pixels to their first use (a run that never draws never pays for
    /// rasterizing its art). The painter receives the zeroed pixel buffer.
    void SetPainter(std::function<void(std::vector<uint8_t>&)> p) { painter = std::move(p); }
    /// Unique per image for the life of the process.
    uint64_t Id() const { return id; }
    uint32_t Version() const { return version; }
    /// Call after writing the pixels.
    void MarkChanged() { ++version; }
    /// RGBA of one pixel (x from the left, y from the top).
    Color PixelAt(int x, int y) const;

  private:
    void Paint() const;
    int width, height;
    mutable std::vector<uint8_t> pixels;
    mutable std::function<void(std::vector<uint8_t>&)> painter;
    uint64_t id;
    uint32_t version = 1;
};

/// An image with a size in world units and a pivot (0..1 from the bottom left).
struct Sprite {
    std::string name;
    std::shared_ptr<TextureData> texture;
    Vec2 size{1, 1};
    Vec2 pivot{0.5f, 0.5f};
    /// True for the magenta stand-in given for a sprite that could not be loaded.
    bool placeholder = false;
};
using SpritePtr = std::shared_ptr<const Sprite>;

/// Sprites by resource path ("Sprites/car_red" -> content/Sprites/car_red.json). A definition
/// is a list of vector shapes rasterized once, anti-aliased, at the raster scale in force when
/// it is first asked for. An unknown or broken sprite logs one line and yields a magenta
/// placeholder (once per name; later requests get the same placeholder silently).
class SpriteLibrary {
  public:
    /// The current engine's library (engine::Engine::Context): a new engine loads afresh.
    static SpriteLibrary& Get();
    SpriteLibrary();
    /// Folder that resource paths are relative to: the content root
    /// (engine::platform::Resources::ContentRoot()). When it changes, the sprites loaded so far are
    /// forgotten.
    const std::string& ContentRoot() const;
    /// Pixels per world unit multiplier for rasterizing (display density); clears the cache.
    void SetRasterScale(float scale);
    float RasterScale() const { return rasterScale; }
    /// The sprite at a resource path, loading it on first use.
    SpritePtr Load(const std::string& path);
    /// Builds a sprite from a JSON definition text (the same format as the files).
    SpritePtr FromJson(const std::string& name, std::string_view json);
    /// What was wrong with the sprite loaded as `path` ("" when it loaded as written): the
    /// reason it is a placeholder, or a value that was replaced by a safe one.
    std::string Problem(const std::string& path) const;
    /// Largest width or height of a sprite, in world units, and the pixels per world unit
    /// allowed in its definition.
    static constexpr float MaxSize = 1000;
    static constexpr float MaxPixelsPerUnit = 1024;
    /// A plain white square of 1 x 1 world units.
    SpritePtr WhiteSquare();
    /// The magenta placeholder.
    SpritePtr Placeholder();

  private:
    std::string cachedRoot;  // the content root the cached sprites were loaded from
    float rasterScale = 1;
    std::unordered_map<std::string, SpritePtr> cache;
    std::unordered_map<std::string, std::string> problems;
    SpritePtr white, placeholder;
};

// ---- materials ---------------------------------------------------------------------------

/// Colour, named float properties and an optional texture. Copies are independent.
struct Material {
    std::string name;
    Color color = Color::White();
    SpritePtr texture;
    std::unordered_map<std::string, float> floats;

    bool HasFloat(const std::string& property) const { return floats.count(property) != 0; }
    /// The property's value, 0 when it was never set.
    float GetFloat(const std::string& property) const;
    void SetFloat(const std::string& property, float value) { floats[property] = value; }
};

// ---- components --------------------------------------------------------------------------

namespace detail {
/// A renderer's world transform as last computed, with the transform version it is for.
struct FrameCache {
    float v[6] = {};
    uint32_t version = 0;
    bool valid = false;
};
}  // namespace detail

/// Draws a sprite centred on its pivot at the object's world position, rotation and scale.
/// Animation colour and alpha tracks write its colour; sprite tracks load the named sprite,
/// looked up under `spriteFolder`.
class SpriteRenderer : public Component, public anim::ColorTarget, public anim::SpriteTarget {
  public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(SpritePtr s, int order = 0)
        : sprite(std::move(s)), sortingOrder(order) {}

    SpritePtr sprite;
    Color color = Color::White();
    int sortingOrder = 0;
    bool flipX = false, flipY = false;
    /// Drawn size in world units; zero means the sprite's own size.
    Vec2 drawSize{0, 0};
    /// Put in front of the names sprite tracks give ("Sprites/Cars/"); empty: the names are
    /// whole resource paths.
    std::string spriteFolder;

    Color GetColor() const override { return color; }
    void SetColor(Color c) override { color = c; }
    /// Loads `spriteFolder` + `spriteName`; an empty name clears the sprite.
    void SetSprite(const std::string& spriteName) override;

    /// Creation rank used to order renderers of equal sorting order.
    uint64_t CreationRank() const { return rank; }
    void OnEnable() override;
    void OnDisable() override;

  private:
    uint64_t rank = NextRank();
    detail::FrameCache frameCache;
    static uint64_t NextRank();
    friend class Renderer;
    friend class MeshRenderer;
    friend class Camera;
};

/// Draws a shape given by its vertices in the object's local space, with its own material.
/// Triangles index the vertices; without triangles the vertices are drawn as a fan (a convex
/// outline in order). Texture coordinates default to (0, 0) for every vertex.
class MeshRenderer : public Component {
  public:
    std::vector<Vec3> vertices;
    std::vector<Vec2> uvs;
    std::vector<int> triangles;
    int sortingOrder = 0;

    /// The material as authored (possibly shared with other renderers).
    std::shared_ptr<Material> sharedMaterial = std::make_shared<Material>();
    /// This renderer's own material: copied from the shared one on first call.
    Material& GetMaterial();

    uint64_t CreationRank() const { return rank; }
    void OnEnable() override;
    void OnDisable() override;

  private:
    uint64_t rank = SpriteRenderer::NextRank();
    bool ownsMaterial = false;
    detail::FrameCache frameCache;
    friend class Renderer;
};

/// Orthographic camera at its object's position and turn. `orthographicSize` is half the
/// visible height in world units; the visible width follows the screen's aspect. A camera
/// turned by an angle shows the world turned the other way: with a quarter turn, the screen's
/// height runs along the world's x axis.
class Camera : public Component {
  public:
    float orthographicSize = 5;
    Color backgroundColor{0.12f, 0.13f, 0.15f, 1};

    /// Screen pixels (bottom-left origin, y up) to a world point (z of the camera plane: 0).
    Vec2 ScreenToWorld(Vec2 screen) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    /// World point to screen pixels (bottom-left origin, y up).
    Vec2 WorldToScreen(Vec2 world) const;
    /// Width divided by height of the output.
    float Aspect() const;
    /// The camera's turn in degrees (its object's rotation).
    float Turn() const;
    /// The world rotation that reads upright on screen: the main camera's turn (0 without one).
    static float UprightRotation();
    /// The camera drawn with: the first active camera tagged "MainCamera", else the first one.
    static Camera* Main();

    void OnEnable() override;
    void OnDisable() override;

  private:
    Vec2 Center() const;
    uint64_t rank = SpriteRenderer::NextRank();
};

// ---- draw list ---------------------------------------------------------------------------

struct DrawVertex {
    Vec2 position;  // backend pixels, origin top left, y down
    uint8_t r, g, b, a;
    Vec2 uv;
};

/// Layers of the draw order: the world first, then each canvas in turn.
enum class DrawLayer : uint32_t { World = 0, UiBase = 1 };

/// One shape of the list: a range of indices drawn with one texture (null: untextured).
struct DrawCommand {
    uint64_t key;   // layer, sorting order, creation rank
    uint64_t rank;  // creation rank (ties of sorting order)
    const TextureData* texture;
    uint32_t firstIndex, indexCount;
};

/// A run of the sorted list that shares one texture.
struct DrawBatch {
    const TextureData* texture;
    uint32_t firstIndex, indexCount;
};

/// Textured triangles in backend pixels. Add shapes in any order, then Sort; backends draw
/// the batches in order.
class DrawList {
  public:
    void Clear();
    /// A quad with corners in order bottom-left, bottom-right, top-right, top-left (pixels) and
    /// the matching texture coordinates.
    void AddQuad(const Vec2 corners[4], const Vec2 uv[4], Color color, const TextureData* texture,
                 uint32_t layer, int sortingOrder, uint64_t rank);
    /// Triangles over the given vertices.
    void AddTriangles(const DrawVertex* verts, size_t vertexCount, const int* indices,
                      size_t indexCount, const TextureData* texture, uint32_t layer,
                      int sortingOrder, uint64_t rank);
    /// Stable order by layer, sorting order and rank; builds the batches.
    void Sort();

    const std::vector<DrawVertex>& Vertices() const { return vertices; }
    const std::vector<int>& SortedIndices() const { return sorted; }
    const std::vector<DrawBatch>& Batches() const { return batches; }
    /// After Sort: in draw order, their index ranges pointing into SortedIndices().
    const std::vector<DrawCommand>& Commands() const { return commands; }
    /// Keeps a texture alive until the next Clear (text made during the build).
    void Retain(std::shared_ptr<const TextureData> t) { retained.push_back(std::move(t)); }

  private:
    std::vector<DrawVertex> vertices;
    std::vector<int> indices, sorted;
    std::vector<DrawCommand> commands, sortedCommands;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    std::vector<DrawBatch> batches;
    std::vector<std::shared_ptr<const TextureData>> retained;
    bool isSorted = false;
};

/// Converts a colour to 8-bit channels (clamped).
void ToBytes(Color c, uint8_t out[4]);

/// Adds shapes to the draw list after the world (the UI registers one).
class DrawSource {
  public:
    virtual ~DrawSource() = default;
    virtual void EmitDraws(DrawList& list) = 0;
};

// ---- backends ----------------------------------------------------------------------------

/// Draws sorted draw lists to some output.
class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    /// Output size in pixels (updated on resize).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// Clears to the colour and draws the list's batches.
    virtual void Draw(const DrawList& list, Color clear) = 0;
    /// Reads the frame drawn last (before presenting it) as RGBA8.
    virtual std::shared_ptr<TextureData> ReadPixels() = 0;
    /// Shows the frame (windows); nothing for headless output.
    virtual void Present() {}
};

/// A software renderer into an RGBA32 surface: no window, no display needed.
std::unique_ptr<RenderBackend> CreateHeadlessBackend(int width, int height);
/// The SDL renderer of a window (accelerated when available, else software).
std::unique_ptr<RenderBackend> CreateWindowBackend(SDL_Window* window, bool vsync);

/// Writes an image as PNG; logs and answers false when the file cannot be written.
bool SavePng(const TextureData& image, const std::string& path);

// ---- the renderer system -----------------------------------------------------------------

/// Builds the draw list from every enabled SpriteRenderer and MeshRenderer seen by the main
/// camera, plus the registered draw sources (UI), and draws it with its backend. Without a
/// backend it still builds the list (tests, benchmarks); an engine without a Renderer simply
/// draws nothing.
class Renderer : public EngineSystem {
  public:
    explicit Renderer(std::unique_ptr<RenderBackend> backend = nullptr);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend* Backend() const { return backend.get(); }

    /// Builds and sorts the draw list for the current state (no drawing).
    const DrawList& BuildDrawList();
    const DrawList& LastDrawList() const { return list; }
    /// Builds, draws and returns the frame as RGBA8 (null without a backend).
    std::shared_ptr<TextureData> CaptureFrame();
    /// Saves the next drawn frame as PNG.
    void RequestScreenshot(std::string path) { screenshotPath = std::move(path); }
    /// Off: the frame hook draws nothing and frames are drawn only when captured (a headless
    /// run that shoots a few frames of many). On by default.
    void SetDrawEachFrame(bool on) { drawEachFrame = on; }
    bool DrawEachFrame() const { return drawEachFrame; }

    void AddDrawSource(DrawSource* source);
    void RemoveDrawSource(DrawSource* source);

    void Render() override;
    void Shutdown() override;

  private:
    std::unique_ptr<RenderBackend> backend;
    DrawList list;
    std::vector<DrawSource*> sources;
    std::vector<DrawVertex> scratch;
    std::vector<Vec2> corners;
    std::vector<int> fan;
    std::string screenshotPath;
    bool drawEachFrame = true;
    void SyncScreen();
};

// ---- text --------------------------------------------------------------------------------

/// Where a text block sits in its rectangle.
enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// One stretch of text with one colour.
struct TextRun {
    std::string text;
    Color color;
};

/// Splits `<color=#rrggbb>...</color>` markup (also #rgb, #rrggbbaa and a few colour names;
/// nesting allowed) into runs. Malformed markup (unknown tag, bad colour, unbalanced tags)
/// gives the whole text as one plain run and sets `error`.
struct MarkupResult {
    std::vector<TextRun> runs;
    std::string error;  // empty when the markup was well formed
};
MarkupResult ParseMarkup(std::string_view text, Color baseColor);

/// Parses "#rgb", "#rrggbb", "#rrggbbaa" or a colour name; false when it is none of these.
bool ParseColor(std::string_view text, Color& out);

struct TextStyle {
    /// Resource path ("Fonts/Title.ttf"), file path, or family name ("Noto Sans"; a trailing
    /// "Bold" asks for the bold weight: "Noto Sans Bold").
    std::string font = "Noto Sans";
    float sizePixels = 32;
    Color color = Color::White();
    /// Start-aligned text (the left column) of a right-to-left line or language sits on the
    /// right instead.
    TextAlign align = TextAlign::UpperLeft;
    /// Wraps lines at spaces (and between Chinese or Japanese characters) to this width
    /// (pixels); 0 = no wrapping.
    float wrapWidth = 0;
    /// Interpret colour markup.
    bool markup = true;
    float lineSpacing = 1;
};

/// A laid-out text block. The image holds the lines' box (advance widths by the line height)
/// and any ink that reaches past it, so nothing drawn is cut off; its pixels are painted on
/// first use, so measuring a layout costs only the shaping.
struct TextLayout {
    std::shared_ptr<TextureData> image;  // null for empty text or when no font is usable
    /// The drawn pixels' bounds inside the image (right and bottom exclusive); empty (all 0)
    /// when the text draws nothing (only spaces).
    int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
    /// The first line's direction: right to left when it starts with a right-to-left letter,
    /// or holds no letter at all in a right-to-left language.
    bool rightToLeft = false;
    /// The alignment the block was laid out with (start alignment mirrored for right to left).
    TextAlign align = TextAlign::UpperLeft;
    int lines = 0;
    /// The characters as shown, left to right, one line after another ("\n" between them);
    /// a ligature shows as its first character.
    std::string visualText;
    /// Characters that no font of the chain has (the shaper gave them the missing-glyph box).
    std::vector<std::string> missing;
};

/// Lays out text: colour markup, lines split into directional runs by the Unicode
/// bidirectional algorithm (numbers and Latin read left to right inside right-to-left lines),
/// each run shaped in its own direction with the first font of the chain that has its glyphs
/// (the requested font, then the fallbacks of the font provider), wrapped and aligned. A
/// missing font logs one line and the fallbacks are used. Layouts are cached by text and
/// style, so asking again for an unchanged label does not shape it again.
TextLayout LayoutText(std::string_view text, const TextStyle& style);

/// The image of LayoutText.
std::shared_ptr<TextureData> RasterizeText(std::string_view text, const TextStyle& style);

/// The file of the installed face of a family, or of a font file or resource path; empty
/// when there is none (for tools and tests).
std::string FindFontFile(const std::string& nameOrPath);

// ---- fonts -------------------------------------------------------------------------------

/// A face of a font file (collections such as the CJK fonts hold several, by index).
struct FontFace {
    std::string file;
    int index = 0;
    bool operator==(const FontFace&) const = default;
};

/// What text asks fonts for: a family, the weight, and the language of the shown texts (it
/// chooses the regional forms of Han characters: Japanese, Korean or Chinese).
struct FontRequest {
    std::string family = "Noto Sans";
    bool bold = false;
    std::string language;
};

/// Where text finds its fonts. `Find` answers the face of the requested family itself (none
/// when it is not available); `Fallbacks` the faces to try after it, in order. Text is
/// shaped run by run with the first face of [found face, fallbacks...] that has the run's
/// glyphs. The desktop's provider asks the system font configuration; a build without one
/// (the browser) hands over a packaged list of font files instead.
class FontProvider {
  public:
    virtual ~FontProvider() = default;
    virtual std::optional<FontFace> Find(const FontRequest& request) = 0;
    virtual std::vector<FontFace> Fallbacks(const FontRequest& request) = 0;
};

/// The installed fonts through the system's font configuration (the default provider): Noto
/// Sans, Noto Sans Arabic and Noto Sans CJK (regional forms by language) first, then the
/// system's own fallback order.
std::unique_ptr<FontProvider> CreateSystemFontProvider();

/// A packaged font file, its family, weight and the languages it is meant for (empty: any).
struct PackagedFont {
    std::string file;
    std::string family;
    bool bold = false;
    std::vector<std::string> languages;
    int index = 0;
};
/// Fonts from a list: `Find` matches the family (the requested weight when there is one);
/// the fallbacks are the whole list, same weight first, fonts for the language before the
/// rest, otherwise in the list's order.
std::unique_ptr<FontProvider> CreatePackagedFontProvider(std::vector<PackagedFont> fonts);

/// Replaces the font provider (null: the system's again); forgets loaded fonts and layouts.
void SetFontProvider(std::unique_ptr<FontProvider> provider);

/// The language of the shown texts ("en", "ar", "ja", "pt_PT", ...): it picks regional glyph
/// forms, the direction of lines without letters, and mirrors start alignment for
/// right-to-left languages. Forgets cached layouts when it changes.
void SetTextLanguage(std::string language);
const std::string& TextLanguage();
/// True for languages written right to left (Arabic, Hebrew, Persian, Urdu).
bool IsRightToLeftLanguage(std::string_view language);

}  // namespace engine::render
