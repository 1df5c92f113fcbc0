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
// The loop runs one frame per RunFrame() call (a browser build calls it from its per-frame
// callback); RunWindow() calls it until the window closes.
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

}  // namespace engine
