// A small scene rendered headless by the software renderer, checked at chosen pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/render.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;

namespace {

// Renders whole frames without a window and compares chosen pixels with the colours the scene
// should give there. A headless backend fixes the frame size, the renderer draws world objects and
// the UI system's canvases, and CaptureFrame returns the picture for probing. Colours match within
// a tolerance per channel, alpha left out, so that rounding does not fail a test. The first test
// covers draw order, blending, the placeholder and PNG output; the second covers text colour and
// fading.
bool Near(Color got, Color want, float tol = 0.06f) {
    return std::fabs(got.r - want.r) <= tol && std::fabs(got.g - want.g) <= tol &&
           std::fabs(got.b - want.b) <= tol;
}

std::string Str(Color c) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f})", c.r, c.g, c.b);
}

TEST(Screenshot, HeadlessFrameShowsSpritesMeshesAndUiInOrder) {
    Engine e;
    Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(320, 180));
    ASSERT_TRUE(r.Backend());
    UISystem& ui = e.AddSystem<UISystem>(e);
    (void)ui;
    // The backend's size becomes the screen size, and the pixel positions below depend on it.
    EXPECT_EQ(Screen::Width(), 320);

    // Camera: 10 units high, so 18 pixels per unit; the origin at pixel (160, 90).
    GameObject* cam = e.CreateObject("camera");
    cam->SetTag("MainCamera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 5;
    camera->backgroundColor = Color::Black();

    // A scale of 2 gives a square 36 pixels wide at 18 pixels per unit. Green is centred half a
    // unit to the right, so it shows past blue only from x = 178 to 187, where the probe at 160 +
    // 22 = 182 falls.
    auto square = [&](Vec2 at, float scale, Color c, int order) {
        GameObject* o = e.CreateObject("sq");
        o->SetPosition(at);
        o->SetLocalScale({scale, scale, 1});
        auto* sr = o->AddComponent<SpriteRenderer>(SpriteLibrary::Get().WhiteSquare(), order);
        sr->color = c;
        return sr;
    };
    square({-5, 0}, 2, {1, 0, 0, 1}, 0);    // red
    square({0, 0}, 2, {0, 0, 1, 1}, 5);     // blue above ...
    square({0.5f, 0}, 2, {0, 1, 0, 1}, 1);  // ... the green one created later
    square({5, 0}, 2, {1, 1, 1, 0.5f}, 0);  // half-transparent white over black

    auto* mesh = e.CreateObject("mesh")->AddComponent<MeshRenderer>();
    // 3.5 units up is 3.5 * 18 = 63 pixels above the centre, the offset used by the mesh probe.
    mesh->Object().SetPosition(Vec2{0, 3.5f});
    mesh->vertices = {{-1, -0.5f}, {1, -0.5f}, {-1, 0.5f}, {1, 0.5f}};
    mesh->triangles = {0, 2, 1, 2, 3, 1};
    mesh->GetMaterial().color = {1, 1, 0, 1};

    {
        // The capture lives only in this block, so it counts just the error from loading the
        // unknown sprite.
        LogCapture log;
        GameObject* o = e.CreateObject("unknown");
        o->SetPosition(Vec2{-5, -3.5f});
        o->AddComponent<SpriteRenderer>(SpriteLibrary::Get().Load("Sprites/no_such_sprite"));
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }

    // UI: a white image in the top-left corner, drawn above a world sprite there.
    square({-7.5f, 4}, 3, {0, 1, 1, 1}, 100);
    GameObject* canvas = e.CreateObject("canvas");
    // Without scaling one canvas unit is one pixel, so the sizes below are pixel sizes.
    canvas->AddComponent<Canvas>()->scaleWithScreen = false;
    GameObject* img = e.CreateObject("image", canvas);
    auto* rt = img->AddComponent<RectTransform>();
    // Anchor and pivot both sit at the top left, so the 40 x 30 image covers x 0 to 40 and y 150
    // to 180 from the bottom. The probe at (10, 170) lies inside it.
    rt->anchorMin = rt->anchorMax = {0, 1};
    rt->pivot = {0, 1};
    rt->sizeDelta = {40, 30};
    img->AddComponent<Image>()->color = {1, 0.5f, 0, 1};
    // Half-filled bar at the bottom left.
    GameObject* bar = e.CreateObject("bar", canvas);
    auto* brt = bar->AddComponent<RectTransform>();
    brt->anchorMin = brt->anchorMax = brt->pivot = {0, 0};
    brt->sizeDelta = {100, 10};
    auto* barImg = bar->AddComponent<Image>();
    barImg->fillMethod = Image::FillMethod::Horizontal;
    // Half of the 100 pixel width is drawn, x 0 to 50, so the probe at 20 finds white and the one
    // at 80 finds the background.
    barImg->fillAmount = 0.5f;

    auto frame = r.CaptureFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->Width(), 320);
    ASSERT_EQ(frame->Height(), 180);
    // Frame rows count from the top while the probes count from the bottom, so y = 90 reads row
    // 89.
    auto px = [&](int x, int yFromBottom) { return frame->PixelAt(x, 179 - yFromBottom); };

    struct Probe {
        const char* what;
        int x, y;
        Color want;
    } probes[] = {
        {"red square", 160 - 90, 90, {1, 0, 0}},
        {"blue above green", 160, 90, {0, 0, 1}},
        {"green beside", 160 + 22, 90, {0, 1, 0}},
        {"half white", 160 + 90, 90, {0.5f, 0.5f, 0.5f}},
        {"yellow mesh", 160, 90 + 63, {1, 1, 0}},
        {"background", 160, 20, {0, 0, 0}},
        {"placeholder magenta", 160 - 90 - 7, 90 - 63 + 7, {1, 0, 1}},
        {"ui above world", 10, 170, {1, 0.5f, 0}},
        {"filled half of the bar", 20, 5, {1, 1, 1}},
        {"empty half of the bar", 80, 5, {0, 0, 0}},
    };
    for (const Probe& p : probes) {
        Color got = px(p.x, p.y);
        EXPECT_TRUE(Near(got, p.want)) << p.what << ": got " << Str(got) << " want " << Str(p.want);
    }

    // The same frame as a PNG file.
    std::string path =
        (std::filesystem::temp_directory_path() / "veloran_render_test.png").string();
    r.RequestScreenshot(path);
    // The request is carried out while a frame is drawn, so the file can be read only after this
    // call.
    e.Frame(1.0f / 60);
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with a byte that is not a letter, followed by the three letters of its
    // name.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::filesystem::remove(path);
}

