// veloran: the game in a window. Starts on the logo scene (or the one given with --scene).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "boot.h"
#include "engine/platform/platform.h"
#include "engine/window/window.h"
#include "web_hooks.h"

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

    // The game starts once the saved data can be read (in the browser it is loaded from the
    // browser's storage first); the frame loop runs from the start and waits for it.
    struct Session {
        std::unique_ptr<veloran_boot::Game> game;
        std::unique_ptr<engine::Window> win;  // destroyed before its game
        bool ready = false;
        int exitCode = 0;
        ~Session() {
            WebHooks::Remove();
            win.reset();
        }
    };
    auto session = std::make_shared<Session>();
    engine::Platform::LoadDataFolder([session, options, window, scene] {
        session->ready = true;
#ifndef __EMSCRIPTEN__
        // Every run's log also goes to a file in the data folder, for reports from players
        // (a browser has its console instead, and its storage is small).
        engine::Log::SetFile(engine::Platform::DataPath("veloran.log"));
#endif
        session->game = veloran_boot::Boot(options);
        if (!session->game) {
            session->exitCode = 1;
            return;
        }
        engine::Engine& e = *session->game->engine;
        if (scene >= e.SceneCount()) {
            session->exitCode = Usage("--scene is past the last scene of the build");
            return;
        }
        session->win = engine::Window::Open(e, window);
        if (!session->win) {
            session->exitCode = 1;
            return;
        }
        WebHooks::Install(e);
        e.LoadSceneNow(static_cast<int>(scene));
    });
    engine::RunMainLoop(
        [session] {
            if (!session->ready) return true;
            if (!session->win) return false;
            return session->win->RunFrame() && !engine::Platform::QuitRequested();
        },
        [] { WebHooks::Ended(); });
    return session->exitCode;
}
