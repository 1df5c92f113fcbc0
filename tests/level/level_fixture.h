#pragma once
// Shared set-up of the level-flow tests: a fresh data folder in the temp directory, an engine
// with a build list of placeholder scenes (logo, menu, tutorial, levels) and the folder-backed
// cloud provider, and the process-wide saved stores emptied as at a new start of the app.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/Level/MenuRequests.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/GameSettings.h"
#include "Process/ProcessState.h"
#include "ViruVeveva/FileUtils/GameSaveFile.h"
#include "engine/cloud/cloud.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/systems/systems.h"

namespace level_test {

namespace fs = std::filesystem;
using Veloran::SavedData::GameProgress;
using Veloran::SavedData::GameSettings;
using Veloran::SavedData::LevelState;
using States = std::vector<LevelState>;

constexpr LevelState L = LevelState::Locked;
constexpr LevelState Z = LevelState::ZeroStar;
constexpr LevelState S1 = LevelState::OneStar;
constexpr LevelState S2 = LevelState::TwoStar;
constexpr LevelState S3 = LevelState::ThreeStar;
constexpr LevelState S4 = LevelState::FourStar;
constexpr LevelState S5 = LevelState::FiveStar;
constexpr LevelState S6 = LevelState::SixStar;

/// A temp data folder that is the platform's data folder while it lives.
class DataFolder {
  public:
    DataFolder() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               fmt::format("veloran-level-{}-{}", static_cast<long>(::getpid()), counter++);
        fs::remove_all(path);
        fs::create_directories(path);
        engine::platform::SetDataFolder(path.string());
    }
    ~DataFolder() {
        engine::platform::SetDataFolder("");
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path At(const std::string& name) const { return path / name; }
    bool Has(const std::string& name) const { return fs::exists(At(name)); }

    fs::path path;
};

/// The stored level states of "progress.ank" (or of another file name) in the data folder.
inline std::optional<States> StoredStates(const std::string& name = "progress.ank") {
    auto record = ViruVeveva::FileUtils::GameSaveFile::Load(engine::platform::DataFolder(), name,
                                                            Veloran::SavedData::SaveFileNames);
    if (!record) return std::nullopt;
    auto values = record->GetEnumValues(0);
    if (!values) return std::nullopt;
    return Veloran::SavedData::FromStoredValues(*values);
}

inline void StoreStates(const States& states, const std::string& name = "progress.ank") {
    using namespace ViruVeveva::FileUtils;
    ASSERT_TRUE(
        GameSaveFile::Save(engine::platform::DataFolder(), name,
                           GameSaveArray({SaveValue(Veloran::SavedData::ToStoredValues(states))}),
                           Veloran::SavedData::SaveFileNames));
}

/// The value of a variable as stored in the cloud account folder ("" when absent).
inline std::string AccountValue(const DataFolder& data, const std::string& name) {
    auto text = engine::platform::ReadFile((data.path / "cloud" / "variables.json").string());
    if (!text) return "";
    const auto pos = text->find("\"" + name + "\"");
    if (pos == std::string::npos) return "";
    const auto open = text->find('"', text->find(':', pos) + 1);
    const auto close = text->find('"', open + 1);
    return text->substr(open + 1, close - open - 1);
}

/// An engine with `sceneCount` placeholder scenes and the folder cloud; scenes are built by
/// `build` (by build index) when set.
class World {
  public:
    explicit World(int sceneCount = 6) {
        std::vector<std::string> scenes;
        for (int i = 0; i < sceneCount; ++i) scenes.push_back(fmt::format("Scenes/{}", i));
        engine.SetBuildList(scenes);
        engine.SetSceneLoader([this](engine::Engine& e, int index, const std::string&) {
            if (build) build(e, index);
            return true;
        });
        engine::SystemOptions systems;
        systems.cloud = std::make_unique<engine::cloud::FolderCloudSave>();
        engine::AddSystems(engine, std::move(systems));
        cloud = &static_cast<engine::cloud::FolderCloudSave&>(
            engine.FindSystem<engine::cloud::CloudSystem>()->Cloud());
    }

    engine::Engine engine;
    engine::HeadlessDriver driver{engine, 50};
    engine::cloud::FolderCloudSave* cloud = nullptr;
    std::function<void(engine::Engine&, int)> build;
};

}  // namespace level_test
