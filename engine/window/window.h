#pragma once
// The desktop/phone window: an SDL2 window whose renderer becomes the engine's Renderer
// backend, and whose mouse, touch and key events feed engine::Input.
//
//   Mouse button 1 and the first finger both drive the primary pointer; SDL's synthetic
//   events (mouse events made from touches, touches made from the mouse) are dropped, so
//   one press never arrives twice. Positions are converted to drawable pixels with the
//   origin at the bottom left, y up.
//   Escape and the Android back key queue the back key. F11 and Alt+Enter toggle
//   fullscreen. Closing the window ends the loop cleanly.
//
//   A hidden or minimized window (in the browser: a hidden tab) marks the engine's application
//   paused until it shows again.
//
// The loop runs one frame per RunFrame() call. RunMainLoop() calls a frame function until it
// answers false: a plain loop on the desktop, one call per animation frame in the browser
// (where it returns at once and the page's frame callback owns the function).
// RunWindow() runs a window that way until it closes.
//
// In the browser the window fills the page's canvas (the page sizes it with CSS) at the
// device's pixel ratio and follows its size (rotation, resizing). The page's back navigation
// reaches the open window's engine as the back key (the page calls the exported
// VeloranBrowserBack).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/core.h"

struct SDL_Window;

namespace engine {

struct WindowOptions {
    std::string title = "Veloran";
    /// Size in window points (the drawable may have more pixels on high-density screens).
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    bool highDpi = true;
    /// Stop after this many frames (0: run until closed).
    int maxFrames = 0;
    /// Save the frame numbered `screenshotFrame` (1-based) to this PNG file.
    std::string screenshotPath;
    int screenshotFrame = 1;
};

/// Close (destroy) the window before its engine goes.
class Window {
  public:
    /// Opens the window, gives the engine's Renderer (added when missing) the window's
    /// backend. Null (after a log line) when no window can be made.
    static std::unique_ptr<Window> Open(Engine& engine, const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Handles the pending events and runs one engine frame. False once the window closed
    /// (or the frame limit was reached); the frame is not run then.
    bool RunFrame();
    bool IsOpen() const { return open; }
    void Close() { open = false; }
    void ToggleFullscreen();
    bool IsFullscreen() const;
    uint64_t Frames() const { return frames; }
    /// Queues the back key, as Escape or a phone's back button does.
    void QueueBack() { engine.Input().QueueBack(); }

  private:
    Window(Engine& e, const WindowOptions& o) : engine(e), options(o) {}
    Engine& engine;
    WindowOptions options;
    SDL_Window* window = nullptr;
    RealtimeClock clock;
    bool open = true;
    bool pointerDown = false;
    int64_t finger = -1;  // the finger that drives the pointer, -1 for none
    uint64_t frames = 0;
    void HandleEvents();
    Vec2 FromWindowPoint(float x, float y) const;
    Vec2 FromTouch(float nx, float ny) const;
    void SetTouchMode(bool on);
};

/// Opens a window and runs the engine in it until it closes. Returns a process exit code.
int RunWindow(Engine& engine, const WindowOptions& options);

/// Calls `frame` once per display frame until it answers false (see above), then
/// `finished` (if given) once, with the frame function already destroyed.
void RunMainLoop(std::function<bool()> frame, std::function<void()> finished = {});

}  // namespace engine
