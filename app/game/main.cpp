// veloran: the game in a window. Starts on the logo scene (or the one given with --scene).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "boot.h"
#include "engine/platform/platform.h"
#include "engine/window/window.h"

namespace {

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "veloran: %s\n"
                 "usage: veloran [--scene N] [--fullscreen] [--size WxH] [--seed K]\n"
                 "               [--data-dir DIR] [--content-dir DIR] [--locale ll_RR]\n"
                 "               [--frames N] [--screenshot FILE]\n",
                 why.c_str());
    return 2;
}

bool ParseInt(const std::string& s, long& out) {
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = engine::Platform::ParseCommandLine(argc, argv);
    long scene = 0, frames = 0, seed = 1;
    engine::WindowOptions window;
    window.title = "Veloran";
    for (size_t i = 1; i < args.size(); ++i) {  // args[0] is the program
        const std::string& a = args[i];
        auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : ""; };
        if (a == "--scene") {
            if (!ParseInt(value(), scene) || scene < 0) return Usage("--scene needs a build index");
        } else if (a == "--fullscreen") {
            window.fullscreen = true;
        } else if (a == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &window.width, &window.height) != 2 ||
                window.width < 64 || window.height < 64)
                return Usage("--size needs WIDTHxHEIGHT");
        } else if (a == "--seed") {
            if (!ParseInt(value(), seed)) return Usage("--seed needs a number");
        } else if (a == "--frames") {
            if (!ParseInt(value(), frames) || frames < 1) return Usage("--frames needs a count");
        } else if (a == "--screenshot") {
            window.screenshotPath = value();
            if (window.screenshotPath.empty()) return Usage("--screenshot needs a file");
        } else {
            return Usage("unknown option \"" + a + "\"");
        }
    }
    window.maxFrames = static_cast<int>(frames);
    if (!window.screenshotPath.empty()) {
        window.screenshotFrame = frames > 0 ? static_cast<int>(frames) : 120;
        if (frames == 0) window.maxFrames = window.screenshotFrame;
    }

    veloran_boot::BootOptions options;
    options.seed = static_cast<uint32_t>(seed);
    options.width = window.width;
    options.height = window.height;
    // Every run's log also goes to a file in the data folder, for reports from players.
    engine::Log::SetFile(engine::Platform::DataPath("veloran.log"));
    std::string error;
    auto game = veloran_boot::Boot(options, &error);
    if (!game) {
        engine::Log::Errorf("{}", error);
        return 1;
    }
    engine::Engine& e = *game->engine;
    if (scene >= e.SceneCount()) return Usage("--scene is past the last scene of the build");

    auto win = engine::Window::Open(e, window);
    if (!win) return 1;
    e.LoadSceneNow(static_cast<int>(scene));
    while (win->RunFrame() && !engine::Platform::QuitRequested()) {
    }
    return 0;
}
