// Controller files: parsing, validation and the shared cache.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/anim.h"
#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace engine::anim {

using nlohmann::json;

namespace {

// Carries one error message from the helpers up to Controller::Parse, which catches it and turns
// it into a log line. It is not a std::exception, so only a handler that names this type (or a
// catch-all) receives it.
struct ParseError {
    std::string what;
};

// Being noreturn lets callers treat a failed check as the end of the path: ParseProperty closes
// with a Fail call and needs no return value after it.
[[noreturn]] void Fail(std::string what) {
    throw ParseError{std::move(what)};
}

// A number that fits a float with room to compute with (a larger one would be undefined to
// convert, or turn lengths and times into infinities).
float Number(const json& v, const char* what) {
    // The kind is tested before get, so a string or null gives a message with the field's name
    // instead of the JSON library's own type error.
    if (!v.is_number()) Fail(fmt::format("{} must be a number", what));
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e30)
        Fail(fmt::format("{} must be a number of sensible size, not {}", what, d));
    return static_cast<float>(d);
}

// With two numbers z becomes 0, so [3, 4] reads as (3, 4, 0). The size test comes first because
// the elements are then read by index.
Vec3 ParseVec(const json& v, const char* what) {
    if (!v.is_array() || v.size() < 2 || v.size() > 3)
        Fail(fmt::format("{} must be [x, y] or [x, y, z]", what));
    return {Number(v[0], what), Number(v[1], what), v.size() == 3 ? Number(v[2], what) : 0.0f};
}

// Accepts a hex string or a list of numbers, and alpha is 1 when a list leaves it out. List
// components pass only the size check in Number; they are not clamped to 0..1 here.
Color ParseColor(const json& v) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        // Six or eight digits, counted after the optional '#', are also what keeps x from
        // overflowing: eight hex digits fill its 32 bits exactly.
        if (s.size() != 6 && s.size() != 8) Fail("colour must be \"#rrggbb\" or \"#rrggbbaa\"");
        uint32_t x = 0;
        for (char c : s) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) Fail("colour must be \"#rrggbb\" or \"#rrggbbaa\"");
            x = x * 16 + static_cast<uint32_t>(d);
        }
        if (s.size() == 6) return Color::FromHex(x);
        // The last two digits are alpha and the six before them the colour: "#ff000080" gives x =
        // 0xff000080, so the colour is 0xff0000 and alpha is 128 / 255, about 0.5.
        return Color::FromHex(x >> 8, static_cast<float>(x & 255) / 255.0f);
    }
    if (!v.is_array() || v.size() < 3 || v.size() > 4)
        Fail("colour must be [r, g, b] or [r, g, b, a]");
    return {Number(v[0], "colour"), Number(v[1], "colour"), Number(v[2], "colour"),
            v.size() == 4 ? Number(v[3], "colour") : 1.0f};
}

// Names match exactly, including case. An unknown one rejects the whole controller instead of
// dropping the track.
TrackProperty ParseProperty(const std::string& p) {
    if (p == "sprite") return TrackProperty::Sprite;
    if (p == "color" || p == "colour") return TrackProperty::Color;
    if (p == "alpha") return TrackProperty::Alpha;
    if (p == "scale") return TrackProperty::Scale;
    if (p == "position") return TrackProperty::Position;
    if (p == "active") return TrackProperty::Active;
    Fail(fmt::format("unknown track property \"{}\"", p));
}

}  // namespace

// Matches the id of the bare name or of "layer.state", so either spelling can be used to refer to
// a state. Answers the index of the first match, or -1.
int Layer::FindState(int id) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].shortId == id || states[i].fullId == id) return static_cast<int>(i);
    return -1;
}

// The index found here is valid in triggerNames too, because Parse adds to both lists together.
int Controller::FindTrigger(int id) const {
    for (size_t i = 0; i < triggerIds.size(); ++i)
        if (triggerIds[i] == id) return static_cast<int>(i);
    return -1;
}

