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

const char* const kHelp =
    "usage: veloran [options]\n"
    "  --size WxH          window size in pixels (default: the last run's, or the largest\n"
    "                      that fits the screen, turned as the screen is)\n"
    "  --fullscreen        start fullscreen (F11 or Alt+Enter switch it while playing)\n"
    "  --scene N           start on scene N: 0 logo, 1 main menu, 2 tutorial, 3 on levels\n"
    "  --locale LL[_RR]    language of the texts, such as de or pt_BR (default: the system's)\n"
    "  --data-dir DIR      folder of the saves, the preferences and veloran.log\n"
    "                      (default: $XDG_DATA_HOME/veloran or ~/.local/share/veloran)\n"
    "  --content-dir DIR   folder of the game's content (default: found next to the program)\n"
    "  --seed K            seed of the random numbers (default 1)\n"
    "  --frames N          quit after N frames\n"
    "  --screenshot FILE   save frame N of --frames (default 120) as a PNG and quit\n"
    "  -h, --help          print this and exit\n"
    "controls: click or touch; Esc or the Android back key goes back; F11 or Alt+Enter\n"
    "switches fullscreen\n";

/// One line on stderr naming the problem; the exit code of a bad command line.
int Bad(const std::string& why) {
    std::fprintf(stderr, "veloran: %s (see veloran --help)\n", why.c_str());
    return 2;
}

// Rejects empty text and anything after the number, such as "8x". Unlike the result, out is
// written even on failure; each caller then leaves through Usage and never reads it.
bool ParseInt(const std::string& s, long& out) {
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && *end == '\0';
}

/// The flags the platform layer applies must carry a usable value: checked here first so a
/// bad one stops the game instead of being ignored.
bool CheckPlatformFlags(int argc, char** argv, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        for (const char* name : {"--data-dir", "--content-dir", "--locale"}) {
            const std::string n = name;
            std::string value;
            if (a == n) {
                value = i + 1 < argc ? argv[i + 1] : "";
                ++i;
            } else if (a.rfind(n + "=", 0) == 0) {
                value = a.substr(n.size() + 1);
            } else {
                continue;
            }
            if (value.empty()) {
                why = n + " needs a value";
                return false;
            }
            if (n == "--locale" && !engine::platform::Locale::Parse(value)) {
                why = "--locale \"" + value + "\" is not a language such as de or pt_BR";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    std::string why;
    if (!CheckPlatformFlags(argc, argv, why)) return Bad(why);
    std::vector<std::string> args = engine::platform::ParseCommandLine(argc, argv);
    long scene = 0, frames = 0, seed = 1;
    bool sizeGiven = false, fullscreenGiven = false;
    engine::window::WindowOptions window;
    window.title = "Veloran";
    window.width = window.height = 0;           // fit the display unless given or remembered
    for (size_t i = 1; i < args.size(); ++i) {  // args[0] is the program
        const std::string& a = args[i];
        auto value = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : ""; };
        if (a == "--scene") {
            if (!ParseInt(value(), scene) || scene < 0) return Bad("--scene needs a scene number");
        } else if (a == "--fullscreen") {
            window.fullscreen = true;
            fullscreenGiven = true;
        } else if (a == "--size") {
            if (!veloran_boot::ParseSize(value(), window.width, window.height))
                return Bad("--size needs WIDTHxHEIGHT in pixels, such as 1280x720");
            sizeGiven = true;
        } else if (a == "--seed") {
            if (!ParseInt(value(), seed)) return Bad("--seed needs a whole number");
        } else if (a == "--frames") {
            if (!ParseInt(value(), frames) || frames < 1) return Bad("--frames needs a count");
        } else if (a == "--screenshot") {
            window.screenshotPath = value();
            if (window.screenshotPath.empty()) return Bad("--screenshot needs a file name");
        } else {
            return Bad("unknown option \"" + a + "\"");
        }
    }
    window.maxFrames = static_cast<int>(frames);
    if (!window.screenshotPath.empty()) {
        window.screenshotFrame = frames > 0 ? static_cast<int>(frames) : 120;
        if (frames == 0) window.maxFrames = window.screenshotFrame;
    }
    veloran_boot::BootOptions options;
    options.seed = static_cast<uint32_t>(seed);
    // The game starts once the saved data can be read (in the browser it is loaded from the
    // browser's storage first); the frame loop runs from the start and waits for it.
    struct Session {
        std::unique_ptr<veloran_boot::Game> game;
        std::unique_ptr<engine::window::Window> win;  // destroyed before its game
        engine::window::WindowOptions window;
        bool ready = false;
        int exitCode = 0;
        ~Session() {
            WebHooks::Remove();
            win.reset();
        }
    };
    auto session = std::make_shared<Session>();
    session->window = window;
    engine::platform::LoadDataFolder([session, options, sizeGiven, fullscreenGiven,
                                      scene]() mutable {
        session->ready = true;
        engine::window::WindowOptions& opened = session->window;
#ifndef __EMSCRIPTEN__
        // Every run's log also goes to a file in the data folder, for reports from players
        // (a browser has its console instead, and its storage is small).
        engine::Log::SetFile(engine::platform::DataPath("veloran.log"));
#endif
        session->game = veloran_boot::Boot(options);
        if (!session->game) {
            session->exitCode = 1;
            return;
        }
#ifndef __EMSCRIPTEN__
        // The remembered window comes from the engine's preferences; a browser's page has its
        // own size.
        engine::window::RestoreWindowPlacement(opened, sizeGiven, fullscreenGiven);
#else
        (void)sizeGiven;
        (void)fullscreenGiven;
#endif
        engine::Engine& e = *session->game->engine;
        if (scene >= e.SceneCount()) {
            session->exitCode =
                Bad("--scene " + std::to_string(scene) + " is past the last scene of the build (" +
                    std::to_string(e.SceneCount() - 1) + ")");
            return;
        }
        session->win = engine::window::Window::Open(e, opened);
        if (!session->win) {
            session->exitCode = 1;
            return;
        }
        WebHooks::Install(e);
        e.LoadSceneNow(static_cast<int>(scene));
    });
    engine::window::RunMainLoop(
        [session] {
            if (!session->ready) return true;
            if (!session->win) return false;
            return session->win->RunFrame() && !engine::platform::QuitRequested();
        },
        [] { WebHooks::Ended(); });
#ifndef __EMSCRIPTEN__
    // A run limited to some frames is a scripted one (a screenshot, a check): it leaves the
    // player's window as it was.
    if (session->win && session->window.maxFrames == 0)
        engine::window::SaveWindowPlacement(*session->win);
#endif
    return session->exitCode;
}
