// The renderer system, the draw list, the screen state and the renderer components.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/render/registry.h"
#include "engine/render/render.h"

namespace engine::render {

// ---- screen ------------------------------------------------------------------------------

namespace {
// Size in pixels that the camera maths and the draw list work with. These defaults hold until
// SetSize is called, which SyncScreen does with the size the backend reports.
int gScreenWidth = 1280, gScreenHeight = 720;
float gDpiScale = 1;
}  // namespace

namespace Screen {
int Width() {
    return gScreenWidth;
}
int Height() {
    return gScreenHeight;
}
// The cast comes before the division, so 1280 by 720 gives about 1.78 and not the integer 1.
float Aspect() {
    return gScreenHeight > 0 ? static_cast<float>(gScreenWidth) / gScreenHeight : 1.0f;
}
float DpiScale() {
    return gDpiScale;
}
// A size of zero, such as a minimised window may report, becomes 1, because ScreenToWorld divides
// by the height.
void SetSize(int width, int height) {
    gScreenWidth = std::max(1, width);
    gScreenHeight = std::max(1, height);
}
// Zero, negative and NaN scales fail the comparison and fall back to 1.
void SetDpiScale(float scale) {
    gDpiScale = scale > 0 ? scale : 1;
}
}  // namespace Screen

// ---- texture data ------------------------------------------------------------------------

namespace {
// Ids count up and are not handed out again, so a backend can key its texture cache on them even
// after an image dies and its address is reused. The atomic lets images be made on several threads
// without sharing an id.
std::atomic<uint64_t> gNextTextureId{1};
}

// The pixel buffer is sized from the clamped members, not from the arguments, so width and height
// must stay declared before pixels in the class. A request for 0 by 0 gives one transparent pixel
// of 4 bytes.
TextureData::TextureData(int w, int h)
    : width(std::max(1, w)),
      height(std::max(1, h)),
      pixels(static_cast<size_t>(width) * height * 4, 0),
      id(gNextTextureId++) {}

// Runs the deferred painter once. It is moved out and cleared before the call, so a painter that
// reads this image through PixelAt does not start itself again. The painter must be set, as
// PixelAt checks first.
void TextureData::Paint() const {
    auto p = std::move(painter);
    painter = nullptr;
    p(pixels);
}

// Coordinates outside the image give clear and do not trigger the painter. Inside it, a pending
// painter has to run before the bytes are read, or the pixel would still be blank.
Color TextureData::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::Clear();
    if (painter) Paint();
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Clamps before converting, as a float outside the byte range has no defined conversion. Adding
// 0.5 rounds to nearest: 0.5 becomes 128, and 1.0 becomes 255.5, which is cut to 255.
void ToBytes(Color c, uint8_t out[4]) {
    auto b = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    out[0] = b(c.r);
    out[1] = b(c.g);
    out[2] = b(c.b);
    out[3] = b(c.a);
}

float Material::GetFloat(const std::string& property) const {
    auto it = floats.find(property);
    return it == floats.end() ? 0.0f : it->second;
}

// ---- draw list ---------------------------------------------------------------------------

namespace {
/// One 64-bit key that orders by layer (8 bits), sorting order (24 bits, clamped) and the
/// low 32 bits of the creation rank.
uint64_t MakeKey(uint32_t layer, int order, uint64_t rank) {
    // Shifts the signed order into 0 to 16777215 so that negative orders compare below positive
    // ones as unsigned bits: -1 becomes 8388607 and 0 becomes 8388608. Without the clamp a large
    // order would spill into the layer bits.
    int64_t o = std::clamp<int64_t>(order, -(1 << 23), (1 << 23) - 1) + (1 << 23);
    return (static_cast<uint64_t>(std::min<uint32_t>(layer, 255)) << 56) |
           (static_cast<uint64_t>(o) << 32) | (rank & 0xffffffffu);
}
}  // namespace

void DrawList::Clear() {
    vertices.clear();
    indices.clear();
    sorted.clear();
    commands.clear();
    batches.clear();
    retained.clear();
    isSorted = false;
}

// Appends the corners and one command; nothing is ordered until Sort. Corners and uv must run
// around the outline in the same order, since the quad is split along the line from corner 0 to
// corner 2.
void DrawList::AddQuad(const Vec2 corners[4], const Vec2 uv[4], Color color,
                       const TextureData* texture, uint32_t layer, int sortingOrder,
                       uint64_t rank) {
    isSorted = false;
    uint8_t c[4];
    ToBytes(color, c);
    int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 4; ++i) vertices.push_back({corners[i], c[0], c[1], c[2], c[3], uv[i]});
    uint32_t first = static_cast<uint32_t>(indices.size());
    // The software rasterizer copies two triangles that make an upright rectangle as a plain
    // (unturned) image into that rectangle, so a picture turned by a quarter would come out
    // squashed. Such a quad is drawn as four triangles around its centre instead.
    const Vec2 side = corners[1] - corners[0];
    // True when the edge from corner 0 to corner 1 is vertical to within one part in a thousand. A
    // half turn leaves that edge level and takes the usual two triangles, and an untextured quad
    // has no picture to squash.
    const bool quarterTurned =
        texture && std::fabs(side.x) <= 1e-3f * std::fabs(side.y) && side.y != 0.0f;
    if (quarterTurned) {
        // The centre is the midpoint of a diagonal for both position and uv, so the picture maps
        // as it would with two triangles. It becomes the fifth vertex, index 4 in the fan.
        Vec2 mid = (corners[0] + corners[2]) * 0.5f;
        Vec2 midUv = (uv[0] + uv[2]) * 0.5f;
        vertices.push_back({mid, c[0], c[1], c[2], c[3], midUv});
        const int fan[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
        for (int q : fan) indices.push_back(base + q);
        commands.push_back({MakeKey(layer, sortingOrder, rank), rank, texture, first, 12});
        return;
    }
    const int quad[6] = {0, 1, 2, 0, 2, 3};
    for (int q : quad) indices.push_back(base + q);
    commands.push_back({MakeKey(layer, sortingOrder, rank), rank, texture, first, 6});
}

void DrawList::AddTriangles(const DrawVertex* verts, size_t vertexCount, const int* idx,
                            size_t indexCount, const TextureData* texture, uint32_t layer,
                            int sortingOrder, uint64_t rank) {
    isSorted = false;
    // Callers number their vertices from 0; adding base moves those indices to where the copies
    // land in the shared vertex array.
    int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), verts, verts + vertexCount);
    uint32_t first = static_cast<uint32_t>(indices.size());
    uint32_t count = 0;
    // Written as i + 2 < indexCount so that counts of 0 or 1 do not wrap below zero. Leftover
    // indices are ignored: 7 indices give two triangles.
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        // Triangles that name a vertex outside the given ones are dropped whole.
        if (idx[i] < 0 || idx[i + 1] < 0 || idx[i + 2] < 0 ||
            static_cast<size_t>(idx[i]) >= vertexCount ||
            static_cast<size_t>(idx[i + 1]) >= vertexCount ||
            static_cast<size_t>(idx[i + 2]) >= vertexCount)
            continue;
        for (int k = 0; k < 3; ++k) indices.push_back(base + idx[i + k]);
        count += 3;
    }
    // When no triangle survives, no command is added; the copied vertices stay in the list but
    // nothing refers to them.
    if (count > 0)
        commands.push_back({MakeKey(layer, sortingOrder, rank), rank, texture, first, count});
}