// All or nothing: the result is a complete controller, or null after one logged error. States are
// read before the transitions of their layer, since transitions are stored as state indices.
std::shared_ptr<const Controller> Controller::Parse(std::string_view text,
                                                    const std::string& sourceName) {
    json doc;
    std::string jsonError;
    if (!ParseJson(text, doc, jsonError)) {
        Log::Errorf("Animation controller '{}': {}", sourceName, jsonError);
        return nullptr;
    }
    auto c = std::make_shared<Controller>();
    c->source = sourceName;
    try {
        if (!doc.is_object()) Fail("the file must hold one object");
        // Without a "name" the file name serves, less its folder and extension: "anim/hero.json"
        // gives "hero". A name that is not a string throws and ends in the json::exception handler
        // below.
        c->name = doc.value("name", std::filesystem::path(sourceName).stem().string());
        // Registers a trigger once and answers its id. Transitions call it as well, so a trigger
        // they mention need not be listed under "triggers", and listing it twice leaves one entry.
        auto addTrigger = [&](const std::string& n) {
            int id = NameToId(n);
            if (c->FindTrigger(id) >= 0) return id;
            c->triggerNames.push_back(n);
            c->triggerIds.push_back(id);
            return id;
        };
        if (doc.contains("triggers")) {
            if (!doc["triggers"].is_array()) Fail("\"triggers\" must be a list of names");
            for (const json& t : doc["triggers"]) {
                if (!t.is_string()) Fail("\"triggers\" must be a list of names");
                addTrigger(t.get<std::string>());
            }
        }
        if (!doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].empty())
            Fail("\"layers\" must be a non-empty list");

        for (const json& jl : doc["layers"]) {
            Layer layer;
            layer.name = jl.value("name", std::string("Base Layer"));
            // The contains test must come first: jl is const, and operator[] on a const JSON
            // object requires the key to exist.
            if (!jl.contains("states") || !jl["states"].is_array() || jl["states"].empty())
                Fail(fmt::format("layer \"{}\" needs a non-empty \"states\" list", layer.name));
            for (const json& js : jl["states"]) {
                State st;
                st.name = js.at("name").get<std::string>();
                if (st.name.empty()) Fail("a state needs a name");
                st.shortId = NameToId(st.name);
                st.fullId = NameToId(layer.name + "." + st.name);
                // Checked before this state is added, so it cannot find itself. Uniqueness holds
                // within a layer only; another layer may reuse the name.
                if (layer.FindState(st.shortId) >= 0)
                    Fail(fmt::format("state \"{}\" is defined twice", st.name));
                st.loop = js.value("loop", true);
                st.speed = js.contains("speed") ? Number(js["speed"], "speed") : 1.0f;
                // Latest key time over all tracks of this state, used as its length when the file
                // gives none.
                float lastKey = 0;
                // value() returns a copy, or an empty list when there are no tracks. The loop
                // keeps that copy alive, which the references jt, keys and jk depend on.
                for (const json& jt : js.value("tracks", json::array())) {
                    Track tr;
                    tr.path = jt.value("path", std::string());
                    tr.property = ParseProperty(jt.at("property").get<std::string>());
                    const json& keys = jt.at("keys");
                    if (!keys.is_array() || keys.empty())
                        Fail(fmt::format("a track of state \"{}\" has no keys", st.name));
                    for (const json& jk : keys) {
                        Key k;
                        k.time = jk.contains("t") ? Number(jk["t"], "key time") : 0.0f;
                        if (k.time < 0) Fail("key times must not be negative");
                        const json& v = jk.at("value");
                        // The property decides which member of the key is filled: sprite, color,
                        // number or vec. Whoever reads a key has to go by the track's property in
                        // the same way.
                        switch (tr.property) {
                            case TrackProperty::Sprite: {
                                if (!v.is_string()) Fail("a sprite key needs a sprite name");
                                std::string sn = v.get<std::string>();
                                auto it =
                                    std::find(c->spriteNames.begin(), c->spriteNames.end(), sn);
                                // The index is taken before the name is added: a new name yields
                                // the current list size, which is where push_back then puts it.
                                // With two names stored, a third gets 2. Both uses of the iterator
                                // precede push_back, which would invalidate it.
                                k.sprite = static_cast<int>(it - c->spriteNames.begin());
                                if (it == c->spriteNames.end()) c->spriteNames.push_back(sn);
                                break;
                            }
                            case TrackProperty::Color:
                                k.color = ParseColor(v);
                                break;
                            case TrackProperty::Alpha:
                                k.number = Number(v, "alpha");
                                break;
                            case TrackProperty::Scale:
                                k.vec = ParseVec(v, "scale");
                                break;
                            case TrackProperty::Position:
                                k.vec = ParseVec(v, "position");
                                break;
                            case TrackProperty::Active:
                                if (!v.is_boolean()) Fail("an active key needs true or false");
                                // On and off are held as 1 and 0 in the same member that alpha
                                // uses.
                                k.number = v.get<bool>() ? 1.0f : 0.0f;
                                break;
                        }
                        lastKey = std::max(lastKey, k.time);
                        tr.keys.push_back(k);
                    }
                    // Keys may stand in any order in the file. The sort is stable, so keys with
                    // equal times keep their file order; keys without "t" all count as time 0 and
                    // stay in sequence.
                    std::stable_sort(tr.keys.begin(), tr.keys.end(),
                                     [](const Key& a, const Key& b) { return a.time < b.time; });
                    st.tracks.push_back(std::move(tr));
                }
                st.length = js.contains("length") ? Number(js["length"], "length") : lastKey;
                // Keeps the length above zero. A state with no tracks, or with its only key at
                // time 0, has lastKey 0 and so lasts 1; an explicit zero or negative length is
                // replaced too.
                if (st.length <= 0) st.length = 1;
                // Runs on across states and layers, so in the end no state has more tracks than
                // this.
                c->maxTracks = std::max(c->maxTracks, st.tracks.size());
                layer.states.push_back(std::move(st));
            }

            // Shared by the per-state lists and "anyState". It captures layer by reference and
            // looks up targets there, so a transition can only lead to a state of its own layer.
            auto parseTransitions = [&](const json& list, std::vector<Transition>& out,
                                        const std::string& owner) {
                if (!list.is_array()) Fail(fmt::format("transitions of {} must be a list", owner));
                for (const json& jt : list) {
                    Transition t;
                    std::string to = jt.at("to").get<std::string>();
                    t.to = layer.FindState(NameToId(to));
                    if (t.to < 0)
                        Fail(fmt::format("transition of {} goes to unknown state \"{}\"", owner,
                                         to));
                    if (jt.contains("trigger"))
                        t.trigger = addTrigger(jt["trigger"].get<std::string>());
                    if (jt.contains("exitTime")) t.exitTime = Number(jt["exitTime"], "exitTime");
                    // Read after "exitTime" so that "onEnd" wins: an entry with exitTime 0.5 and
                    // onEnd true ends up with 1.
                    if (jt.value("onEnd", false)) t.exitTime = 1;
                    t.canTransitionToSelf = jt.value("toSelf", false);
                    out.push_back(t);
                }
            };
            // Transitions name states, so they are read once every state exists.
            size_t si = 0;
            // The second pass pairs JSON entries with layer.states by position. That holds because
            // the first pass added exactly one state per entry, in order, or threw.
            for (const json& js : jl["states"]) {
                if (js.contains("transitions"))
                    parseTransitions(js["transitions"], layer.states[si].transitions,
                                     "state \"" + layer.states[si].name + "\"");
                ++si;
            }
            if (jl.contains("anyState"))
                parseTransitions(jl["anyState"], layer.anyState, "any state");
            if (jl.contains("default")) {
                std::string d = jl["default"].get<std::string>();
                // Resolved to an index like a transition target, so the bare and the "layer.state"
                // spelling both work.
                layer.defaultState = layer.FindState(NameToId(d));
                if (layer.defaultState < 0) Fail(fmt::format("unknown default state \"{}\"", d));
            }
            c->layers.push_back(std::move(layer));
        }
    } catch (const ParseError& e) {
        // Returning null here drops the half-filled controller, so callers never see one with some
        // layers missing.
        Log::Errorf("Animation controller '{}': {}", sourceName, e.what);
        return nullptr;
    } catch (const json::exception& e) {
        // Reached when at() misses a required key such as "to" or "keys", or when a value has the
        // wrong type for get or value.
        Log::Errorf("Animation controller '{}': malformed entry ({})", sourceName, e.what());
        return nullptr;
    }
    return c;
}

namespace {
// The current engine's controllers: a new engine reads the files again.
struct ControllerCache {
    std::map<std::string, std::shared_ptr<const Controller>> controllers;
};
// Returns a reference to the engine's own map, so entries added through it persist for later
// calls.
std::map<std::string, std::shared_ptr<const Controller>>& Cache() {
    return Engine::Current().Context<ControllerCache>().controllers;
}
}  // namespace

// Relative paths are taken from the content root. Each file is parsed once per engine, and later
// calls share the same read-only controller.
std::shared_ptr<const Controller> LoadController(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::path(platform::Resources::ContentRoot()) / p;
    // Normalising makes spellings such as "anim/../hero.json" and "hero.json" share one entry. It
    // works on the text alone, so symbolic links are not resolved.
    std::string key = p.lexically_normal().string();
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        Log::Errorf("Animation controller '{}' not found", path);
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto c = Controller::Parse(text.str(), path);
    // Only successes are kept. After a failure the next call reads the file again, and logs again
    // if it still fails.
    if (c) cache[key] = c;
    return c;
}

}  // namespace engine::anim
