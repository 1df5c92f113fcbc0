#pragma once
// The authored data of one level: the city name key, the number of scoring cars to bring home
// and the level's car templates. Stored as JSON at "Data/LevelData/Level<n>":
//
//   {"Location": "City_Lisbon", "CarNeeded": 20,
//    "SpawnData": {"Main": "Templates/CarSedan",
//                  "otherCars": [{"Template": "Templates/CarTaxi", "Probabilty": 0.3}]}}
#include <memory>
#include <string>
#include <string_view>

#include "Game/Level/CarsSpawnData.h"
#include "engine/scene/scene.h"

namespace Veloran {

struct LevelData {
    static constexpr const char* Folder = "Data/LevelData/";

    /// Localization key of the city name.
    std::string Location;
    /// Scoring cars that must reach their destination to win.
    int CarNeeded = 20;
    CarsSpawnData SpawnData;

    /// "Safely guide {CarNeeded} cars to their destination."
    std::string Goal() const;

    /// "Data/LevelData/Level<sceneNumber>"
    static std::string ResourcePath(int sceneNumber);

    /// Reads a level data file of `content` by resource path. A missing or damaged file answers
    /// null and sets `error` to one line; a bad field or template is logged and left at its
    /// default.
    static std::shared_ptr<LevelData> Load(engine::scene::Content& content, std::string_view path,
                                           std::string& error);
    /// The same from a JSON text; `source` names it in messages.
    static std::shared_ptr<LevelData> Parse(engine::scene::Content& content, std::string_view text,
                                            const std::string& source, std::string& error);
    /// Loads from the packaged resources (engine::Resources' content root); logs and answers
    /// null when the file is missing or damaged.
    static std::shared_ptr<const LevelData> LoadResource(std::string_view path);

    static void Describe(engine::scene::FieldList<LevelData>& f) {
        f.Field("Location", &LevelData::Location);
        f.Field("CarNeeded", &LevelData::CarNeeded);
        f.Field("SpawnData", &LevelData::SpawnData);
    }
};

}  // namespace Veloran