// Orders the commands by key, copies their indices into that order and joins neighbours into
// batches. A repeated call does nothing until an Add or Clear resets isSorted.
void DrawList::Sort() {
    if (isSorted) return;
    isSorted = true;
    order.resize(commands.size());
    for (size_t i = 0; i < commands.size(); ++i)
        order[i] = {commands[i].key, static_cast<uint32_t>(i)};
    // Keys are unique per renderer; the index keeps equal keys (one renderer's parts) in order.
    std::sort(order.begin(), order.end());
    sorted.clear();
    sorted.reserve(indices.size());
    batches.clear();
    sortedCommands.clear();
    sortedCommands.reserve(commands.size());
    for (const auto& [key, i] : order) {
        const DrawCommand& c = commands[i];
        uint32_t at = static_cast<uint32_t>(sorted.size());
        sorted.insert(sorted.end(), indices.begin() + c.firstIndex,
                      indices.begin() + c.firstIndex + c.indexCount);
        // Joins only neighbours in draw order, because merging further apart would change what
        // covers what: textures A, A, B, A give three batches. The joined indices are contiguous,
        // so lengthening the last batch is enough.
        if (!batches.empty() && batches.back().texture == c.texture)
            batches.back().indexCount += c.indexCount;
        else
            batches.push_back({c.texture, at, c.indexCount});
        sortedCommands.push_back(c);
        // The command must follow its indices to their new place, since indices is replaced by the
        // sorted copy below.
        sortedCommands.back().firstIndex = at;
    }
    commands.swap(sortedCommands);
    indices = sorted;  // commands now point into the sorted order; a later Sort stays right
}

