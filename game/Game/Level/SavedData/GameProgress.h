#pragma once
// The saved state of every level, kept for the whole run of the app.
//
// The states live in "progress.ank" in the persistent data folder (the previous save in
// "Backup_progress.ank") and, while the cloud choice is on, in the cloud text variable "save":
// the states' names joined by "-" (ZeroStar-ZeroStar-Locked-Locked-Locked). Two copies are
// compared by the sum of their values (GetStarsNumber); the copy with the larger sum wins. A
// value that is no defined state (a damaged or edited copy) is kept as it is but counts as
// Locked (level 0, always open, as ZeroStar), so it can neither win nor lose a merge alone.
//
// Entry i belongs to level index i (0 the tutorial); the array has one slot more than there are
// level scenes, the last slot being only ever unlocked by the last level's result.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Level/SavedData/LevelState.h"

namespace Veloran::SavedData {

class GameProgress {
  public:
    static constexpr std::string_view FileName = "progress.ank";
    /// The cloud text variable that mirrors the progress.
    static constexpr std::string_view CloudKey = "save";

    /// The states by level index; absent until the first Load (or Reset).
    static inline std::optional<std::vector<LevelState>> StarsReceived;

    /// Reads the file. Its states replace the ones in memory only when there are none yet or
    /// the file holds more (by GetStarsNumber); the array is sized to at least `totalLevels`.
    /// Without a file and with `useCloud`, asks the cloud for its copy (merged on completion).
    /// Falls back to Reset when nothing usable is in memory afterwards.
    static void Load(int totalLevels, bool useCloud);
    /// Writes the file (the previous one becomes the backup) and, with `useCloud`, pushes the
    /// cloud text. A save whose file could not be written pushes nothing; while signed out, or
    /// before the account's copy has been loaded, the push is left out (a load is asked for
    /// instead, whose merge pushes). Nothing happens without states in memory. Returns whether
    /// the file was written.
    static bool Save(bool useCloud);
    /// Merges the cloud copy: the local copy is pushed when it is at least as far, otherwise
    /// the cloud copy replaces it and is written to the file only.
    static void UpdatedFromCloud();
    /// A cloud load has ended: on success the account's copy is known from now on and merged.
    static void OnCloudLoadCompleted(bool success);
    /// Whether the account's copy has been loaded since the start (or the last sign-in or
    /// sign-out). Until it has, nothing is pushed: a push would replace a copy never seen.
    static bool CloudCopyLoaded() { return cloudCopyLoaded; }
    /// The account changed (sign-in, sign-out): its copy must be loaded again before a push.
    static void ForgetCloudCopy() { cloudCopyLoaded = false; }
    /// `levelCount` entries, the tutorial and the first level open, the rest locked; saved
    /// without the cloud.
    static void Reset(int levelCount);
    /// Raises level `index` to `star` stars unless it holds as many already; `star` > 0 also
    /// opens the next level. Saves in every case.
    static void SetStar(int index, int star, bool usingCloud);
    /// Whether level `level` is playable (false for a level outside the array).
    static bool LevelUnlocked(int level);

    /// The state's value minus 1 (Locked gives -1), for every stored value.
    static int ToStarCount(LevelState state) {
        return static_cast<int>(std::max<std::int64_t>(
            static_cast<std::int32_t>(state) - std::int64_t{1}, std::numeric_limits<int>::min()));
    }
    static LevelState ToLevelState(int stars) { return static_cast<LevelState>(stars + 1); }
    /// What entry `index` counts as in sums and merges: its state when that is a defined one,
    /// otherwise Locked (ZeroStar for level 0).
    static LevelState CountedState(LevelState state, std::size_t index);
    /// Sum of the counted values of all entries (0 for an absent array).
    static int GetStarsNumber(const std::vector<LevelState>& levelsState);
    static int GetStarsNumber(const std::optional<std::vector<LevelState>>& levelsState) {
        return levelsState ? GetStarsNumber(*levelsState) : 0;
    }

    /// The cloud text of a progress: the states' names (or decimal values) joined by "-".
    static std::string ToCloudText(const std::vector<LevelState>& states);
    /// Parses a cloud text; empty parts are skipped and leave Locked slots at the end. None
    /// (with `badPart` set) when a part is neither a state name nor a number.
    static std::optional<std::vector<LevelState>> FromCloudText(std::string_view text,
                                                                std::string* badPart = nullptr);

  private:
    static inline bool cloudCopyLoaded = false;

    /// Sends the progress to the account when that is safe (see CloudCopyLoaded).
    static void PushToCloud();
};

}  // namespace Veloran::SavedData
