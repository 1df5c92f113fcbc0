#pragma once
// Start-up of a game engine: systems, content, scenes and the game's components.
#include <memory>
#include <string>

#include "engine/core/core.h"

namespace engine::scene {
class Content;
}

namespace veloran_boot {

enum class Display {
    Window,    // a real window (the caller opens it after Boot)
    Headless,  // software rendering into memory: screenshots without a display
    None,      // no rendering at all (the fastest simulation)
};

struct BootOptions {
    std::string contentRoot;  // empty: the platform's content root
    Display display = Display::Window;
    int width = 1280, height = 720;
    uint32_t seed = 1;
    bool audioDevice = true;  // false: the null mixer (still tracks every source)
};

/// One running game: the engine with every system added, the content folder and the scene
/// loader installed. The first scene is not loaded yet.
struct Game {
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<engine::scene::Content> content;
};

/// Reads a screen size written "WIDTHxHEIGHT" (each 64 to 16384 pixels); false otherwise.
bool ParseSize(const std::string& text, int& width, int& height);

/// The one-line reason given when the content folder `root` does not exist.
std::string MissingContentMessage(const std::string& root);

/// Builds the game; null when the content folder cannot be used, with a one-line reason in
/// `error` (logged instead when `error` is null).
std::unique_ptr<Game> Boot(const BootOptions& options, std::string* error = nullptr);

}  // namespace veloran_boot