// ---- registry ----------------------------------------------------------------------------

RenderRegistry& RenderRegistry::Get() {
    return Engine::Current().Context<RenderRegistry>();
}

uint64_t SpriteRenderer::NextRank() {
    return RenderRegistry::Get().nextRank++;
}

// An empty name removes the sprite without asking the library. Otherwise folder and name are
// joined as they stand, with no separator added.
void SpriteRenderer::SetSprite(const std::string& spriteName) {
    sprite = spriteName.empty() ? nullptr : SpriteLibrary::Get().Load(spriteFolder + spriteName);
}

void SpriteRenderer::OnEnable() {
    RenderRegistry::Get().sprites.Add(this);
}
void SpriteRenderer::OnDisable() {
    RenderRegistry::Get().sprites.Remove(this);
}
void MeshRenderer::OnEnable() {
    RenderRegistry::Get().meshes.Add(this);
}
void MeshRenderer::OnDisable() {
    RenderRegistry::Get().meshes.Remove(this);
}

// Gives this renderer its own material on first use, copied from the shared one or default when
// there is none. Changes through the returned reference therefore do not reach other renderers
// that hold the original.
Material& MeshRenderer::GetMaterial() {
    if (!ownsMaterial || !sharedMaterial) {
        sharedMaterial = std::make_shared<Material>(sharedMaterial ? *sharedMaterial : Material{});
        ownsMaterial = true;
    }
    return *sharedMaterial;
}

// ---- camera ------------------------------------------------------------------------------

void Camera::OnEnable() {
    RenderRegistry::Get().cameras.Add(this);
}
void Camera::OnDisable() {
    RenderRegistry::Get().cameras.Remove(this);
}

// Picks the camera tagged MainCamera with the lowest rank, or else the lowest rank of all, so the
// result does not depend on the order of the registry's list. Returns null when no camera is live,
// which callers must handle.
Camera* Camera::Main() {
    Camera* first = nullptr;
    uint64_t firstRank = UINT64_MAX, taggedRank = UINT64_MAX;
    Camera* tagged = nullptr;
    for (Camera* c : RenderRegistry::Get().cameras.Live()) {
        if (c->Object().CompareTag("MainCamera") && c->rank < taggedRank)
            tagged = c, taggedRank = c->rank;
        if (c->rank < firstRank) first = c, firstRank = c->rank;
    }
    return tagged ? tagged : first;
}

float Camera::Aspect() const {
    return Screen::Aspect();
}

Vec2 Camera::Center() const {
    return Object().Position().XY();
}

float Camera::Turn() const {
    return Object().Rotation();
}

