// Physics layers: names, the collision matrix and the settings file.
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/json.h"
#include "engine/physics/physics.h"

namespace engine::physics {
namespace {

// Each layer is one bit of a uint32_t mask, so this cannot grow past 32 without widening the
// masks.
constexpr int kLayers = PhysicsSettings::kLayerCount;

// The matrix is symmetric: bit j of masks[i] equals bit i of masks[j]. LayersCollide reads only
// one of the two, so changes to a pair must go through both. The index into names is the layer
// number.
struct LayerTable {
    std::array<std::string, kLayers> names;
    std::array<uint32_t, kLayers> masks{};
    uint32_t revision = 1;
};

// The built-in table: the same names and matrix as content/ProjectSettings/physics.json, so a
// missing or damaged file still leaves the game with the layers it expects.
LayerTable BuiltInTable() {
    LayerTable t;
    const char* names[] = {"Default",
                           "Ground",
                           "Bridge",
                           "Decoration",
                           "Water",
                           "UI",
                           "Effects",
                           "Markers",
                           "CarCollisionLayer1",
                           "CarCollisionLayer2",
                           "TrafficLight",
                           "ExtraVehicle",
                           "Train",
                           "Tram",
                           "Airplane",
                           "LaneProbe"};
    // The 16 names take layers 0 to 15. Layers 16 to 31 stay unnamed but still collide with
    // everything through the fill below.
    for (size_t i = 0; i < std::size(names); ++i) t.names[i] = names[i];
    t.masks.fill(0xFFFFFFFFu);
    // These are the positions of the two CarCollisionLayer names in the list above, so reordering
    // the names means changing them too. Afterwards masks[8] is 0xFFFFFDFF and masks[9] is
    // 0xFFFFFEFF.
    const int a = 8, b = 9;  // the two road levels' cars never touch each other
    t.masks[a] &= ~(1u << b);
    t.masks[b] &= ~(1u << a);
    return t;
}

// The current engine's table: a new engine starts from the built-in one.
struct LayerTableContext {
    LayerTable table = BuiltInTable();
};
// Looked up on each call because the table belongs to whichever engine is current; don't keep the
// reference across a change of engine.
LayerTable& Table() {
    return Engine::Current().Context<LayerTableContext>().table;
}

// Unnamed layers hold empty strings, so without the first test an empty name would match one of
// them, layer 16 in the built-in table. The match is exact, including case.
int Find(const LayerTable& t, std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < kLayers; ++i)
        if (t.names[i] == name) return i;
    return -1;
}

// Both indices must be 0 to 31, since a larger shift is undefined; callers check this. Switching
// off 2 and 5 clears bit 5 of masks[2] and bit 2 of masks[5]. With a equal to b it decides whether
// a layer touches itself.
void SetPair(LayerTable& t, int a, int b, bool on) {
    if (on) {
        t.masks[a] |= 1u << b;
        t.masks[b] |= 1u << a;
    } else {
        t.masks[a] &= ~(1u << b);
        t.masks[b] &= ~(1u << a);
    }
}

// Parses the file into `out`; answers an error text, or "" when it is sound.
std::string Parse(const std::string& path, LayerTable& out) {
    std::ifstream in(path, std::ios::binary);
    // Error texts are sentence endings: Load puts them after the file's path and before "; using
    // the built-in layers".
    if (!in) return "cannot be opened";
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    std::string jsonError;
    if (!ParseJson(ss.str(), j, jsonError)) return "has " + jsonError;
    if (!j.is_object()) return "is not a valid JSON object";
    const auto layers = j.find("layers");
    if (layers == j.end() || !layers->is_array()) return "has no \"layers\" array";
    // Must precede the loop below, which writes names[i] unchecked: 32 entries pass, 33 are
    // refused.
    if (layers->size() > static_cast<size_t>(kLayers))
        return fmt::format("names {} layers; at most {} exist", layers->size(), kLayers);
    // Everything is built in this local table and moved to the caller at the very end, so a failed
    // parse leaves out untouched.
    LayerTable t;
    for (size_t i = 0; i < layers->size(); ++i) {
        const auto& n = (*layers)[i];
        if (!n.is_string()) return fmt::format("layer {} is not a string", i);
        std::string name = n.get<std::string>();
        // Only earlier entries are filled in yet, so a hit is a real duplicate. Empty names may
        // repeat and still use up a number: ["Default", "", "Water"] makes Water layer 2.
        if (!name.empty() && Find(t, name) >= 0)
            return fmt::format("names the layer \"{}\" twice", name);
        t.names[i] = std::move(name);
    }
    // Also catches an empty array, which leaves every name blank.
    if (t.names[0].empty()) return "leaves layer 0 unnamed";
    bool defaultCollides = true;
    std::vector<std::pair<std::string, std::string>> disabled, enabled;
    if (auto m = j.find("collisionMatrix"); m != j.end()) {
        if (!m->is_object()) return "has a \"collisionMatrix\" that is not an object";
        if (auto d = m->find("defaultCollides"); d != m->end()) {
            if (!d->is_boolean()) return "has a \"defaultCollides\" that is not true or false";
            defaultCollides = d->get<bool>();
        }
        for (const char* key : {"disabledPairs", "enabledPairs"}) {
            auto p = m->find(key);
            if (p == m->end()) continue;
            if (!p->is_array()) return fmt::format("has a \"{}\" that is not an array", key);
            for (const auto& pair : *p) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                    !pair[1].is_string())
                    return fmt::format("has an entry of \"{}\" that is not two layer names", key);
                auto& list = std::string_view(key) == "disabledPairs" ? disabled : enabled;
                list.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
    }
    // The default fills whole masks first, then the pairs override single bits. Unnamed layers
    // keep the default, as no pair can name them.
    t.masks.fill(defaultCollides ? 0xFFFFFFFFu : 0u);
    auto apply = [&](const std::vector<std::pair<std::string, std::string>>& list, bool on) {
        for (const auto& [na, nb] : list) {
            int a = Find(t, na), b = Find(t, nb);
            // An unknown or empty name costs only its own pair; the rest of the file still loads.
            if (a < 0 || b < 0) {
                Log::Warningf(
                    "Physics settings \"{}\": the pair (\"{}\", \"{}\") names an unknown "
                    "layer; it is skipped",
                    path, na, nb);
                continue;
            }
            SetPair(t, a, b, on);
        }
    };
    // The order decides conflicts: a pair in both lists ends up colliding.
    apply(disabled, false);
    apply(enabled, true);
    out = std::move(t);
    return "";
}

}  // namespace

