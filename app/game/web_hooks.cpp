/*
 * Lets the browser page follow the running game; outside Emscripten the same functions are empty.
 * Install reports that the game is ready, and only if the page asked for test hooks does it keep
 * the engine in `testedEngine` and forward game events and scene changes as JSON. The exported
 * lookups depend on that pointer too and answer with an empty string or -1 while it is null. The
 * pointer is borrowed, so Remove has to run while the engine still exists.
 */
#include "web_hooks.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "Game/Traffic/Cars.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "event_json.h"

namespace {

engine::Engine* testedEngine = nullptr;  // set while the page's test hooks are on

EM_JS(int, VeloranPageWantsEvents, (), { return Module.veloranTestHooks ? 1 : 0; });
// Creates the page's array on the first event. The text is parsed during the call, so the C++
// string need not outlive it.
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
    // Copied after the stamps into the same object, so an event field named like one of them, such
    // as "frame", replaces its value.
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Invalid UTF-8 in a name or field is replaced instead of making dump throw. The temporary
    // string lives until the call returns.
    VeloranPushEvent(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

namespace WebHooks {

void Install(engine::Engine& e) {
    VeloranPageReady();
    if (!VeloranPageWantsEvents()) return;
    testedEngine = &e;
    // Holds the engine by reference, which is why Remove clears the listener.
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
    // Does nothing when the hooks were never on or are already off, so it can be called on every
    // way out.
    if (!testedEngine) return;
    ViruVeveva::GameEvents::SetListener(nullptr);
    testedEngine = nullptr;
}

void Ended() {
    VeloranGameEnded();
}

}  // namespace WebHooks

namespace {

/// A screen point (pixels, y up) as the page's CSS pixels from the top left, as JSON.
const char* PagePoint(engine::Vec2 screen) {
    // Static so that the returned pointer outlives the call. The next call overwrites the text, so
    // the page must copy it before asking again.
    static std::string out;
    // The lower bound keeps the divisions below away from zero. With a scale of 2 and a height of
    // 1440, the point (200, 1240) becomes x 100, y 100.
    const float dpi = std::max(0.01f, engine::render::Screen::DpiScale());
    out = nlohmann::json{{"x", screen.x / dpi},
                         {"y", (engine::render::Screen::Height() - screen.y) / dpi}}
              .dump();
    return out.c_str();
}

}  // namespace

// The page's tests ask where to touch: the centre of a named object (a UI element's rectangle,
// or a world object's position through the main camera), or a world point. Empty when there
// is no such object (or no test hooks).
extern "C" EMSCRIPTEN_KEEPALIVE const char* VeloranLocate(const char* nameOrPath) {
    if (!testedEngine) return "";
    engine::GameObject* o = testedEngine->Find(nameOrPath);
    if (!o) return "";
    engine::ui::UIRect rect;
    // A UI element answers with its rectangle's centre. Without a RectTransform, or when
    // ScreenRect returns false, the object's position goes through the main camera instead.
    if (const auto* rt = o->GetComponent<engine::ui::RectTransform>(); rt && rt->ScreenRect(rect))
        return PagePoint(rect.Center());
    const engine::render::Camera* cam = engine::render::Camera::Main();
    return cam ? PagePoint(cam->WorldToScreen(o->Position().XY())) : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* VeloranLocateWorld(float x, float y) {
    const engine::render::Camera* cam = engine::render::Camera::Main();
    return testedEngine && cam ? PagePoint(cam->WorldToScreen({x, y})) : "";
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* VeloranLocateCar(int instanceId) {
    const engine::render::Camera* cam = engine::render::Camera::Main();
    if (!testedEngine || !cam) return "";
    // Ids are compared as int because that is the type the page passes in; a linear search is
    // enough for a test query.
    for (Veloran::Cars* car : testedEngine->FindAll<Veloran::Cars>())
        if (static_cast<int>(car->Object().InstanceId()) == instanceId)
            return PagePoint(cam->WorldToScreen(car->Object().Position().XY()));
    return "";
}

// -1 means the hooks are off, which keeps that case apart from a clock still at 0.
extern "C" EMSCRIPTEN_KEEPALIVE double VeloranGameTime() {
    return testedEngine ? testedEngine->Time().time : -1;
}

#else

namespace WebHooks {
// Empty versions, so the game's main can call the hooks on the desktop without a platform check.
void Install(engine::Engine&) {}
void Remove() {}
void Ended() {}
}  // namespace WebHooks

#endif
