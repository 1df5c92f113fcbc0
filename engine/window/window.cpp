// SDL2 window, event translation and the run loop.
#include "engine/window/window.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>

#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace engine::window {

using namespace engine::render;

namespace {
// The window the browser's back navigation goes to (one window at a time in the browser).
Window* browserWindow = nullptr;
}  // namespace

WindowPlacement FitWindow(const WindowPlacement& wanted, bool hasPosition,
                          const DesktopRect& usable) {
    WindowPlacement out = wanted;
    const int areaW = std::max(1, usable.width), areaH = std::max(1, usable.height);
    if (wanted.width <= 0 || wanted.height <= 0) {
        // The game's own shape, turned as the display is, on nine tenths of the area.
        const bool portrait = areaH > areaW;
        const double shapeW = portrait ? 9 : 16, shapeH = portrait ? 16 : 9;
        const double k = std::min(0.9 * areaW / shapeW, 0.9 * areaH / shapeH);
        out.width = std::max(1, static_cast<int>(shapeW * k));
        out.height = std::max(1, static_cast<int>(shapeH * k));
        hasPosition = false;
    } else if (wanted.width > areaW || wanted.height > areaH) {
        const double k = std::min(static_cast<double>(areaW) / wanted.width,
                                  static_cast<double>(areaH) / wanted.height);
        out.width = std::max(1, static_cast<int>(wanted.width * k));
        out.height = std::max(1, static_cast<int>(wanted.height * k));
    }
    if (!hasPosition) {
        out.x = usable.x + (areaW - out.width) / 2;
        out.y = usable.y + (areaH - out.height) / 2;
    } else {
        out.x = std::clamp(wanted.x, usable.x, usable.x + areaW - out.width);
        out.y = std::clamp(wanted.y, usable.y, usable.y + areaH - out.height);
    }
    return out;
}

namespace {

/// The usable area of the display that holds the point (the first display when none does).
DesktopRect UsableArea(bool hasPoint, int x, int y) {
    int display = 0;
    const int count = SDL_GetNumVideoDisplays();
    if (hasPoint)
        for (int i = 0; i < count; ++i) {
            SDL_Rect b;
            if (SDL_GetDisplayBounds(i, &b) == 0 && x >= b.x && x < b.x + b.w && y >= b.y &&
                y < b.y + b.h) {
                display = i;
                break;
            }
        }
    SDL_Rect r{0, 0, 1280, 720};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0)
        if (SDL_GetDisplayBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) r = {0, 0, 1280, 720};
    return {r.x, r.y, r.w, r.h};
}

}  // namespace

std::unique_ptr<Window> Window::Open(Engine& engine, const WindowOptions& options) {
    Renderer* renderer = engine.FindSystem<Renderer>();
    if (!renderer) {
        Log::Error("a window needs an engine with a renderer (engine::AddSystems with a display)");
        return nullptr;
    }
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Errorf("no video: {}", SDL_GetError());
        return nullptr;
    }
    // Touches and the mouse are told apart by their ids below; keep SDL from inventing events
    // for the other kind where the platform lets us.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#ifdef __EMSCRIPTEN__
    // The page's canvas, sized by its CSS, at the device's pixel ratio, following the page.
    flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    std::unique_ptr<Window> w(new Window(engine, options));
    const WindowPlacement place =
        FitWindow({options.x, options.y, options.width, options.height, options.fullscreen},
                  options.hasPosition, UsableArea(options.hasPosition, options.x, options.y));
    w->windowed = place;
    w->window =
        SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.width, place.height, flags);
    if (!w->window) {
        Log::Errorf("window could not be opened: {}", SDL_GetError());
        return nullptr;
    }
    auto backend = CreateWindowBackend(w->window, options.vsync);
    if (!backend) return nullptr;
    renderer->SetBackend(std::move(backend));
    int ww = 1, wh = 1;
    SDL_GetWindowSize(w->window, &ww, &wh);
    Screen::SetDpiScale(static_cast<float>(Screen::Width()) / std::max(1, ww));
    // Vector sprites are rasterized for the display's density (those loaded later).
    if (SpriteLibrary::Get().RasterScale() != Screen::DpiScale())
        SpriteLibrary::Get().SetRasterScale(Screen::DpiScale());
    browserWindow = w.get();
    return w;
}

