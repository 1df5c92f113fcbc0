/*
 * Holds the star state of the levels in StarsReceived and moves it between memory, the local save
 * file and the signed-in account. Load or Reset has to fill StarsReceived before SetStar can store
 * a result, and SetStar and Reset both finish with Save. A push waits for cloudCopyLoaded: until
 * then PushToCloud asks for a load instead, and OnCloudLoadCompleted merges the two copies. The
 * merge compares star totals and takes one list as a whole, not the better state level by level.
 */
#include "Game/Level/SavedData/GameProgress.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "Game/Level/SavedData/CloudAccess.h"
#include "Game/Level/SceneLoader.h"
#include "ViruVeveva/FileUtils/GameSaveFile.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace Veloran::SavedData {

using ViruVeveva::FileUtils::GameSaveArray;
using ViruVeveva::FileUtils::GameSaveFile;
using ViruVeveva::FileUtils::SaveBackup;
using ViruVeveva::FileUtils::SaveValue;

namespace {

// At least `size` entries: a shorter array is extended with Locked entries, a longer one keeps
// its extra entries with their values (nothing stored is dropped).
std::vector<LevelState> Resized(const std::vector<LevelState>& from, int size) {
    std::vector<LevelState> out = from;
    // The size test keeps a zero or negative count from turning into a huge unsigned one in the
    // cast.
    if (size > 0 && out.size() < static_cast<std::size_t>(size)) {
        out.resize(static_cast<std::size_t>(size), LevelState::Locked);
    }
    return out;
}

// One warning for a copy of the progress that holds values which are no level state, the
// first time that copy is seen in this run of the app.
void WarnOfUndefinedStates(std::string_view source, const std::vector<LevelState>& states) {
    constexpr int Listed = 4;
    std::string found;
    int count = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (!LevelStateName(states[i]).empty()) continue;
        // Counts every bad entry but spells out only the first four; with six bad entries the line
        // ends in " and 2 more".
        if (count++ < Listed) {
            found += fmt::format("{}level {} holds {}", found.empty() ? "" : ", ", i,
                                 static_cast<std::int32_t>(states[i]));
        }
    }
    if (count == 0) return;
    if (count > Listed) found += fmt::format(" and {} more", count - Listed);
    static std::set<std::string> warned;
    std::string line = fmt::format(
        "{}: {} (no level state); counted as Locked in comparisons, level 0 as ZeroStar", source,
        found);
    // The whole text is the key, so the same copy with other bad entries warns again.
    if (warned.insert(line).second) engine::Log::Warning(line);
}

}  // namespace

// Gives an undefined value a defined weight for the star totals only; the stored entry itself is
// not changed.
LevelState GameProgress::CountedState(LevelState state, std::size_t index) {
    if (!LevelStateName(state).empty()) return state;
    return index == 0 ? LevelState::ZeroStar : LevelState::Locked;
}

int GameProgress::GetStarsNumber(const std::vector<LevelState>& levelsState) {
    // Summed wide: a long array of high states must not wrap.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < levelsState.size(); ++i) {
        sum += static_cast<std::int32_t>(CountedState(levelsState[i], i));
    }
    return static_cast<int>(std::min<std::int64_t>(sum, std::numeric_limits<int>::max()));
}

std::string GameProgress::ToCloudText(const std::vector<LevelState>& states) {
    std::string text;
    for (LevelState s : states) {
        if (!text.empty()) text += '-';
        text += LevelStateToText(s);
    }
    return text;
}

// Reverses ToCloudText. One unknown part rejects the whole text, and `badPart`, which may be null,
// receives it.
std::optional<std::vector<LevelState>> GameProgress::FromCloudText(std::string_view text,
                                                                   std::string* badPart) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = text.find('-', start);
        // Without a further dash the length is npos, which substr takes as "to the end". An empty
        // text therefore still yields one empty part.
        parts.push_back(text.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    std::vector<LevelState> states(parts.size(), LevelState::Locked);
    std::size_t next = 0;
    for (std::string_view part : parts) {
        // Empty parts are skipped and the following states close the gap, while the length stays
        // the number of parts. Three parts with an empty middle give two states and then one
        // Locked entry.
        if (part.empty()) continue;
        const std::optional<LevelState> state = ParseLevelState(part);
        if (!state) {
            if (badPart) *badPart = std::string(part);
            return std::nullopt;
        }
        states[next++] = *state;
    }
    return states;
}

void GameProgress::Load(int totalLevels, bool useCloud) {
    // A file that holds no level states (another kind of file in its place) is no progress:
    // it gives way to the backup like a damaged one, so the next save cannot copy it over.
    const std::optional<GameSaveArray> record = GameSaveFile::Load(
        engine::platform::DataFolder(), FileName, SaveFileNames,
        [](const GameSaveArray& stored) { return stored.GetEnumValues(0).has_value(); });
    if (record) {
        const std::vector<LevelState> stored = FromStoredValues(record->GetEnumValues(0).value());
        WarnOfUndefinedStates(fmt::format("\"{}\"", FileName), stored);
        std::vector<LevelState> loaded = Resized(stored, totalLevels);
        // The file replaces what is in memory only with a strictly higher total, so loading again
        // cannot lower progress that is not saved yet.
        if (!StarsReceived || GetStarsNumber(loaded) > GetStarsNumber(*StarsReceived)) {
            StarsReceived = std::move(loaded);
        }
    } else if (useCloud) {
        // Asked only when no usable file was found; the account's answer is merged through
        // OnCloudLoadCompleted.
        if (engine::cloud::CloudSave* cloud = CloudProvider()) cloud->Load();
    }
    // A list whose level 0 is Locked counts as no progress and starts afresh, just like a missing
    // or empty one.
    if (!StarsReceived || StarsReceived->empty() || StarsReceived->front() == LevelState::Locked) {
        Reset(totalLevels);
    }
}