float Camera::UprightRotation() {
    const Camera* cam = Main();
    return cam ? cam->Turn() : 0.0f;
}

namespace {
/// A vector turned by the angle (degrees, anticlockwise).
Vec2 Turned(Vec2 v, float degrees) {
    if (degrees == 0.0f) return v;
    const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}
}  // namespace

// orthographicSize is half the height of the view in world units. With size 5 on a 1280 by 720
// screen a pixel is 10/720 units, so an unturned camera maps (640, 360) to its centre and (640,
// 720) to 5 units above it. Screen y grows upwards here, unlike in the backend's pixels.
Vec2 Camera::ScreenToWorld(Vec2 screen) const {
    float h = static_cast<float>(Screen::Height()), w = static_cast<float>(Screen::Width());
    float unitsPerPixel = 2.0f * orthographicSize / h;
    return Center() +
           Turned({(screen.x - w * 0.5f) * unitsPerPixel, (screen.y - h * 0.5f) * unitsPerPixel},
                  Turn());
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    Vec2 p = ScreenToWorld(screen.XY());
    return {p.x, p.y, Object().Position().z + screen.z};
}

// The inverse of ScreenToWorld: it subtracts the centre, undoes the camera's turn, and then scales
// and shifts to the middle of the screen.
Vec2 Camera::WorldToScreen(Vec2 world) const {
    float h = static_cast<float>(Screen::Height()), w = static_cast<float>(Screen::Width());
    float pixelsPerUnit = h / (2.0f * orthographicSize);
    Vec2 d = Turned(world - Center(), -Turn());
    return {w * 0.5f + d.x * pixelsPerUnit, h * 0.5f + d.y * pixelsPerUnit};
}

// ---- renderer ----------------------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<RenderBackend> b) {
    SetBackend(std::move(b));
}

Renderer::~Renderer() = default;

void Renderer::SetBackend(std::unique_ptr<RenderBackend> b) {
    backend = std::move(b);
    SyncScreen();
}

// Without a backend the last size is kept. BuildDrawList calls this first, so a resized window is
// projected with its new size.
void Renderer::SyncScreen() {
    if (backend) Screen::SetSize(backend->Width(), backend->Height());
}

// The pointers are not owned, so a source has to be removed before it is destroyed. Adding one
// twice has no effect; otherwise it would emit its draws twice.
void Renderer::AddDrawSource(DrawSource* s) {
    if (std::find(sources.begin(), sources.end(), s) == sources.end()) sources.push_back(s);
}
void Renderer::RemoveDrawSource(DrawSource* s) {
    sources.erase(std::remove(sources.begin(), sources.end(), s), sources.end());
}