Window::~Window() {
    if (browserWindow == this) browserWindow = nullptr;
    // The renderer's backend belongs to this window: drop it before the window goes.
    if (Renderer* r = engine.FindSystem<Renderer>()) r->SetBackend(nullptr);
    if (window) SDL_DestroyWindow(window);
}

bool Window::IsFullscreen() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::ToggleFullscreen() {
    RememberWindowed();
    SDL_SetWindowFullscreen(window, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::RememberWindowed() {
    if (!window || IsFullscreen()) return;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.width, &windowed.height);
}

WindowPlacement Window::Placement() const {
    WindowPlacement p = windowed;
    p.fullscreen = window && IsFullscreen();
    return p;
}

Vec2 Window::FromWindowPoint(float x, float y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    float sx = static_cast<float>(Screen::Width()) / std::max(1, ww);
    float sy = static_cast<float>(Screen::Height()) / std::max(1, wh);
    return {x * sx, Screen::Height() - y * sy};
}

Vec2 Window::FromTouch(float nx, float ny) const {
    return {nx * Screen::Width(), (1.0f - ny) * Screen::Height()};
}

void Window::SetTouchMode(bool on) {
    if (ui::UISystem* system = engine.FindSystem<ui::UISystem>()) system->SetTouchMode(on);
}

void Window::HandleEvents() {
    Input& in = engine.Input();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    RememberWindowed();
                    open = false;
                }
                if (ev.window.event == SDL_WINDOWEVENT_MOVED ||
                    ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    RememberWindowed();
                if (ev.window.event == SDL_WINDOWEVENT_HIDDEN ||
                    ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                    engine.SetApplicationPaused(true);
                if (ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                    ev.window.event == SDL_WINDOWEVENT_RESTORED)
                    engine.SetApplicationPaused(false);
                if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    if (Renderer* r = engine.FindSystem<Renderer>(); r && r->Backend()) {
                        Screen::SetSize(r->Backend()->Width(), r->Backend()->Height());
                        int ww = 1, wh = 1;
                        SDL_GetWindowSize(window, &ww, &wh);
                        Screen::SetDpiScale(static_cast<float>(Screen::Width()) / std::max(1, ww));
                    }
                }
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode k = ev.key.keysym.sym;
                if (ev.key.repeat) break;
                if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) in.QueueBack();
                if (k == SDLK_F11 || (k == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT)))
                    ToggleFullscreen();
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT)
                    break;
                SetTouchMode(false);
                if (!pointerDown && finger < 0) {
                    pointerDown = true;
                    in.QueuePointerDown(FromWindowPoint(ev.button.x, ev.button.y));
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT)
                    break;
                if (pointerDown && finger < 0) {
                    pointerDown = false;
                    in.QueuePointerUp(FromWindowPoint(ev.button.x, ev.button.y));
                }
                break;
            case SDL_MOUSEMOTION:
                if (ev.motion.which == SDL_TOUCH_MOUSEID || finger >= 0) break;
                in.QueuePointerMove(FromWindowPoint(ev.motion.x, ev.motion.y));
                break;
            case SDL_FINGERDOWN:
                if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                SetTouchMode(true);
                if (!pointerDown) {
                    pointerDown = true;
                    finger = static_cast<int64_t>(ev.tfinger.fingerId);
                    in.QueuePointerDown(FromTouch(ev.tfinger.x, ev.tfinger.y));
                }
                break;
            case SDL_FINGERMOTION:
                if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                if (finger == static_cast<int64_t>(ev.tfinger.fingerId))
                    in.QueuePointerMove(FromTouch(ev.tfinger.x, ev.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
                if (finger == static_cast<int64_t>(ev.tfinger.fingerId)) {
                    finger = -1;
                    pointerDown = false;
                    in.QueuePointerUp(FromTouch(ev.tfinger.x, ev.tfinger.y));
                }
                break;
            default:
                break;
        }
    }
}

