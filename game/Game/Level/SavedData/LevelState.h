#pragma once
// A level's saved state, its text form (the cloud copy stores the names) and its stored form
// (the names the save files give it and the values they hold).
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ViruVeveva/FileUtils/Nrbf.h"

namespace Veloran::SavedData {

/// Locked, or unlocked with the best result reached. Normal results are ZeroStar..ThreeStar;
/// chaos results are stored three steps higher (FourStar..SixStar). Files may hold values
/// outside the named range; they are kept as they are.
enum class LevelState : std::int32_t {
    Locked = 0,
    ZeroStar = 1,
    OneStar = 2,
    TwoStar = 3,
    ThreeStar = 4,
    FourStar = 5,
    FiveStar = 6,
    SixStar = 7,
};

namespace Detail {
inline constexpr std::array<std::string_view, 8> LevelStateNames = {
    "Locked", "ZeroStar", "OneStar", "TwoStar", "ThreeStar", "FourStar", "FiveStar", "SixStar"};
}

/// The state's name, or an empty view when the value has no name.
constexpr std::string_view LevelStateName(LevelState state) {
    const auto value = static_cast<std::int32_t>(state);
    if (value < 0 || value >= static_cast<std::int32_t>(Detail::LevelStateNames.size())) return {};
    return Detail::LevelStateNames[static_cast<std::size_t>(value)];
}

/// Text form of one state: its name, or its decimal value when it has no name.
inline std::string LevelStateToText(LevelState state) {
    const std::string_view name = LevelStateName(state);
    if (!name.empty()) return std::string(name);
    return std::to_string(static_cast<std::int32_t>(state));
}

/// Parses a state from its case-sensitive name or from a decimal value (optional sign);
/// empty for any other text.
inline std::optional<LevelState> ParseLevelState(std::string_view text) {
    for (std::size_t i = 0; i < Detail::LevelStateNames.size(); ++i) {
        if (text == Detail::LevelStateNames[i]) return static_cast<LevelState>(i);
    }
    // Optional sign, then decimal digits only.
    const bool hasSign = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = hasSign ? text.substr(1) : text;
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    // from_chars reads a leading '-' itself but not a '+'.
    const char* first = text.front() == '+' ? digits.data() : text.data();
    const char* last = text.data() + text.size();
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) return std::nullopt;
    return static_cast<LevelState>(value);
}

/// The names the save files carry: the game's assembly and this enumeration.
inline constexpr ViruVeveva::FileUtils::Nrbf::GraphNames SaveFileNames{
    "Veloran, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
    "Veloran.SavedData.LevelState"};

/// The stored values of `states`.
inline std::vector<std::int32_t> ToStoredValues(const std::vector<LevelState>& states) {
    std::vector<std::int32_t> values;
    values.reserve(states.size());
    for (LevelState s : states) values.push_back(static_cast<std::int32_t>(s));
    return values;
}

/// The states of stored values (any value is kept as it is).
inline std::vector<LevelState> FromStoredValues(const std::vector<std::int32_t>& values) {
    std::vector<LevelState> states;
    states.reserve(values.size());
    for (std::int32_t v : values) states.push_back(static_cast<LevelState>(v));
    return states;
}

}  // namespace Veloran::SavedData