bool PhysicsSettings::Load(const std::string& path) {
    LayerTable t;
    std::string error = Parse(path, t);
    LayerTable& table = Table();
    // Taken before the table is replaced, because both replacements arrive with revision 1. From
    // revision 4 the result is 5; falling back to 1 could look unchanged to a world that last saw
    // 1.
    const uint32_t rev = table.revision + 1;
    if (!error.empty()) {
        Log::Errorf("Physics settings \"{}\" {}; using the built-in layers", path, error);
        // A failed load also discards a table loaded earlier, so the revision has to move here
        // too.
        table = BuiltInTable();
        table.revision = rev;
        return false;
    }
    table = std::move(t);
    table.revision = rev;
    return true;
}

const std::string& PhysicsSettings::LayerName(int layer) {
    // The function returns a reference, so the out-of-range case needs a string that outlives the
    // call. For a valid layer, a later Load can change the string behind the reference.
    static const std::string none;
    return layer >= 0 && layer < kLayers ? Table().names[layer] : none;
}

int PhysicsSettings::FindLayer(std::string_view name) {
    return Find(Table(), name);
}

bool PhysicsSettings::LayersCollide(int a, int b) {
    if (a < 0 || a >= kLayers || b < 0 || b >= kLayers) return false;
    return (Table().masks[a] >> b) & 1u;
}

uint32_t PhysicsSettings::CollisionMask(int layer) {
    return layer >= 0 && layer < kLayers ? Table().masks[layer] : 0u;
}

// Out-of-range layers are ignored without raising the revision. A valid call raises it even when
// the pair already had that value.
void PhysicsSettings::SetLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= kLayers || b < 0 || b >= kLayers) return;
    SetPair(Table(), a, b, collide);
    ++Table().revision;
}

uint32_t PhysicsSettings::Revision() {
    return Table().revision;
}

int NameToLayer(std::string_view name) {
    int layer = PhysicsSettings::FindLayer(name);
    if (layer < 0) Log::Errorf("Physics layer \"{}\" is not defined in the physics settings", name);
    return layer;
}

LayerMask LayerMaskFromNames(std::initializer_list<std::string_view> names) {
    LayerMask m;
    // An unknown name gives -1, which LayerMask::Of turns into an empty mask, so it adds nothing.
    // With the built-in table, Ground and Water give 2 | 16 = 18.
    for (std::string_view n : names) m = m | LayerMask::Of(NameToLayer(n));
    return m;
}

LayerMask LayerMaskFromNames(const std::vector<std::string>& names) {
    LayerMask m;
    for (const std::string& n : names) m = m | LayerMask::Of(NameToLayer(n));
    return m;
}

bool SetLayerByName(GameObject& obj, std::string_view layerName) {
    // Uses the silent FindLayer, since NameToLayer would log a second line that doesn't name the
    // object.
    int layer = PhysicsSettings::FindLayer(layerName);
    if (layer < 0) {
        Log::Errorf("\"{}\": physics layer \"{}\" is not defined; the object stays on layer \"{}\"",
                    obj.Name(), layerName, PhysicsSettings::LayerName(obj.Layer()));
        return false;
    }
    obj.SetLayer(layer);
    return true;
}

}  // namespace engine::physics
