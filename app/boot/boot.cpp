/*
 * Turns a set of start-up options into an engine that is ready to load its first scene. Boot
 * settles the content folder first and gives up before building anything if it is not a directory.
 * It then creates and seeds the engine, gathers the audio, cloud save and display choices in one
 * options struct and hands that over to AddSystems. Component registration and the scene loader
 * come last, and the loader shares its Content with the returned Game.
 */
#include "boot.h"

#include <fmt/format.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/cloud/cloud.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/systems/systems.h"

namespace veloran_boot {

// Leaves `width` and `height` untouched unless both halves pass, so a caller's defaults survive
// bad input.
bool ParseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    auto number = [](const std::string& s, int& out) {
        // Digits only and at most five of them, so stoi cannot overflow; the test on `x` above
        // keeps both halves from being empty. "1280x720x2" splits into "1280" and "720x2", and the
        // second x refuses it.
        if (s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::stoi(s);
        return out >= 64 && out <= 16384;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

std::string MissingContentMessage(const std::string& root) {
    return fmt::format(
        "the content folder \"{}\" does not exist (reinstall the game, or name the folder with "
        "--content-dir or VELORAN_CONTENT_DIR)",
        root);
}

std::unique_ptr<Game> Boot(const BootOptions& options, std::string* error) {
    std::string root = options.contentRoot.empty() ? engine::platform::Resources::ContentRoot()
                                                   : options.contentRoot;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::string why = MissingContentMessage(root);
        if (error)
            *error = std::move(why);
        else
            engine::Log::Errorf("{}", why);
        return nullptr;
    }
    auto game = std::make_unique<Game>();
    game->engine = std::make_unique<engine::Engine>();
    engine::Engine& e = *game->engine;
    // Every loader of this engine reads from the one content folder.
    engine::platform::Resources::SetContentRoot(root);
    engine::physics::PhysicsSettings::Load(root + "/ProjectSettings/physics.json");
    e.Random().Seed(options.seed);

    engine::SystemOptions systems;
    systems.audio =
        options.audioDevice ? engine::audio::AudioBackend::Auto : engine::audio::AudioBackend::Null;
    systems.cloud = std::make_unique<engine::cloud::FolderCloudSave>();
    // Only the headless backend takes its size from the options here. Display::None matches
    // neither branch and leaves the display fields as SystemOptions sets them.
    if (options.display == Display::Headless) {
        systems.display = engine::SystemOptions::Display::Backend;
        systems.renderBackend =
            engine::render::CreateHeadlessBackend(options.width, options.height);
    } else if (options.display == Display::Window) {
        systems.display = engine::SystemOptions::Display::Window;
    }
    engine::AddSystems(e, std::move(systems));

    engine::scene::RegisterBuiltinComponents();
    game->content = std::make_shared<engine::scene::Content>(root);
    engine::scene::InstallScenes(e, game->content);
    return game;
}

}  // namespace veloran_boot
