#include "web_hooks.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

#include "event_json.h"

namespace {

EM_JS(int, VeloranPageWantsEvents, (), { return Module.veloranTestHooks ? 1 : 0; });
EM_JS(void, VeloranPushEvent, (const char* line), {
    (Module.veloranEvents = Module.veloranEvents || []).push(JSON.parse(UTF8ToString(line)));
});
EM_JS(void, VeloranPageReady, (), {
    if (Module.veloranReady) Module.veloranReady();
});
EM_JS(void, VeloranGameEnded, (), {
    if (Module.onGameEnded) Module.onGameEnded();
});

void Push(engine::Engine& e, std::string_view kind, std::string_view name,
          const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["t"] = e.Time().unscaledTime;
    line["game_t"] = e.Time().time;
    line["frame"] = e.Time().frameCount;
    line["kind"] = kind;
    line["name"] = name;
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    VeloranPushEvent(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

namespace WebHooks {

void Install(engine::Engine& e) {
    VeloranPageReady();
    if (!VeloranPageWantsEvents()) return;
    ViruVeveva::GameEvents::SetListener([&e](const ViruVeveva::GameEvent& ev) {
        Push(e, ev.kind, ev.name, veloran_boot::EventFieldsJson(ev));
    });
    e.AddSceneChangedListener([&e](int, int index) {
        nlohmann::ordered_json f = nlohmann::ordered_json::object();
        f["index"] = index;
        f["path"] = e.ActiveScenePath();
        Push(e, "scene", "active", f);
    });
}

void Remove() {
    if (VeloranPageWantsEvents()) ViruVeveva::GameEvents::SetListener(nullptr);
}

void Ended() {
    VeloranGameEnded();
}

}  // namespace WebHooks

#else

namespace WebHooks {
void Install(engine::Engine&) {}
void Remove() {}
void Ended() {}
}  // namespace WebHooks

#endif
