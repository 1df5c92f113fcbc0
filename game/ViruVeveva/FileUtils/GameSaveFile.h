#pragma once
// The stored files of the game: one GameSaveArray per file in the persistent data folder.
//
// Saving is crash-safe: the new bytes go to "<name>.tmp" in the same folder, are flushed to
// disk and then renamed over "<name>", so the old file stays whole until the new one is
// complete. A file that cannot be decoded is moved aside to "<name>.unreadable" and the
// backup "Backup_<name>" is read in its place.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Game/SavedData/LevelState.h"

namespace ViruVeveva::FileUtils {

/// One element of a GameSaveArray: a level state array or a bool.
using SaveValue = std::variant<std::vector<Veloran::SavedData::LevelState>, bool>;

/// The root record of every stored file. Files hold exactly one element.
class GameSaveArray {
  public:
    GameSaveArray() = default;
    explicit GameSaveArray(std::vector<SaveValue> allSaveVar) : AllSaveVar(std::move(allSaveVar)) {}

    std::vector<SaveValue> AllSaveVar;

    /// The element at `index`; empty when out of range.
    std::optional<SaveValue> Get(int index) const;
    std::optional<SaveValue> operator[](int index) const { return Get(index); }

    /// The element at `index` when it is a level state array; empty otherwise.
    std::optional<std::vector<Veloran::SavedData::LevelState>> GetLevelStates(int index) const;
    /// The element at `index` when it is a bool; empty otherwise.
    std::optional<bool> GetBool(int index) const;

    bool operator==(const GameSaveArray&) const = default;
};

/// Whether a save first copies the previous file to its backup name.
enum class SaveBackup { None, KeepPrevious };

class GameSaveFile {
  public:
    static constexpr std::string_view BackupPrefix = "Backup_";
    static constexpr std::string_view UnreadableSuffix = ".unreadable";
    static constexpr std::string_view TempSuffix = ".tmp";
    /// Files are read up to this size; bytes past a complete graph are ignored anyway.
    static constexpr std::size_t MaxFileBytes = std::size_t{1} << 20;

    /// "Backup_" followed by the file name.
    static std::string BackupName(std::string_view fileName);

    /// Reads `fileName` in `folder`. Gives no record for a missing file (two log lines), a stored
    /// null object (no log lines), or an unreadable file whose backup gives none either. An
    /// unreadable file is moved aside at once; a record read from the backup is also written
    /// back as `fileName`, so the next start finds it.
    static std::optional<GameSaveArray> Load(const std::filesystem::path& folder,
                                             std::string_view fileName);

    /// Writes `save` as `fileName` in `folder`, crash-safe. With KeepPrevious the current file
    /// is first copied to its backup name. Returns false (and logs why) when anything in that
    /// sequence fails; the previous file is then left as it was.
    static bool Save(const std::filesystem::path& folder, std::string_view fileName,
                     const GameSaveArray& save, SaveBackup backup = SaveBackup::None);

    /// Copies `OriginalFileName` to `CopyName`, replacing it, when the original exists and is
    /// readable (an unreadable original never replaces a good copy). Returns false only when
    /// writing the copy failed.
    static bool CreateLastSaveFileCopy(const std::filesystem::path& folder,
                                       std::string_view OriginalFileName,
                                       std::string_view CopyName);
};

}  // namespace ViruVeveva::FileUtils