// The result speaks for the local file only: a push that is skipped or put off still returns true.
// When the file cannot be written, the cloud is not tried.
bool GameProgress::Save(bool useCloud) {
    if (!StarsReceived) return false;
    const GameSaveArray record({SaveValue(ToStoredValues(*StarsReceived))});
    // The previous file becomes the backup (only when it is readable), then the new one
    // replaces it in one step, so a crash leaves one whole file or the other.
    if (!GameSaveFile::Save(engine::platform::DataFolder(), FileName, record, SaveFileNames,
                            SaveBackup::KeepPrevious)) {
        return false;
    }
    if (!useCloud) {
        engine::Log::Info("Haven't save for cloud");
        return true;
    }
    PushToCloud();
    return true;
}

// Dereferences StarsReceived unchecked, so it must have a value here; Save tests that before
// calling.
void GameProgress::PushToCloud() {
    engine::cloud::CloudSave* cloud = CloudProvider();
    if (!cloud || !cloud->IsSignedIn()) {
        engine::Log::Info("Cloud progress not sent: not signed in");
        return;
    }
    if (!cloudCopyLoaded) {
        // The account may hold more than this device: load and merge first; the merge pushes.
        engine::Log::Info("Cloud progress not sent yet: loading the account's copy first");
        cloud->Load();
        return;
    }
    cloud->Set(std::string(CloudKey), ToCloudText(*StarsReceived));
    cloud->Save();
}

void GameProgress::OnCloudLoadCompleted(bool success) {
    if (!success) return;
    // Must be set before the merge: UpdatedFromCloud may call Save(true), and with the flag still
    // false PushToCloud would ask for another load instead of sending.
    cloudCopyLoaded = true;
    UpdatedFromCloud();
}

void GameProgress::UpdatedFromCloud() {
    const int sceneCount = SceneLoader::TotalScenes();
    const int slots = sceneCount - SceneLoader::ExtraLevel + 1;

    engine::cloud::CloudSave* cloud = CloudProvider();
    const std::string text = cloud ? cloud->Get(std::string(CloudKey)) : std::string();
    std::string badPart;
    const std::optional<std::vector<LevelState>> fromCloud = FromCloudText(text, &badPart);
    if (!fromCloud) {
        engine::Log::Errorf("Cloud progress \"{}\" has an unknown level state \"{}\"; not merged",
                            text, badPart);
        return;
    }
    WarnOfUndefinedStates("Cloud progress", *fromCloud);
    // On a tie the device's list wins and is sent to the account.
    if (GetStarsNumber(StarsReceived) >= GetStarsNumber(*fromCloud)) {
        Save(true);
        return;
    }
    StarsReceived = Resized(*fromCloud, slots);
    // Saved locally only, since the account already holds these stars.
    Save(false);
}

void GameProgress::Reset(int levelCount) {
    StarsReceived = std::vector<LevelState>(static_cast<std::size_t>(std::max(levelCount, 0)),
                                            LevelState::Locked);
    // Levels 0 and 1 start open; the bound on the size covers lists of fewer than two entries.
    for (std::size_t i = 0; i < 2 && i < StarsReceived->size(); ++i) {
        (*StarsReceived)[i] = LevelState::ZeroStar;
    }
    Save(false);
}

// Only a better result replaces the stored one. For example, 2 stars for level 4 raise entry 4 if
// it holds fewer, and open level 5 if it is Locked.
void GameProgress::SetStar(int index, int star, bool usingCloud) {
    const int count = StarsReceived ? static_cast<int>(StarsReceived->size()) : 0;
    if (index < 0 || index >= count) {
        engine::Log::Errorf("No saved state for level {} ({} levels saved); result not stored",
                            index, count);
    } else {
        // An index inside the range proves that StarsReceived has a value, because count is 0
        // without one.
        auto& states = *StarsReceived;
        LevelState& entry = states[static_cast<std::size_t>(index)];
        if (ToStarCount(entry) < star) {
            entry = ToLevelState(star);
            engine::Log::Infof("Saved : {} for Level {}", LevelStateToText(entry), index);
        }
        const std::size_t next = static_cast<std::size_t>(index) + 1;
        // The Locked test keeps stars already earned in the next level from being set back to
        // ZeroStar.
        if (star > 0 && next < states.size() && states[next] == LevelState::Locked) {
            states[next] = LevelState::ZeroStar;
        }
    }
    // Runs even when nothing changed or the index was refused, so each call rewrites the file if
    // progress is loaded.
    Save(usingCloud);
}

// A level outside the list, or progress that was never loaded, answers as locked.
bool GameProgress::LevelUnlocked(int level) {
    if (!StarsReceived || level < 0 || level >= static_cast<int>(StarsReceived->size())) {
        return false;
    }
    return (*StarsReceived)[static_cast<std::size_t>(level)] != LevelState::Locked;
}

}  // namespace Veloran::SavedData
