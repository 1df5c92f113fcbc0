/*
 * Turns level JSON into a LevelData and answers which car template a random draw or an index
 * stands for. LoadResource and the registered asset loader both go through Load, which reads the
 * text, and Parse, which checks the fields one by one; there only broken JSON or a root that is no
 * object fails the whole level. Template indexes are shared with GameManager's car creation: 0 is
 * Main and i is otherCars[i - 1], so the order of the list in the file matters.
 */
#include "Game/Level/LevelData.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/core/json.h"
#include "engine/platform/platform.h"

namespace Veloran {

using json = nlohmann::json;

std::string LevelData::Goal() const {
    return fmt::format("Safely guide {} cars to their destination.", CarNeeded);
}

std::string LevelData::ResourcePath(int sceneNumber) {
    return fmt::format("{}Level{}", Folder, sceneNumber);
}

std::string CarsSpawnData::Other::ToString() const {
    if (!Template) return "";
    return fmt::format("{}({})", Template->Name(), Probabilty);
}

// Expects the draw CreateCar makes, 1 to 100 * n + 100 for n other templates. A draw that misses
// its template's probability falls back to Main, so Main gets more than its own 100 draws.
int CarsSpawnData::TemplateIndexForDraw(int a) const {
    if (a <= 100) return 0;
    // Rounds up to the 1-based block of 100. With a = 130, k is 2, which means otherCars[0]; r is
    // 0.30, so a Probabilty of 0.3 just accepts it and the answer is index 1.
    const int k = (a + 99) / 100;
    if (static_cast<size_t>(k - 2) >= otherCars.size()) return 0;
    const float r = static_cast<float>(a % 100) / 100.0f;
    return r <= otherCars[static_cast<size_t>(k - 2)].Probabilty ? k - 1 : 0;
}

// Null covers both an index outside the list and a slot whose template did not load; MakeCar logs
// either case and makes no car.
const engine::Template* CarsSpawnData::TemplateAt(int index) const {
    if (index == 0) return Main.get();
    if (index < 1 || static_cast<size_t>(index) > otherCars.size()) return nullptr;
    return otherCars[static_cast<size_t>(index) - 1].Template.get();
}

namespace {

// A JSON null is a deliberate "no template" and stays silent, while a wrong type or a failed load
// is logged. All three give null, and parsing goes on.
std::shared_ptr<const engine::Template> ReadTemplate(engine::scene::Content& content,
                                                     const json& value, const std::string& where,
                                                     const std::string& source) {
    if (value.is_null()) return nullptr;
    if (!value.is_string()) {
        engine::Log::Errorf("{}: {}: expected a template path", source, where);
        return nullptr;
    }
    auto t = content.LoadTemplate(value.get<std::string>());
    if (!t)
        engine::Log::Errorf("{}: {}: template '{}' could not be loaded", source, where,
                            value.get<std::string>());
    return t;
}

}  // namespace

std::shared_ptr<LevelData> LevelData::Parse(engine::scene::Content& content, std::string_view text,
                                            const std::string& source, std::string& error) {
    json doc;
    std::string jsonError;
    if (!engine::ParseJson(text, doc, jsonError)) {
        error = fmt::format("{}: {}", source, jsonError);
        return nullptr;
    }
    if (!doc.is_object()) {
        error = fmt::format("{}: not a level data object", source);
        return nullptr;
    }
    auto data = std::make_shared<LevelData>();
    if (auto it = doc.find("Location"); it != doc.end()) {
        if (it->is_string())
            data->Location = it->get<std::string>();
        else
            engine::Log::Errorf("{}: Location: expected a string", source);
    }
    if (auto it = doc.find("CarNeeded"); it != doc.end()) {
        // The integer test comes first, so 20.0 is refused as well as "20". The range is checked
        // at 64 bits before the value is narrowed to int.
        if (it->is_number_integer() && it->get<int64_t>() >= 1 && it->get<int64_t>() <= 100000)
            data->CarNeeded = it->get<int>();
        else
            engine::Log::Errorf("{}: CarNeeded: expected a positive whole number; using {}", source,
                                data->CarNeeded);
    }
    if (auto it = doc.find("SpawnData"); it != doc.end()) {
        if (!it->is_object()) {
            engine::Log::Errorf("{}: SpawnData: expected an object", source);
        } else {
            CarsSpawnData& s = data->SpawnData;
            if (auto m = it->find("Main"); m != it->end())
                s.Main = ReadTemplate(content, *m, "SpawnData.Main", source);
            if (auto o = it->find("otherCars"); o != it->end()) {
                if (!o->is_array()) {
                    engine::Log::Errorf("{}: SpawnData.otherCars: expected a list", source);
                } else {
                    for (size_t i = 0; i < o->size(); ++i) {
                        const json& e = (*o)[i];
                        std::string where = fmt::format("SpawnData.otherCars[{}]", i);
                        if (!e.is_object()) {
                            engine::Log::Errorf("{}: {}: expected an object", source, where);
                            // A skipped entry takes no slot, so the entries after it move down by
                            // one template index; `where` still names the position in the file.
                            continue;
                        }
                        CarsSpawnData::Other other;
                        if (auto t = e.find("Template"); t != e.end())
                            other.Template = ReadTemplate(content, *t, where + ".Template", source);
                        if (auto p = e.find("Probabilty"); p != e.end()) {
                            // The type test guards the get calls, which throw on a value that is
                            // not a number.
                            if (p->is_number() && p->get<double>() >= 0 && p->get<double>() <= 1)
                                other.Probabilty = p->get<float>();
                            else
                                engine::Log::Errorf("{}: {}.Probabilty: expected 0 to 1; using 0",
                                                    source, where);
                        }
                        // Added even when its template is null, so the entry keeps its block of
                        // 100 draws and its index.
                        s.otherCars.push_back(std::move(other));
                    }
                }
            }
        }
    }
    return data;
}

std::shared_ptr<LevelData> LevelData::Load(engine::scene::Content& content, std::string_view path,
                                           std::string& error) {
    auto text = content.LoadText(path);
    if (!text) {
        error = fmt::format("level data '{}' not found", path);
        return nullptr;
    }
    return Parse(content, *text, std::string(path), error);
}

std::shared_ptr<const LevelData> LevelData::LoadResource(std::string_view path) {
    static std::shared_ptr<engine::scene::Content> content;
    const std::string& root = engine::platform::Resources::ContentRoot();
    // The Content is kept between calls and rebuilt only when the content root has changed.
    if (!content || content->Root() != root)
        content = std::make_shared<engine::scene::Content>(root);
    std::string error;
    auto data = Load(*content, path, error);
    if (!data) engine::Log::Error(error);
    return data;
}

namespace {
// Lets scene files name a level data asset by resource path ("levelData": "Data/LevelData/Level3").
[[maybe_unused]] const bool kLevelDataLoader = [] {
    // Runs during static initialisation, as the initialiser of a constant that exists only for
    // this side effect.
    engine::scene::RegisterAssetLoader<LevelData>(
        "LevelData",
        [](engine::scene::Content& c, const std::string& path, std::string& error)
            -> std::shared_ptr<LevelData> { return LevelData::Load(c, path, error); });
    return true;
}();
}  // namespace

}  // namespace Veloran
