// The window's event translation, on SDL's offscreen video driver with events pushed in.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/systems/systems.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;
using namespace engine::window;

namespace {

// Opens a 400 x 300 window for each test. The static helpers put raw SDL events into SDL's queue,
// and the next RunFrame translates them into the engine's Input, so a test pushes events, runs a
// frame and then looks.
struct WindowFixture : ::testing::Test {
    Engine e;
    std::unique_ptr<Window> window;
    void SetUp() override {
        // The software renderer on a plain framebuffer keeps the test off GPU drivers.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        WindowOptions o;
        o.width = 400;
        o.height = 300;
        // No waiting for the display between frames, and no high-DPI scaling, so that the screen
        // measures exactly 400 x 300 pixels.
        o.vsync = false;
        o.highDpi = false;
        SystemOptions systems;
        systems.display = SystemOptions::Display::Window;
        AddSystems(e, std::move(systems));
        window = Window::Open(e, o);
        ASSERT_TRUE(window) << SDL_GetError();
    }
    // Closes the window while its engine still exists. The screen size is static and would outlive
    // the fixture, so it is put back for the tests that follow.
    void TearDown() override {
        window.reset();
        Screen::SetSize(1280, 720);
    }
    // Coordinates are window pixels from the top left. SDL marks the mouse events it makes from
    // touches by setting which to SDL_TOUCH_MOUSEID.
    static void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.which = which;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
        SDL_PushEvent(&ev);
    }
    // SDL gives finger positions as fractions of the window, from the top left. The default touch
    // id just has to differ from SDL_MOUSE_TOUCHID, which marks touches made from the mouse.
    static void Finger(Uint32 type, float nx, float ny, SDL_FingerID id = 1,
                       SDL_TouchID touch = 7) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.touchId = touch;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = nx;
        ev.tfinger.y = ny;
        SDL_PushEvent(&ev);
    }
    static void Key(SDL_Keycode k, Uint16 mod = 0) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = k;
        ev.key.keysym.mod = mod;
        SDL_PushEvent(&ev);
    }
};

// SDL counts y from the top, the engine from the bottom: 300 - 50 = 250. If the synthetic finger
// got through, it would drag the pointer to (360, 30).
TEST_F(WindowFixture, MousePressArrivesBottomLeftOriginAndSyntheticCopiesAreDropped) {
    EXPECT_EQ(Screen::Width(), 400);
    EXPECT_EQ(Screen::Height(), 300);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Finger(SDL_FINGERDOWN, 0.9f, 0.9f, 1, SDL_MOUSE_TOUCHID);  // made from the mouse
    ASSERT_TRUE(window->RunFrame());
    Input& in = e.Input();
    EXPECT_TRUE(in.PointerDown());
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 250}));

    Mouse(SDL_MOUSEBUTTONUP, 100, 50);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_TRUE(in.PointerUp());
    EXPECT_FALSE(in.PointerHeld());
}

// Finger 1 lands at 0.25 * 400 = 100 and 300 - 0.5 * 300 = 150. The two events after it point
// elsewhere, so taking either one would show in the position.
TEST_F(WindowFixture, FirstFingerDrivesThePointerAndTouchMadeMouseEventsAreDropped) {
    Finger(SDL_FINGERDOWN, 0.25f, 0.5f, 1);
    Mouse(SDL_MOUSEBUTTONDOWN, 300, 10, SDL_TOUCH_MOUSEID);  // made from the touch
    Finger(SDL_FINGERDOWN, 0.75f, 0.1f, 2);                  // a second finger is ignored
    ASSERT_TRUE(window->RunFrame());
    Input& in = e.Input();
    EXPECT_TRUE(in.PointerDown());
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 150}));

    // Lifting the ignored finger must not release the pointer that the first finger still holds.
    Finger(SDL_FINGERUP, 0.75f, 0.1f, 2);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_TRUE(in.PointerHeld());
    // 0.5 * 400 = 200 across, and 300 - 0.25 * 300 = 225 up.
    Finger(SDL_FINGERMOTION, 0.5f, 0.25f, 1);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_EQ(in.PointerPosition(), (Vec2{200, 225}));
    Mouse(SDL_MOUSEBUTTONUP, 300, 10, SDL_TOUCH_MOUSEID);
    Finger(SDL_FINGERUP, 0.5f, 0.25f, 1);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_TRUE(in.PointerUp());
    EXPECT_FALSE(in.PointerDown());
}

TEST_F(WindowFixture, EscapeAndAndroidBackAreTheBackKeyAndQuitClosesTheLoop) {
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        Key(k);
        ASSERT_TRUE(window->RunFrame());
        EXPECT_TRUE(e.Input().BackPressed());
        // A frame without a new key event: the back key counts for one frame, though no key
        // release was pushed.
        ASSERT_TRUE(window->RunFrame());
        EXPECT_FALSE(e.Input().BackPressed());
    }
    // The count must not move: a quit ends RunFrame before the engine runs another frame.
    uint64_t frames = e.Time().frameCount;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->RunFrame());
    EXPECT_FALSE(window->IsOpen());
    EXPECT_EQ(e.Time().frameCount, frames);
}