bool Window::RunFrame() {
    if (!open) return false;
    HandleEvents();
    if (!open) return false;
    if (options.maxFrames > 0 && frames >= static_cast<uint64_t>(options.maxFrames)) {
        open = false;
        return false;
    }
    ++frames;
    Renderer* r = engine.FindSystem<Renderer>();
    if (r && !options.screenshotPath.empty() &&
        frames == static_cast<uint64_t>(std::max(1, options.screenshotFrame)))
        r->RequestScreenshot(options.screenshotPath);
    uint64_t start = SDL_GetPerformanceCounter();
    engine.Frame(clock.Tick());
    // Without vsync, keep to the target frame rate instead of spinning.
    int fps = engine.Time().targetFrameRate;
    if (!options.vsync && fps > 0) {
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                       static_cast<double>(SDL_GetPerformanceFrequency());
        double wait = 1.0 / fps - spent;
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    return true;
}

namespace {
constexpr const char* kPrefX = "window.x";
constexpr const char* kPrefY = "window.y";
constexpr const char* kPrefWidth = "window.width";
constexpr const char* kPrefHeight = "window.height";
constexpr const char* kPrefFullscreen = "window.fullscreen";
constexpr int kSmallest = 64;  // a remembered size below this is a damaged entry
}  // namespace

void RestoreWindowPlacement(WindowOptions& options, bool keepSize, bool keepFullscreen) {
    using platform::Preferences::GetInt;
    using platform::Preferences::HasKey;
    if (!keepSize) {
        const int w = GetInt(kPrefWidth, 0), h = GetInt(kPrefHeight, 0);
        if (w >= kSmallest && h >= kSmallest) {
            options.width = w;
            options.height = h;
        }
    }
    if (HasKey(kPrefX) && HasKey(kPrefY)) {
        options.hasPosition = true;
        options.x = GetInt(kPrefX);
        options.y = GetInt(kPrefY);
    }
    if (!keepFullscreen && HasKey(kPrefFullscreen))
        options.fullscreen = GetInt(kPrefFullscreen, 0) != 0;
}

void SaveWindowPlacement(const Window& window) {
    const WindowPlacement p = window.Placement();
    if (p.width < kSmallest || p.height < kSmallest) return;
    platform::Preferences::SetInt(kPrefX, p.x);
    platform::Preferences::SetInt(kPrefY, p.y);
    platform::Preferences::SetInt(kPrefWidth, p.width);
    platform::Preferences::SetInt(kPrefHeight, p.height);
    platform::Preferences::SetInt(kPrefFullscreen, p.fullscreen ? 1 : 0);
}

int RunWindow(Engine& engine, const WindowOptions& options) {
    auto window = Window::Open(engine, options);
    if (!window) return 1;
    RunMainLoop([&window] { return window->RunFrame(); });
    return 0;
}

#ifdef __EMSCRIPTEN__

namespace {
struct BrowserLoop {
    std::function<bool()> frame;
    std::function<void()> finished;
};
BrowserLoop* browserLoop = nullptr;

void BrowserFrame() {
    if (!browserLoop) return;
    if (browserLoop->frame()) return;
    emscripten_cancel_main_loop();
    std::function<void()> finished = std::move(browserLoop->finished);
    delete browserLoop;
    browserLoop = nullptr;
    if (finished) finished();
}
}  // namespace

void RunMainLoop(std::function<bool()> frame, std::function<void()> finished) {
    if (browserLoop) {
        Log::Error("a main loop is running already; the new one is not started");
        return;
    }
    browserLoop = new BrowserLoop{std::move(frame), std::move(finished)};
    // 0 frames per second: the browser's animation frames. No simulated infinite loop: the
    // caller returns, and the loop owns what the frame function holds.
    emscripten_set_main_loop(BrowserFrame, 0, 0);
}

}  // namespace engine::window

extern "C" EMSCRIPTEN_KEEPALIVE void VeloranBrowserBack() {
    if (engine::window::browserWindow) engine::window::browserWindow->QueueBack();
}

#else

void RunMainLoop(std::function<bool()> frame, std::function<void()> finished) {
    while (frame()) {
    }
    frame = nullptr;
    if (finished) finished();
}

}  // namespace engine::window

#endif