TEST(Screenshot, TextIsDrawnInItsRectWithItsMarkupColour) {
    Engine e;
    Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(320, 120));
    e.AddSystem<UISystem>(e);
    e.CreateObject("camera")->AddComponent<Camera>()->backgroundColor = Color::Black();
    GameObject* canvas = e.CreateObject("canvas");
    canvas->AddComponent<Canvas>()->scaleWithScreen = false;
    GameObject* label = e.CreateObject("label", canvas);
    auto* rt = label->AddComponent<RectTransform>();
    // The label fills the canvas, so only the alignment decides where the text stands.
    rt->Stretch();
    Text* text = label->AddComponent<Text>();
    text->fontSize = 40;
    text->alignment = TextAlign::MiddleLeft;
    text->text = "<color=#00ff00>MMMM</color>";
    auto frame = r.CaptureFrame();
    ASSERT_TRUE(frame);
    int green = 0, other = 0;
    for (int y = 0; y < frame->Height(); ++y)
        for (int x = 0; x < frame->Width(); ++x) {
            Color c = frame->PixelAt(x, y);
            // Soft glyph edges blend green with black and so hold no red or blue. They count as
            // neither kind, which lets the test demand exactly zero other pixels.
            if (c.g > 0.8f && c.r < 0.2f && c.b < 0.2f) {
                ++green;
                EXPECT_LT(x, 200) << "left aligned";
            } else if (c.r > 0.2f || c.b > 0.2f) {
                ++other;
            }
        }
    EXPECT_GT(green, 200);
    EXPECT_EQ(other, 0);

    // Fading the text's alpha fades all of it, the tagged run included.
    text->color.a = 0;
    frame = r.CaptureFrame();
    float brightest = 0;
    // Reads the green byte of each pixel, the only channel this text lights up.
    for (size_t i = 0; i < frame->Pixels().size(); i += 4)
        brightest = std::max<float>(brightest, frame->Pixels()[i + 1]);
    EXPECT_EQ(brightest, 0);
}

}  // namespace