namespace {
/// A world transform reduced to what 2D drawing needs.
struct Frame2D {
    Vec2 origin, xAxis, yAxis;
    Vec2 Apply(Vec2 p) const { return origin + xAxis * p.x + yAxis * p.y; }
};

// Scales, then turns, then moves by the parent's frame. A turn of 90 degrees with scale (2, 1)
// gives the local axes (0, 2) and (-1, 0). Keeping two full axes preserves the skew that an
// unevenly scaled parent causes.
Frame2D Compose(const Frame2D& parent, const GameObject& o) {
    float r = o.LocalRotation() * kDegToRad;
    float c = std::cos(r), sn = std::sin(r);
    Vec3 s = o.LocalScale(), p = o.LocalPosition();
    Vec2 x{c * s.x, sn * s.x}, y{-sn * s.y, c * s.y};
    return {parent.Apply({p.x, p.y}), parent.xAxis * x.x + parent.yAxis * x.y,
            parent.xAxis * y.x + parent.yAxis * y.y};
}

Frame2D WorldFrame(const GameObject& o) {
    static const Frame2D identity{{0, 0}, {1, 0}, {0, 1}};
    return Compose(o.Parent() ? WorldFrame(*o.Parent()) : identity, o);
}

/// The object's world frame, recomputed only when its transform version moved on.
Frame2D CachedFrame(const GameObject& o, detail::FrameCache& c) {
    // The stored frame includes the ancestors' transforms, so the cache relies on the version
    // changing when a parent moves too.
    if (!c.valid || c.version != o.TransformVersion()) {
        Frame2D f = WorldFrame(o);
        c.v[0] = f.origin.x, c.v[1] = f.origin.y, c.v[2] = f.xAxis.x, c.v[3] = f.xAxis.y;
        c.v[4] = f.yAxis.x, c.v[5] = f.yAxis.y;
        c.version = o.TransformVersion();
        c.valid = true;
    }
    return {{c.v[0], c.v[1]}, {c.v[2], c.v[3]}, {c.v[4], c.v[5]}};
}

/// World to backend pixels for one camera and output.
struct View {
    Vec2 center;
    float ppu, halfW, halfH, height;
    // The camera's turn as a rotation of world offsets (cos, sin of minus its angle), with the
    // scale folded in.
    float c = 1, s = 0;
    // Turns the offset from the camera, scales it by ppu and flips y, as backend rows run
    // downwards. With the centre at the origin, ppu 72 and a 1280 by 720 frame, world (1, 1) lands
    // on (712, 288).
    Vec2 ToPixels(Vec2 w) const {
        const float dx = w.x - center.x, dy = w.y - center.y;
        return {halfW + (c * dx - s * dy) * ppu, height - (halfH + (s * dx + c * dy) * ppu)};
    }
};
}  // namespace

