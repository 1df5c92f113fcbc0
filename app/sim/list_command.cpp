// veloran-sim list --scene N: loads a scene headless and prints one JSON line per object, in
// hierarchy order, with its path, tag, layer, active flag, world position and components.
#include <fmt/format.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "boot.h"
#include "commands.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "sim_input.h"
#include "sim_options.h"

namespace sim {

namespace {

/// The class name without its namespace ("Veloran::TrafficLight" -> "TrafficLight").
std::string ClassName(const engine::Component& c) {
    // `typeid` on a reference yields the object's real class, so a component held as
    // `engine::Component` still gets its own name.
    std::string name = engine::scene::detail::TypeName(typeid(c));
    // The search for "::" runs backwards from the first '<', so a namespace inside template
    // arguments is not cut at: "A::Box<B::C>" gives "Box<B::C>". Without a '<', `lt` is npos and
    // the whole name is searched.
    const size_t lt = name.find('<');
    const size_t colons = name.rfind("::", lt);
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

// A layer without a name is printed as its number, so layer 9 becomes "9" and the field is never
// empty.
std::string LayerName(int layer) {
    std::string name = engine::physics::PhysicsSettings::LayerName(layer);
    return name.empty() ? std::to_string(layer) : name;
}

}  // namespace

int ListCommand(const std::vector<std::string>& args) {
    ListOptions options;
    std::string error;
    if (!ParseListOptions(args, options, error)) {
        std::fputs(fmt::format("veloran-sim list: {}\n", error).c_str(), stderr);
        return 2;
    }
    engine::Log::SetStderr(false);
    veloran_boot::BootOptions boot;
    boot.contentRoot = options.contentDir;
    boot.display = veloran_boot::Display::None;
    boot.audioDevice = false;
    std::unique_ptr<veloran_boot::Game> game = veloran_boot::Boot(boot, &error);
    if (!game) {
        std::fputs(fmt::format("veloran-sim list: {}\n", error).c_str(), stderr);
        return 1;
    }
    engine::Engine& e = *game->engine;
    engine::render::Screen::SetSize(boot.width, boot.height);
    // The number of scenes is known only after the boot, so the upper bound is tested here and not
    // while parsing. With 5 scenes, 4 is the last index accepted.
    if (options.scene >= e.SceneCount()) {
        std::fputs(fmt::format("veloran-sim list: --scene {}: the build has {} scenes (0 to {})\n",
                               options.scene, e.SceneCount(), e.SceneCount() - 1)
                       .c_str(),
                   stderr);
        return 2;
    }
    std::string lastError;
    // Log output to stderr is off, so this sink keeps the latest error text for the message below.
    // It refers to a local variable and is removed as soon as the load is over.
    const int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) lastError = text;
    });
    e.LoadSceneNow(options.scene);
    engine::Log::RemoveSink(sink);
    if (!e.ActiveSceneLoaded()) {
        std::fputs(fmt::format("veloran-sim list: scene {} ({}) did not load: {}\n", options.scene,
                               e.ActiveScenePath(), lastError)
                       .c_str(),
                   stderr);
        return 1;
    }

    // A `std::function` rather than `auto`, because the lambda calls itself for the children. Each
    // call passes its own path down as the prefix, giving "Root/Child/Leaf"; siblings of the same
    // name share a path.
    std::function<void(const engine::GameObject&, const std::string&)> print =
        [&](const engine::GameObject& o, const std::string& prefix) {
            const std::string path = prefix.empty() ? o.Name() : prefix + "/" + o.Name();
            nlohmann::ordered_json line = nlohmann::ordered_json::object();
            line["path"] = path;
            line["name"] = o.Name();
            line["tag"] = o.Tag();
            line["layer"] = LayerName(o.Layer());
            line["active"] = o.ActiveInHierarchy();
            const engine::Vec3 p = o.Position();
            line["position"] = {p.x, p.y};
            nlohmann::ordered_json comps = nlohmann::ordered_json::array();
            for (const auto& c : o.Components()) comps.push_back(ClassName(*c));
            line["components"] = comps;
            // An indent of -1 keeps the object on one line, which JSON Lines output needs. The
            // `replace` handler swaps invalid UTF-8 in a name for U+FFFD, where the default
            // handler would throw.
            std::fputs((line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n")
                           .c_str(),
                       stdout);
            for (const engine::GameObject* c : o.Children()) print(*c, path);
        };
    // A root already marked as destroyed is left out together with everything below it.
    for (const engine::GameObject* root : e.Roots())
        if (!root->IsDestroyed()) print(*root, "");
    return 0;
}

}  // namespace sim
