// Draw order: layer, then sorting order, then creation order; only live renderers are drawn.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "engine/render/render.h"

using namespace engine;
using namespace engine::render;

namespace {

// Sets up one engine with a renderer and a camera on a 400 x 300 screen. The view is 10 units high
// and about 13.3 wide, so sprites at the origin are visible. The screen size is shared static
// state, which is why the destructor puts back 1280 x 720 for the tests that follow.
struct Fixture {
    Engine e;
    Renderer& r = e.AddSystem<Renderer>();
    Fixture() {
        Screen::SetSize(400, 300);
        e.CreateObject("cam")->AddComponent<Camera>()->orthographicSize = 5;
    }
    ~Fixture() { Screen::SetSize(1280, 720); }
    // Sprites made here use the same white square, so neighbours in the draw order can share a
    // batch.
    SpriteRenderer* Sprite(const char* name, int order, Vec2 at = {0, 0}) {
        GameObject* o = e.CreateObject(name);
        o->SetPosition(at);
        return o->AddComponent<SpriteRenderer>(SpriteLibrary::Get().WhiteSquare(), order);
    }
    // Leaves the triangles unset. The sorting test still expects such a mesh to be drawn, so the
    // four corners alone must be enough.
    MeshRenderer* Mesh(const char* name, int order) {
        auto* m = e.CreateObject(name)->AddComponent<MeshRenderer>();
        m->vertices = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        m->sortingOrder = order;
        return m;
    }
};

TEST(DrawList, SortsByOrderThenCreationAcrossSpritesAndMeshes) {
    Fixture f;
    auto* a = f.Sprite("a", 3);
    auto* b = f.Sprite("b", 1);
    auto* m = f.Mesh("m", 3);
    auto* c = f.Sprite("c", 3);
    auto* d = f.Sprite("d", -2);
    // Sorted by order this gives d (-2), b (1), then a, m and c, which tie at 3 and fall back to
    // creation order. The batches are therefore d b a, then m, then c.
    const DrawList& list = f.r.BuildDrawList();
    std::vector<uint64_t> ranks;
    for (const DrawCommand& cmd : list.Commands()) ranks.push_back(cmd.rank);
    std::vector<uint64_t> expected = {d->CreationRank(), b->CreationRank(), a->CreationRank(),
                                      m->CreationRank(), c->CreationRank()};
    EXPECT_EQ(ranks, expected);
    // The mesh breaks the run of white-square quads into separate batches.
    EXPECT_EQ(list.Batches().size(), 3u);
}

TEST(DrawList, SkipsDisabledInactiveDestroyedAndOffscreen) {
    Fixture f;
    auto* shown = f.Sprite("shown", 0);
    f.Sprite("disabled", 0)->SetEnabled(false);
    // Switches off the whole object, where the line above disables only the renderer; either one
    // must keep the sprite out of the list.
    f.Sprite("inactive", 0)->Object().SetActive(false);
    auto* gone = f.Sprite("gone", 0);
    f.e.Destroy(&gone->Object());
    // Half the view is about 6.7 units wide, so x = 100 lies far outside it.
    f.Sprite("far", 0, {100, 0});
    auto* clear = f.Sprite("clear", 0);
    // A fully transparent sprite paints nothing, so it is expected to be left out just like a
    // disabled one.
    clear->color.a = 0;
    const DrawList& list = f.r.BuildDrawList();
    ASSERT_EQ(list.Commands().size(), 1u);
    EXPECT_EQ(list.Commands()[0].rank, shown->CreationRank());
}

TEST(DrawList, MeshTrianglesOutsideTheVerticesAreDropped) {
    Fixture f;
    auto* m = f.Mesh("m", 0);
    // The mesh has vertices 0 to 3. The third triangle uses index 9 and is dropped as a whole,
    // leaving two triangles or 6 indices.
    m->triangles = {0, 2, 1, 2, 3, 1, 0, 1, 9};
    const DrawList& list = f.r.BuildDrawList();
    ASSERT_EQ(list.Commands().size(), 1u);
    EXPECT_EQ(list.Commands()[0].indexCount, 6u);
}

TEST(DrawList, OwnMaterialIsACopy) {
    Fixture f;
    auto shared = std::make_shared<Material>();
    shared->SetFloat("_Size", 2);
    auto* m1 = f.Mesh("m1", 0);
    auto* m2 = f.Mesh("m2", 0);
    // Both meshes start on the same material, so a write through m1 that missed its own copy would
    // show up in shared.
    m1->sharedMaterial = m2->sharedMaterial = shared;
    // The first GetMaterial() call gives m1 its own copy; later calls must return that same copy,
    // or the colour set here and the size set next would end up in different objects.
    m1->GetMaterial().color = {1, 1, 1, 0.3f};
    m1->GetMaterial().SetFloat("_Size", 5);
    EXPECT_FLOAT_EQ(shared->color.a, 1);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Size"), 2);
    EXPECT_FLOAT_EQ(m1->GetMaterial().GetFloat("_Size"), 5);
    // A name that was never set reads as 0 and does not fail.
    EXPECT_FLOAT_EQ(m1->GetMaterial().GetFloat("_Missing"), 0);
    EXPECT_EQ(&m1->GetMaterial(), &m1->GetMaterial());
}

TEST(SpriteLibrary, UnknownAndBrokenSpritesGiveThePlaceholderWithOneLogLine) {
    Engine engine;  // the sprites are kept by the engine
    LogCapture log;
    SpritePtr missing = SpriteLibrary::Get().Load("Sprites/does_not_exist");
    // The second request for the same missing sprite must not log again, hence the count of one
    // error for two loads.
    SpriteLibrary::Get().Load("Sprites/does_not_exist");
    EXPECT_TRUE(missing->placeholder);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains("Sprites/does_not_exist"));