// Rebuilds the list from scratch: sprites, meshes, draw sources, then the sort. Without a camera
// the world is left out but draw sources still emit. The returned reference is to the member list,
// which the next call overwrites.
const DrawList& Renderer::BuildDrawList() {
    SyncScreen();
    list.Clear();
    Camera* cam = Camera::Main();
    if (cam) {
        float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
        // The lower bound on orthographicSize keeps the division finite when the size is zero or
        // negative.
        View view{cam->Object().Position().XY(),
                  h / (2.0f * std::max(1e-4f, cam->orthographicSize)), w * 0.5f, h * 0.5f, h};
        if (const float turn = cam->Turn(); turn != 0.0f) {
            view.c = std::cos(-turn * kDegToRad);
            view.s = std::sin(-turn * kDegToRad);
        }
        const float margin = 2;
        // Tests the bounding box of the points, so a shape whose box merely touches the frame is
        // kept and drawn. It reads px[0] first, so n must be at least 1.
        auto offscreen = [&](const Vec2* px, size_t n) {
            float minX = px[0].x, maxX = px[0].x, minY = px[0].y, maxY = px[0].y;
            for (size_t i = 1; i < n; ++i) {
                minX = std::min(minX, px[i].x), maxX = std::max(maxX, px[i].x);
                minY = std::min(minY, px[i].y), maxY = std::max(maxY, px[i].y);
            }
            return maxX < -margin || maxY < -margin || minX > w + margin || minY > h + margin;
        };

        for (SpriteRenderer* sr : RenderRegistry::Get().sprites.Live()) {
            if (!sr->sprite || sr->color.a <= 0) continue;
            const Sprite& sp = *sr->sprite;
            Vec2 size = (sr->drawSize.x > 0 && sr->drawSize.y > 0) ? sr->drawSize : sp.size;
            Frame2D f = CachedFrame(sr->Object(), sr->frameCache);
            // The pivot is a fraction of the size, placed at the object's origin: pivot (0.5, 0.5)
            // with size (2, 1) spans -1 to 1 and -0.5 to 0.5.
            float x0 = -sp.pivot.x * size.x, y0 = -sp.pivot.y * size.y;
            float x1 = x0 + size.x, y1 = y0 + size.y;
            Vec2 px[4] = {view.ToPixels(f.Apply({x0, y0})), view.ToPixels(f.Apply({x1, y0})),
                          view.ToPixels(f.Apply({x1, y1})), view.ToPixels(f.Apply({x0, y1}))};
            if (offscreen(px, 4)) continue;
            float u0 = sr->flipX ? 1.0f : 0.0f, u1 = 1.0f - u0;
            float v0 = sr->flipY ? 0.0f : 1.0f, v1 = 1.0f - v0;  // texture rows run top down
            Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            list.AddQuad(px, uv, sr->color, sp.texture.get(),
                         static_cast<uint32_t>(DrawLayer::World), sr->sortingOrder, sr->rank);
        }

        for (MeshRenderer* mr : RenderRegistry::Get().meshes.Live()) {
            size_t n = mr->vertices.size();
            if (n < 3 || !mr->sharedMaterial) continue;
            const Material& m = *mr->sharedMaterial;
            if (m.color.a <= 0) continue;
            Frame2D f = CachedFrame(mr->Object(), mr->frameCache);
            uint8_t c[4];
            ToBytes(m.color, c);
            // scratch is reused from mesh to mesh, which works because AddTriangles copies the
            // vertices into the list.
            scratch.resize(n);
            for (size_t i = 0; i < n; ++i) {
                Vec2 uv = i < mr->uvs.size() ? mr->uvs[i] : Vec2{0, 0};
                scratch[i] = {view.ToPixels(f.Apply(mr->vertices[i].XY())),
                              c[0],
                              c[1],
                              c[2],
                              c[3],
                              {uv.x, 1.0f - uv.y}};
            }
            corners.resize(n);
            for (size_t i = 0; i < n; ++i) corners[i] = scratch[i].position;
            if (offscreen(corners.data(), n)) continue;
            const TextureData* tex = m.texture ? m.texture->texture.get() : nullptr;
            // A mesh without indices is taken as an outline and fanned from its first vertex: 5
            // vertices give (0,1,2), (0,2,3) and (0,3,4). This fills convex outlines correctly.
            if (mr->triangles.empty()) {
                fan.clear();
                for (size_t i = 1; i + 1 < n; ++i) {
                    fan.push_back(0);
                    fan.push_back(static_cast<int>(i));
                    fan.push_back(static_cast<int>(i + 1));
                }
                list.AddTriangles(scratch.data(), n, fan.data(), fan.size(), tex,
                                  static_cast<uint32_t>(DrawLayer::World), mr->sortingOrder,
                                  mr->rank);
            } else {
                list.AddTriangles(scratch.data(), n, mr->triangles.data(), mr->triangles.size(),
                                  tex, static_cast<uint32_t>(DrawLayer::World), mr->sortingOrder,
                                  mr->rank);
            }
        }
    }
    // Sources must emit before Sort, which builds the batches. Their place on screen comes from
    // the keys they pass, not from running last.
    for (DrawSource* s : sources) s->EmitDraws(list);
    list.Sort();
    return list;
}

// Draws and reads back one frame without presenting it, even when drawEachFrame is off. Returns
// null without a backend or when reading fails.
std::shared_ptr<TextureData> Renderer::CaptureFrame() {
    BuildDrawList();
    if (!backend) return nullptr;
    Camera* cam = Camera::Main();
    backend->Draw(list, cam ? cam->backgroundColor : Color::Black());
    return backend->ReadPixels();
}

void Renderer::Render() {
    if (!backend || !drawEachFrame) return;
    BuildDrawList();
    Camera* cam = Camera::Main();
    backend->Draw(list, cam ? cam->backgroundColor : Color::Black());
    if (!screenshotPath.empty()) {
        // Reads before Present, since SDL does not promise the back buffer's contents afterwards.
        // The path is cleared even on failure, so a request is tried once and not on every frame.
        if (auto img = backend->ReadPixels()) SavePng(*img, screenshotPath);
        screenshotPath.clear();
    }
    backend->Present();
}

// After this Render returns early, as the backend is gone.
void Renderer::Shutdown() {
    sources.clear();
    backend.reset();
}

}  // namespace engine::render
