#pragma once
// The progress the save-loop helper writes: save number k as level states. Level 0 holds
// OneStar (no fresh progress has that), levels 1 to 11 hold k in base 8, lowest digit first,
// so every state is a valid progress and the number can be read back from any of them.
#include <optional>
#include <vector>

#include "Game/Level/SavedData/LevelState.h"

namespace save_loop {

using Veloran::SavedData::LevelState;

inline constexpr int Slots = 12;

inline std::vector<LevelState> Encode(long number) {
    std::vector<LevelState> states(Slots, LevelState::Locked);
    states[0] = LevelState::OneStar;
    for (int i = 1; i < Slots; ++i, number /= 8) states[i] = static_cast<LevelState>(number % 8);
    return states;
}

/// The save number the states hold; none for any other progress.
inline std::optional<long> Decode(const std::vector<LevelState>& states) {
    if (states.size() != Slots || states[0] != LevelState::OneStar) return std::nullopt;
    long number = 0;
    for (int i = Slots - 1; i >= 1; --i) {
        const auto digit = static_cast<int>(states[i]);
        if (digit < 0 || digit > 7) return std::nullopt;
        number = number * 8 + digit;
    }
    return number;
}

}  // namespace save_loop
