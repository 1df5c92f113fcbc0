// The window's event translation, on SDL's offscreen video driver with events pushed in.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"

using namespace engine;

namespace {

// The helpers only queue SDL events, and each test then calls RunFrame before it looks at Input,
// so events pushed between two calls belong to the same frame. The engine is declared before the
// window and so outlives it on destruction.
struct WindowFixture : ::testing::Test {
    Engine e;
    std::unique_ptr<Window> window;
    void SetUp() override {
        // The software renderer on a plain framebuffer keeps the test off GPU drivers.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // Both hints have to be set before Window::Open, because SDL consults them while it
        // creates the window's drawing surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        WindowOptions o;
        o.width = 400;
        o.height = 300;
        o.vsync = false;
        o.highDpi = false;
        window = Window::Open(e, o);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the window
        // without a null check.
        ASSERT_TRUE(window) << SDL_GetError();
        e.AddSystem<UISystem>(e);
    }
    // The screen size is static and outlives the fixture, so the 400 by 300 set here would leak
    // into later tests in the same process.
    void TearDown() override {
        window.reset();
        Screen::SetSize(1280, 720);
    }
    static void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.which = which;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
        SDL_PushEvent(&ev);
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards,
    // unlike the pixel coordinates that Mouse takes.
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

TEST_F(WindowFixture, MousePressArrivesBottomLeftOriginAndSyntheticCopiesAreDropped) {
    EXPECT_EQ(Screen::Width(), 400);
    EXPECT_EQ(Screen::Height(), 300);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Finger(SDL_FINGERDOWN, 0.9f, 0.9f, 1, SDL_MOUSE_TOUCHID);  // made from the mouse
    ASSERT_TRUE(window->RunFrame());
    Input& in = e.Input();
    EXPECT_TRUE(in.PointerDown());
    // SDL counts y from the top and Input from the bottom: 300 - 50 = 250. Had the finger at 0.9,
    // 0.9 got through, the position would be about (360, 30).
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 250}));

    Mouse(SDL_MOUSEBUTTONUP, 100, 50);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_TRUE(in.PointerUp());
    EXPECT_FALSE(in.PointerHeld());
}

TEST_F(WindowFixture, FirstFingerDrivesThePointerAndTouchMadeMouseEventsAreDropped) {
    Finger(SDL_FINGERDOWN, 0.25f, 0.5f, 1);
    Mouse(SDL_MOUSEBUTTONDOWN, 300, 10, SDL_TOUCH_MOUSEID);  // made from the touch
    Finger(SDL_FINGERDOWN, 0.75f, 0.1f, 2);                  // a second finger is ignored
    ASSERT_TRUE(window->RunFrame());
    Input& in = e.Input();
    EXPECT_TRUE(in.PointerDown());
    // Finger 1 lands at 0.25 * 400 = 100 and 300 - 0.5 * 300 = 150. The copied mouse press would
    // have given (300, 290) and the second finger (300, 270).
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 150}));

    // Lifting the ignored finger must not release the pointer, which stays tied to finger 1 until
    // that one goes up.
    Finger(SDL_FINGERUP, 0.75f, 0.1f, 2);
    ASSERT_TRUE(window->RunFrame());
    EXPECT_TRUE(in.PointerHeld());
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
        // No key-up is ever pushed, so this second frame shows that a back press lasts for one
        // frame and does not stay set while the key is down.
        ASSERT_TRUE(window->RunFrame());
        EXPECT_FALSE(e.Input().BackPressed());
    }
    uint64_t frames = e.Time().frameCount;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->RunFrame());
    EXPECT_FALSE(window->IsOpen());
    // The quit frame returns before the engine steps, so the frame count stays as it was.
    EXPECT_EQ(e.Time().frameCount, frames);
}

TEST_F(WindowFixture, WindowFrameCanBeCapturedAsPng) {
    e.CreateObject("camera")->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
    // No RunFrame comes first: the capture itself has to draw the camera's background. The pixel
    // at 200, 150 is the centre of the window, and 0.02 allows for rounding to 8-bit colour, about
    // 5 steps of 255.
    auto frame = e.FindSystem<Renderer>()->CaptureFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 400);
    Color c = frame->PixelAt(200, 150);
    EXPECT_NEAR(c.b, 1, 0.02);
    EXPECT_NEAR(c.r, 0, 0.02);
}

}  // namespace
