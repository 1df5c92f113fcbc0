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
//   Size and place: a window asked for without a size opens at the largest 16:9 (landscape
//   display) or 9:16 (portrait display) size that fits nine tenths of the display's usable
//   area (the screen less panels and docks). A size or place asked for (say remembered from
//   the last run) is shrunk to fit that area and moved onto it when it would stick out.
//   Placement() answers the windowed size and place, kept while fullscreen, for the next run.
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

namespace engine::window {

/// A window's place and size in window points on the desktop, and its fullscreen flag.
struct WindowPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool fullscreen = false;
};

/// An area of the desktop in window points.
struct DesktopRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/// The window size and place for a display whose usable area is `usable`: `wanted` (a size
/// of 0 asks for the fitted default; `hasPosition` false centres the window) shrunk to fit the
/// area, its shape kept, and moved onto it.
WindowPlacement FitWindow(const WindowPlacement& wanted, bool hasPosition,
                          const DesktopRect& usable);

struct WindowOptions {
    std::string title;
    /// Size in window points (the drawable may have more pixels on high-density screens);
    /// 0 by 0 fits the display (see above).
    int width = 1280, height = 720;
    /// Where to put the window's top-left corner; centred when not given.
    bool hasPosition = false;
    int x = 0, y = 0;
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
    /// Opens the window and gives the engine's Renderer (engine::AddSystems with the window
    /// display) the window's backend. Null (after a log line) when no window can be made.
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
    /// The windowed size and place (the last ones before fullscreen while fullscreen) and
    /// whether the window is fullscreen now.
    WindowPlacement Placement() const;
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
    WindowPlacement windowed;  // last size and place seen while not fullscreen
    void HandleEvents();
    void RememberWindowed();
    Vec2 FromWindowPoint(float x, float y) const;
    Vec2 FromTouch(float nx, float ny) const;
    void SetTouchMode(bool on);
};

/// The placement of the last run from the preference store (keys "window.x", "window.y",
/// "window.width", "window.height", "window.fullscreen"), put into `options` where the store
/// holds it: the size unless `keepSize`, the fullscreen flag unless `keepFullscreen`, and the
/// place. FitWindow still fits what is restored to the display it opens on.
void RestoreWindowPlacement(WindowOptions& options, bool keepSize, bool keepFullscreen);
/// Writes the window's placement (Window::Placement) to the preference store.
void SaveWindowPlacement(const Window& window);

/// Opens a window and runs the engine in it until it closes. Returns a process exit code.
int RunWindow(Engine& engine, const WindowOptions& options);

/// Calls `frame` once per display frame until it answers false (see above), then
/// `finished` (if given) once, with the frame function already destroyed.
void RunMainLoop(std::function<bool()> frame, std::function<void()> finished = {});

}  // namespace engine::window
