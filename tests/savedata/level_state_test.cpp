/*
 * Checks the conversion between level states and text in both directions: the named values,
 * numbers without a name, and text that must be refused.
 */
#include <gtest/gtest.h>

#include "Game/Level/SavedData/LevelState.h"

using Veloran::SavedData::LevelState;
using Veloran::SavedData::LevelStateName;
using Veloran::SavedData::LevelStateToText;
using Veloran::SavedData::ParseLevelState;

TEST(LevelState, NamesAndValuesRoundTrip) {
    // The numbers are part of the contract, since saved progress stores them; renumbering a state
    // would change the meaning of existing files.
    const std::pair<const char*, int> table[] = {
        {"Locked", 0},    {"ZeroStar", 1}, {"OneStar", 2},  {"TwoStar", 3},
        {"ThreeStar", 4}, {"FourStar", 5}, {"FiveStar", 6}, {"SixStar", 7},
    };
    for (const auto& [name, value] : table) {
        const auto state = static_cast<LevelState>(value);
        EXPECT_EQ(LevelStateName(state), name);
        EXPECT_EQ(LevelStateToText(state), name);
        EXPECT_EQ(ParseLevelState(name), state) << name;
    }
}

TEST(LevelState, UnnamedValuesUseTheirNumber) {
    // An unnamed value has an empty name, while the text form falls back to its decimal number,
    // which parses back to the same value.
    EXPECT_EQ(LevelStateName(static_cast<LevelState>(9)), "");
    EXPECT_EQ(LevelStateToText(static_cast<LevelState>(9)), "9");
    EXPECT_EQ(LevelStateToText(static_cast<LevelState>(-1)), "-1");
    EXPECT_EQ(ParseLevelState("9"), static_cast<LevelState>(9));
    EXPECT_EQ(ParseLevelState("-1"), static_cast<LevelState>(-1));
    // A number that belongs to a named state gives that state, and a leading plus is accepted.
    EXPECT_EQ(ParseLevelState("+3"), LevelState::TwoStar);
    EXPECT_EQ(ParseLevelState("2147483647"), static_cast<LevelState>(2147483647));
}

TEST(LevelState, RejectsOtherText) {
    // The whole text must match: case, spaces and trailing characters count, one sign at most is
    // allowed, and 2147483648 is one above the largest 32-bit value.
    for (const char* text : {"", "threestar", "ThreeStar ", " 3", "3x", "+-1", "-", "+", "--1",
                             "2147483648", "0x3", "Three Star"}) {
        EXPECT_FALSE(ParseLevelState(text).has_value()) << '"' << text << '"';
    }
}