    for (const char* bad :
         {"{", R"({"size": [1, 1], "shapes": [{"type": "blob"}]})",
          R"({"size": [1, 1], "shapes": [{"type": "circle", "center": [0, 0],
                                "radius": 1, "fill": "#12"}]})",
          R"({"size": [0, 1], "shapes": []})", R"({"size": [1e999, 1], "shapes": []})",
          R"({"size": [1e300, 1], "shapes": []})", R"({"size": [5000, 1], "shapes": []})",
          R"({"size": [1, 1], "shapes": [{"type": "circle", "center": [0, 0],
                                "radius": 1e300, "fill": "#123456"}]})"}) {
        // Clearing in each round makes the count belong to one text. The texts range from broken
        // JSON, an unknown shape type and a malformed colour to sizes that are zero or too large.
        log.Clear();
        EXPECT_TRUE(SpriteLibrary::Get().FromJson("bad", bad)->placeholder) << bad;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << bad;
    }

    // A shape far larger than the sprite is painted, clipped to its raster.
    log.Clear();
    SpritePtr wide = SpriteLibrary::Get().FromJson("wide", R"({"size": [1, 1], "shapes": [
        {"type": "circle", "center": [0.5, 0.5], "radius": 1e29, "fill": "#ff0000"}]})");
    EXPECT_FALSE(wide->placeholder);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    ASSERT_TRUE(wide->texture);
    // Samples the left, middle and right of the row at y = 0. The circle covers the whole raster,
    // so red must reach the edges too.
    for (int x : {0, wide->texture->Width() / 2, wide->texture->Width() - 1})
        EXPECT_NEAR(wide->texture->PixelAt(x, 0).r, 1.0f, 0.02f) << x;
}