TEST_F(WindowFixture, WindowFrameCanBeCapturedAsPng) {
    e.CreateObject("camera")->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
    // Captured without a RunFrame in this test, so the capture has to draw the scene itself.
    auto frame = e.FindSystem<Renderer>()->CaptureFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 400);
    Color c = frame->PixelAt(200, 150);
    EXPECT_NEAR(c.b, 1, 0.02);
    EXPECT_NEAR(c.r, 0, 0.02);
}

TEST(WindowFit, OpensTurnedAsTheDisplayAndFitsWhatIsRemembered) {
    // An all-zero wanted size asks for a default one. usable is the free area of the display,
    // whose origin need not be zero, and hasPosition tells whether the wanted x and y count.
    struct Case {
        const char* what;
        WindowPlacement wanted;
        bool hasPosition;
        DesktopRect usable;
        WindowPlacement expected;
    };
    // Landscape: nine tenths of 1040 is 936 high, and 936 * 16 / 9 = 1664 wide, centred at x = 128
    // and y = 40 + 52 = 92. Portrait: 1710 * 9 / 16 is cut to 961. Too big: the tighter ratio is
    // 720 / 1200 = 0.6, giving 1200 x 720, and x = 300 is pulled back to 1280 - 1200 = 80. Without
    // a place, centring starts from the area's own origin: 10 + 320 = 330.
    const Case cases[] = {
        // No size: the largest 16:9 or 9:16 window on nine tenths of the area, centred.
        {"landscape display", {0, 0, 0, 0}, false, {0, 40, 1920, 1040}, {128, 92, 1664, 936}},
        {"portrait display", {0, 0, 0, 0}, false, {0, 0, 1080, 1900}, {59, 95, 961, 1710}},
        // A remembered size and place that fit stay as they are.
        {"fits", {100, 80, 800, 450}, true, {0, 0, 1920, 1080}, {100, 80, 800, 450}},
        // Too big for this display: shrunk with its shape kept, then moved onto it.
        {"too big", {300, 200, 2000, 1200}, true, {0, 0, 1280, 720}, {80, 0, 1200, 720}},
        // A place on a display that is gone: moved back onto this one.
        {"off the display", {-5000, 3000, 640, 360}, true, {0, 0, 1280, 720}, {0, 360, 640, 360}},
        {"given size, no place",
         {0, 0, 640, 360},
         false,
         {10, 20, 1280, 720},
         {330, 200, 640, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowPlacement p = FitWindow(c.wanted, c.hasPosition, c.usable);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST(WindowPlacementStore, SizePlaceAndFullscreenComeBackNextRun) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path data =
        fs::temp_directory_path() / ("veloran-window-" + std::to_string(::getpid()));
    fs::create_directories(data);
    platform::SetDataFolder(data.string());
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    {
        Engine e;
        SystemOptions systems;
        systems.display = SystemOptions::Display::Window;
        AddSystems(e, std::move(systems));
        WindowOptions o;
        o.width = 0;  // fit the display
        o.height = 0;
        o.vsync = false;
        o.highDpi = false;
        auto window = Window::Open(e, o);
        ASSERT_TRUE(window) << SDL_GetError();
        const WindowPlacement fitted = window->Placement();
        SDL_Rect usable;
        ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
        EXPECT_LE(fitted.width, usable.w);
        EXPECT_LE(fitted.height, usable.h);
        // The window must be turned like the display, and a square display counts as landscape.
        EXPECT_EQ(fitted.width > fitted.height, usable.w >= usable.h);
        SaveWindowPlacement(*window);
    }
    Engine nextRun;  // the next run reads the file
    WindowOptions next;
    RestoreWindowPlacement(next, false, false);
    EXPECT_TRUE(next.hasPosition);
    EXPECT_GT(next.width, 0);
    EXPECT_EQ(platform::Preferences::GetInt("window.width"), next.width);
    // The fallback of -1 differs from the expected 0, so an entry that was not written fails the
    // check.
    EXPECT_EQ(platform::Preferences::GetInt("window.fullscreen", -1), 0);
    // A size given on the command line wins over the remembered one.
    WindowOptions given;
    given.width = 333;
    // The first flag says that the size was given, so the stored width must not replace 333.
    RestoreWindowPlacement(given, true, false);
    EXPECT_EQ(given.width, 333);
    // A damaged entry is not used.
    platform::Preferences::SetInt("window.width", 3);
    WindowOptions damaged;
    RestoreWindowPlacement(damaged, false, false);
    // Compared with fresh options rather than a number, so the test holds when the default width
    // changes.
    EXPECT_EQ(damaged.width, WindowOptions().width);
    EXPECT_TRUE(fs::exists(data / "prefs.json"));
    platform::SetDataFolder("");
    std::error_code ec;
    // The error_code form does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(data, ec);
}

}  // namespace
