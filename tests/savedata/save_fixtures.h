#pragma once
// The golden save files and the graphs they hold, shared by the codec and file tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game/Level/SavedData/LevelState.h"
#include "ViruVeveva/FileUtils/Nrbf.h"

namespace savedata_test {

using ViruVeveva::FileUtils::Nrbf::EnumValues;
using ViruVeveva::FileUtils::Nrbf::NullObject;
using ViruVeveva::FileUtils::Nrbf::SaveGraph;
using Bytes = std::vector<std::uint8_t>;

/// The names the game's save files carry.
inline constexpr ViruVeveva::FileUtils::Nrbf::GraphNames Names = Veloran::SavedData::SaveFileNames;

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector and no error, so callers must check for
    // that.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(VELORAN_TEST_DIR "/fixtures/save-files") / name;
}

/// The bytes of a golden file. A missing one ends the running test as a failure that names it
/// (GoogleTest reports the exception), instead of handing an empty file to code that indexes it.
inline Bytes Fixture(const std::string& name) {
    const std::filesystem::path path = FixturePath(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        throw std::runtime_error("missing save fixture " + path.string());
    }
    return ReadBytes(path);
}

inline EnumValues States(std::initializer_list<int> values) {
    return EnumValues(values.begin(), values.end());
}

inline EnumValues Fresh5() {
    return States({1, 1, 0, 0, 0});
}

inline EnumValues Mixed27() {
    auto states = States({4, 7, 4, 3, 5, 2, 4, 6, 3, 4, 2, 5, 3, 4, 1});
    states.resize(27, 0);
    return states;
}

struct Golden {
    std::string file;
    SaveGraph graph;
};

// Every fixture whose bytes the writer must reproduce exactly.
inline std::vector<Golden> Goldens() {
    return {
        {"progress-fresh-5.ank", Fresh5()},
        {"progress-mixed-27.ank", Mixed27()},
        {"progress-undefined-value.ank", States({1, 2, 9, 0})},
        {"progress-empty.ank", EnumValues{}},
        {"setting-true.ank", true},
        {"setting-false.ank", false},
    };
}

}  // namespace savedata_test