TEST(SpriteLibrary, SampleSpritesRasterizeWithCoverageWhereTheShapesAre) {
    Engine engine;  // the sprites are kept by the engine
    LogCapture log;
    for (const char* name : {"Sprites/car_red", "Sprites/traffic_light", "Sprites/round_button",
                             "Sprites/white_square", "Sprites/star", "Sprites/road_arrow",
                             "Sprites/shadow_gradient"}) {
        SpritePtr s = SpriteLibrary::Get().Load(name);
        ASSERT_FALSE(s->placeholder) << name;
        ASSERT_TRUE(s->texture) << name;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // The round button: opaque at its centre, transparent in its corner, soft on its rim.
    SpritePtr b = SpriteLibrary::Get().Load("Sprites/round_button");
    const TextureData& t = *b->texture;
    // Sampled a quarter of the height away from the centre, which is still well inside the round
    // face.
    EXPECT_GT(t.PixelAt(t.Width() / 2, t.Height() / 2 + t.Height() / 4).a, 0.99f);
    EXPECT_EQ(t.PixelAt(1, 1).a, 0.0f);
    bool partial = false;
    // Walks the middle row from the left edge towards the centre and stops at the first pixel that
    // is neither clear nor solid. A hard edge would jump from 0 to 1 and leave partial false.
    for (int x = 0; x < t.Width() / 2 && !partial; ++x) {
        float a = t.PixelAt(x, t.Height() / 2).a;
        partial = a > 0.05f && a < 0.95f;
    }
    EXPECT_TRUE(partial) << "edge is anti-aliased";
}

// Rectangles and polygons far larger than the image cover all of it (circles: above), and one far
// off to the side none of it: their edges lie beyond any pixel index (they used to overflow the
// int conversion and paint nothing).
TEST(SpriteLibrary, ShapesFarBeyondTheImageArePaintedWhereTheyCoverIt) {
    Engine engine;  // the sprites are kept by the engine
    struct Case {
        const char* shape;
        // The alpha expected at each sampled pixel, compared exactly: 1 where the shape covers the
        // image, 0 where it misses.
        float alpha;
    };
    LogCapture log;
    // The first two shapes surround the image on all sides. The last one reaches only 5e18 to
    // either side of x = -1e20, so its right edge is still far left of the image.
    for (const Case& c : {
             Case{R"({"type": "rect", "center": [0, 0], "size": [1e12, 1e12]})", 1},
             Case{R"({"type": "polygon", "points": [[-1e15, -1e15], [1e15, -1e15], [1e15, 1e15],
                                                    [-1e15, 1e15]]})",
                  1},
             Case{R"({"type": "rect", "center": [-1e20, 0], "size": [1e19, 1e19]})", 0},
         }) {
        // Doubled braces are how fmt writes a literal brace; the single pair receives the shape.
        SpritePtr s = SpriteLibrary::Get().FromJson(
            "huge", fmt::format(R"({{"size": [1, 1], "shapes": [{}]}})", c.shape));
        ASSERT_FALSE(s->placeholder) << c.shape;
        ASSERT_TRUE(s->texture) << c.shape;
        const TextureData& t = *s->texture;
        // Two opposite corners and the centre are enough to catch a shape that was clipped on one
        // side or not painted.
        for (auto [x, y] :
             {std::pair{0, 0}, {t.Width() / 2, t.Height() / 2}, {t.Width() - 1, t.Height() - 1}})
            EXPECT_EQ(t.PixelAt(x, y).a, c.alpha) << c.shape << " at " << x << ", " << y;
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(SpriteLibrary, EveryPackagedSpriteLoads) {
    Engine engine;  // the sprites are kept by the engine
    namespace fs = std::filesystem;
    fs::path root = fs::path(VELORAN_CONTENT_DIR) / "Sprites";
    LogCapture log;
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".json") continue;
        // Turns the file path into the form Load() takes: relative to the content folder and
        // without the extension, as in "Sprites/star".
        std::string rel =
            fs::relative(entry.path(), VELORAN_CONTENT_DIR).replace_extension().string();
        EXPECT_FALSE(SpriteLibrary::Get().Load(rel)->placeholder) << rel;
        ++count;
    }
    // Guards against passing with nothing checked, since an empty folder would skip the loop
    // without a failure.
    EXPECT_GE(count, 7u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