TEST(Screenshot, GeometryFarBeyondTheFrameIsDrawnWhereItCoversTheFrame) {
    // Squares millions of pixels wide (a huge sprite or scale): the part on screen is drawn,
    // edges that fall inside the frame stay where they are, and nothing else is touched.
    Engine e;
    Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(320, 180));
    GameObject* cam = e.CreateObject("camera");
    cam->SetTag("MainCamera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 5;  // 18 pixels per unit, the origin at pixel (160, 90)
    camera->backgroundColor = Color::Black();
    auto square = [&](Vec2 at, float scale, float degrees, Color c, int order) {
        GameObject* o = e.CreateObject("sq");
        o->SetPosition(at);
        o->SetLocalScale({scale, scale, 1});
        o->SetRotation(degrees);
        auto* sr = o->AddComponent<SpriteRenderer>(SpriteLibrary::Get().WhiteSquare(), order);
        sr->color = c;
    };
    // Red: its left edge at x = 0 (pixel 160), reaching 1e6 units to the right.
    square({1e6f, 0}, 2e6f, 0, {1, 0, 0, 1}, 0);
    // Green, turned 45 degrees, covering everything, under the red one.
    square({0, 0}, 1e7f, 45, {0, 1, 0, 1}, -1);
    auto frame = r.CaptureFrame();
    ASSERT_TRUE(frame);
    auto px = [&](int x, int y) { return frame->PixelAt(x, y); };
    EXPECT_TRUE(Near(px(170, 90), {1, 0, 0})) << Str(px(170, 90));
    EXPECT_TRUE(Near(px(319, 5), {1, 0, 0})) << Str(px(319, 5));
    EXPECT_TRUE(Near(px(150, 90), {0, 1, 0})) << Str(px(150, 90));
    EXPECT_TRUE(Near(px(0, 179), {0, 1, 0})) << Str(px(0, 179));
}

// A one-colour image stretched over the whole frame, at sizes where the software rasterizer
// samples past the image's edge at a corner: every pixel, the corners included, has its colour
// (before, the top right pixel read memory before the image, and the logo screen crashed).
TEST(Screenshot, AnImageOverTheWholeFrameColoursEveryPixel) {
    for (auto [w, h] : {std::pair{960, 960}, {1280, 720}, {720, 1280}, {317, 181}}) {
        SCOPED_TRACE(fmt::format("{}x{}", w, h));
        Engine e;
        Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(w, h));
        GameObject* cam = e.CreateObject("camera");
        cam->SetTag("MainCamera");
        Camera* camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 1;
        camera->backgroundColor = Color::Black();
        auto tex = std::make_shared<TextureData>(960, 960);
        for (size_t i = 0; i < tex->Pixels().size(); i += 4)
            ToBytes({1, 0, 0, 1}, &tex->Pixels()[i]);
        tex->MarkChanged();
        auto sprite = std::make_shared<Sprite>();
        sprite->texture = tex;
        sprite->size = {2.0f * static_cast<float>(w) / static_cast<float>(h), 2};
        e.CreateObject("backdrop")->AddComponent<SpriteRenderer>(sprite, 0);
        auto frame = r.CaptureFrame();
        ASSERT_TRUE(frame);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!Near(frame->PixelAt(x, y), {1, 0, 0})) ++wrong;
        EXPECT_EQ(wrong, 0) << "top right " << Str(frame->PixelAt(w - 1, 0));
    }
}

