#pragma once
// The stored files of the game: one GameSaveArray per file in the persistent data folder. The
// caller names the assembly and the enumeration its arrays are written with (Nrbf::GraphNames).
//
// Saving is crash-safe: the new bytes go to "<name>.tmp" beside the file, are flushed to disk
// and then renamed over it, so the old file stays whole until the new one is complete (a
// symbolic link at "<name>" is written through and stays a link). A missing file, one that
// cannot be decoded or read, or a folder in its place gives way to the backup "Backup_<name>";
// whatever stood there is kept as "<name>.unreadable" ("<name>.unreadable.2", ... when that
// name is taken).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ViruVeveva/FileUtils/Nrbf.h"

namespace ViruVeveva::FileUtils {

/// One element of a GameSaveArray: the values of an enumeration array, or a bool.
using SaveValue = std::variant<Nrbf::EnumValues, bool>;

/// The root record of every stored file. Files hold exactly one element.
class GameSaveArray {
  public:
    GameSaveArray() = default;
    explicit GameSaveArray(std::vector<SaveValue> allSaveVar) : AllSaveVar(std::move(allSaveVar)) {}

    std::vector<SaveValue> AllSaveVar;

    /// The element at `index`; empty when out of range.
    std::optional<SaveValue> Get(int index) const;
    std::optional<SaveValue> operator[](int index) const { return Get(index); }

    /// The element at `index` when it is an enumeration array; empty otherwise.
    std::optional<Nrbf::EnumValues> GetEnumValues(int index) const;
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

    /// Reads `fileName` in `folder`, after removing the temporary files of a save that was
    /// killed. Gives no record for a stored null object (no log lines), or a missing or
    /// unusable file (two log lines) whose backup gives none either. When the backup gives a
    /// record, it is also written back as `fileName`, so the next start finds it: an unusable
    /// file is first copied aside and then replaced whole (a folder or a file that cannot be
    /// read is moved aside). Without a backup record an unusable file is moved aside at once
    /// (a link to it is left in place, its bytes copied, to be written through later).
    /// With `usable`, a file holding a null object or a record that `usable` refuses (another
    /// kind of file copied in its place) counts as unusable too, and so gives way to the backup.
    static std::optional<GameSaveArray> Load(
        const std::filesystem::path& folder, std::string_view fileName,
        const Nrbf::GraphNames& names,
        const std::function<bool(const GameSaveArray&)>& usable = nullptr);

    /// Writes `save` as `fileName` in `folder`, crash-safe. With KeepPrevious the current file
    /// is first copied to its backup name. Returns false (and logs why) when anything in that
    /// sequence fails; the previous file is then left as it was.
    static bool Save(const std::filesystem::path& folder, std::string_view fileName,
                     const GameSaveArray& save, const Nrbf::GraphNames& names,
                     SaveBackup backup = SaveBackup::None);

    /// Copies `OriginalFileName` to `CopyName`, replacing it, when the original exists and is
    /// readable (an unreadable original never replaces a good copy). Returns false only when
    /// writing the copy failed.
    static bool CreateLastSaveFileCopy(const std::filesystem::path& folder,
                                       std::string_view OriginalFileName, std::string_view CopyName,
                                       const Nrbf::GraphNames& names);
};

}  // namespace ViruVeveva::FileUtils