// A turned camera draws what its conversions say: a red square right of the camera's centre is
// drawn below the frame's centre, and the pixel there converts back to the square.
TEST(Screenshot, ATurnedCameraDrawsWhereItsConversionsPoint) {
    Engine e;
    Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(180, 320));
    GameObject* cam = e.CreateObject("camera");
    cam->SetTag("MainCamera");
    cam->SetRotation(90);
    Camera* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 8;  // 20 pixels per unit
    camera->backgroundColor = Color::Black();
    GameObject* o = e.CreateObject("sq");
    o->SetPosition(Vec2{4, 0});
    auto* sr = o->AddComponent<SpriteRenderer>(SpriteLibrary::Get().WhiteSquare(), 0);
    sr->color = {1, 0, 0, 1};
    auto frame = r.CaptureFrame();
    ASSERT_TRUE(frame);
    // Rows run top down: four units right of the centre is 80 pixels below it.
    EXPECT_TRUE(Near(frame->PixelAt(90, 160 + 80), {1, 0, 0})) << Str(frame->PixelAt(90, 240));
    EXPECT_TRUE(Near(frame->PixelAt(90 + 80, 160), {0, 0, 0}));
    const Vec2 world = camera->ScreenToWorld({90, 320 - 240});
    EXPECT_NEAR(world.x, 4, 0.05f);
    EXPECT_NEAR(world.y, 0, 0.05f);
}

// A tall sprite whose four quarters have their own colours, turned to every right angle and
// one odd one: each quarter lands where the turn puts it and nothing is squashed.
TEST(Screenshot, TurnedSpritesAreDrawnTurned) {
    Engine e;
    Renderer& r = e.AddSystem<Renderer>(CreateHeadlessBackend(240, 240));
    GameObject* cam = e.CreateObject("camera");
    cam->SetTag("MainCamera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 3;  // 40 pixels per unit, the origin at pixel (120, 120)
    camera->backgroundColor = Color::Black();

    // Quarters: top left red, top right green, bottom left blue, bottom right white; the
    // texture is 16 x 48 texels, drawn 1 unit wide and 3 high.
    const Color quarters[2][2] = {{{0, 0, 1, 1}, {1, 1, 1, 1}}, {{1, 0, 0, 1}, {0, 1, 0, 1}}};
    auto tex = std::make_shared<TextureData>(16, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 16; ++x)
            ToBytes(quarters[y < 24 ? 1 : 0][x < 8 ? 0 : 1],
                    &tex->Pixels()[static_cast<size_t>((y * 16 + x) * 4)]);
    tex->MarkChanged();
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = tex;
    sprite->size = {1, 3};

    GameObject* o = e.CreateObject("light");
    o->SetPosition(Vec2{0.25f, -0.5f});
    o->AddComponent<SpriteRenderer>(sprite, 0);

    for (float angle : {0.0f, 90.0f, 180.0f, 270.0f, -90.0f, 33.0f}) {
        SCOPED_TRACE(fmt::format("turned {} degrees", angle));
        o->SetRotation(angle);
        auto frame = r.CaptureFrame();
        ASSERT_TRUE(frame);
        if (const char* dir = std::getenv("VELORAN_SCREENSHOT_DIR"))
            SavePng(*frame, fmt::format("{}/turned_{}.png", dir, angle));
        const float rad = angle * 3.14159265f / 180.0f, c = std::cos(rad), s = std::sin(rad);
        auto world = [&](Vec2 local) {
            return Vec2{0.25f + c * local.x - s * local.y, -0.5f + s * local.x + c * local.y};
        };
        auto pixel = [&](Vec2 w) {
            return frame->PixelAt(static_cast<int>(std::lround(120 + w.x * 40)),
                                  static_cast<int>(std::lround(120 - w.y * 40)));
        };
        // The middle of each quarter, in the sprite's own frame (x across, y up).
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                Vec2 local{col == 0 ? -0.25f : 0.25f, row == 0 ? -0.75f : 0.75f};
                Color got = pixel(world(local));
                EXPECT_TRUE(Near(got, quarters[row][col], 0.1f))
                    << "quarter " << row << "," << col << ": got " << Str(got);
            }
        // Just beyond the long sides stays background; the far ends are covered.
        for (Vec2 local : {Vec2{-0.7f, 0.0f}, Vec2{0.7f, 0.0f}, Vec2{0, 1.7f}, Vec2{0, -1.7f}}) {
            Color got = pixel(world(local));
            EXPECT_TRUE(Near(got, Color::Black()))
                << "outside at " << local.x << "," << local.y << ": got " << Str(got);
        }
        for (Vec2 local : {Vec2{-0.3f, 1.35f}, Vec2{0.3f, -1.35f}})
            EXPECT_FALSE(Near(pixel(world(local)), Color::Black()))
                << "end at " << local.x << "," << local.y;
    }
}
