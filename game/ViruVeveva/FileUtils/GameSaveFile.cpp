#include "ViruVeveva/FileUtils/GameSaveFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "ViruVeveva/FileUtils/Nrbf.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace ViruVeveva::FileUtils {

namespace fs = std::filesystem;

// Returns a copy, so changing the result leaves the record alone. With one element stored, index 0
// gives a value, while 1 and -1 give nothing.
std::optional<SaveValue> GameSaveArray::Get(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= AllSaveVar.size()) return std::nullopt;
    return AllSaveVar[static_cast<std::size_t>(index)];
}

std::optional<Nrbf::EnumValues> GameSaveArray::GetEnumValues(int index) const {
    auto value = Get(index);
    if (!value) return std::nullopt;
    auto* values = std::get_if<Nrbf::EnumValues>(&*value);
    if (!values) return std::nullopt;
    return std::move(*values);
}

std::optional<bool> GameSaveArray::GetBool(int index) const {
    auto value = Get(index);
    if (!value) return std::nullopt;
    const bool* flag = std::get_if<bool>(&*value);
    if (!flag) return std::nullopt;
    return *flag;
}

namespace {

// Inaccessible means the bytes could not be fetched, Unreadable that they were fetched but not
// decoded. Load moves a file aside only for the second, since a file that cannot be opened may
// still be good.
enum class ReadStatus { Missing, Inaccessible, Unreadable, Null, Record };

struct FileRead {
    ReadStatus status = ReadStatus::Missing;
    std::string detail;  // why there is no record (missing, inaccessible, unreadable)
    std::vector<std::uint8_t> bytes;
    bool whole = false;  // `bytes` are the whole file (it is not longer than MaxFileBytes)
    std::optional<GameSaveArray> record;
};

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Reads and decodes one stored file.
FileRead ReadStoredFile(const fs::path& path, const Nrbf::GraphNames& names) {
    FileRead read;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        read.detail = fmt::format("Could not find file \"{}\"", path.string());
        return read;
    }
    read.status = ReadStatus::Inaccessible;
    if (ec) {
        read.detail = fmt::format("Could not read file \"{}\": {}", path.string(), ec.message());
        return read;
    }
    if (!fs::is_regular_file(status)) {
        read.detail = fmt::format("Could not read \"{}\": not a regular file", path.string());
        return read;
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        read.detail =
            fmt::format("Could not open file \"{}\": {}", path.string(), ErrnoText(errno));
        return read;
    }
    // Read at most MaxFileBytes: a graph is complete long before that, and a later tail is
    // never looked at.
    std::vector<std::uint8_t> buffer;
    std::uint8_t chunk[4096];
    int readError = 0;
    while (buffer.size() < GameSaveFile::MaxFileBytes) {
        const std::size_t want = std::min(sizeof chunk, GameSaveFile::MaxFileBytes - buffer.size());
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readError = errno;
            break;
        }
        if (n == 0) {
            read.whole = true;
            break;
        }
        buffer.insert(buffer.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (readError != 0) {
        read.detail =
            fmt::format("Could not read file \"{}\": {}", path.string(), ErrnoText(readError));
        return read;
    }

    Nrbf::ReadResult decoded = Nrbf::ReadSaveGraph(buffer, names);
    read.bytes = std::move(buffer);
    if (!decoded.Ok()) {
        read.status = ReadStatus::Unreadable;
        read.detail =
            fmt::format("Unreadable save data in \"{}\": {}", path.string(), decoded.error);
        return read;
    }
    if (auto* values = std::get_if<Nrbf::EnumValues>(&*decoded.graph)) {
        read.status = ReadStatus::Record;
        read.record = GameSaveArray({SaveValue(std::move(*values))});
    } else if (const bool* flag = std::get_if<bool>(&*decoded.graph)) {
        read.status = ReadStatus::Record;
        read.record = GameSaveArray({SaveValue(*flag)});
    } else {
        read.status = ReadStatus::Null;
    }
    return read;
}

// Writes `bytes` as `fileName` in `folder`, crash-safe (through a link at that name). Returns
// the reason on failure; the file is then untouched.
std::optional<std::string> WriteFileAtomically(const fs::path& folder, std::string_view fileName,
                                               const std::vector<std::uint8_t>& bytes) {
    std::string error;
    const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (engine::platform::WriteFileAtomic((folder / fs::path(fileName)).string(), contents, &error))
        return std::nullopt;
    return error;
}

void LogLoadFailure(const std::string& detail, std::string_view fileName) {
    engine::Log::Warning("Error : " + detail);
    engine::Log::Info("File has not been created yet (default values will used) : " +
                      std::string(fileName));
}

// Keeps an unusable file under "<name>.unreadable" (numbered when that name is taken). With
// `leaveInPlace` its bytes are copied and the file stays where it is, to be replaced whole;
// otherwise whatever stands there (a folder included) leaves its place. Returns whether it
// is kept.
bool KeepUnreadable(const fs::path& folder, std::string_view fileName, const FileRead& read,
                    bool leaveInPlace) {
    const std::string path = (folder / fs::path(fileName)).string();
    const std::string_view bytes(reinterpret_cast<const char*>(read.bytes.data()),
                                 read.bytes.size());
    std::string error;
    const std::optional<std::string> kept =
        leaveInPlace
            ? engine::platform::CopyAside(path, GameSaveFile::UnreadableSuffix, bytes, &error)
            : engine::platform::MoveAside(path, GameSaveFile::UnreadableSuffix, &error);
    if (!kept) {
        engine::Log::Errorf("Could not keep the unreadable \"{}\" aside: {}", fileName, error);
        return false;
    }
    engine::Log::Infof("Kept the unreadable \"{}\" as \"{}\"", fileName,
                       fs::path(*kept).filename().string());
    return true;
}

bool IsLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::optional<Nrbf::SaveGraph> ToGraph(const GameSaveArray& save, std::string& error) {
    if (save.AllSaveVar.size() != 1) {
        error = fmt::format("a stored record holds exactly one element, this one holds {}",
                            save.AllSaveVar.size());
        return std::nullopt;
    }
    if (const bool* flag = std::get_if<bool>(&save.AllSaveVar[0])) return Nrbf::SaveGraph(*flag);
    const auto& values = std::get<Nrbf::EnumValues>(save.AllSaveVar[0]);
    if (values.size() > Nrbf::MaxArrayLength) {
        error = fmt::format("{} array entries are too many to store", values.size());
        return std::nullopt;
    }
    return Nrbf::SaveGraph(values);
}

}  // namespace

std::string GameSaveFile::BackupName(std::string_view fileName) {
    return std::string(BackupPrefix) + std::string(fileName);
}

namespace {

// Turns a decoded file that holds nothing `usable` accepts into an unusable one.
void CheckUsable(FileRead& read, const std::function<bool(const GameSaveArray&)>& usable,
                 const fs::path& path) {
    if (!usable) return;
    const bool refused = read.status == ReadStatus::Null ||
                         (read.status == ReadStatus::Record && !usable(*read.record));
    if (!refused) return;
    read.status = ReadStatus::Unreadable;
    read.record.reset();
    read.detail =
        fmt::format("Unusable save data in \"{}\": it holds another kind of record", path.string());
}

}  // namespace

std::optional<GameSaveArray> GameSaveFile::Load(
    const fs::path& folder, std::string_view fileName, const Nrbf::GraphNames& names,
    const std::function<bool(const GameSaveArray&)>& usable) {
    const std::string backupName = BackupName(fileName);
    // A save killed half-way leaves its temporary file; the stored files are whole either way.
    engine::platform::RemoveLeftoverTempFiles((folder / fs::path(fileName)).string());
    engine::platform::RemoveLeftoverTempFiles((folder / fs::path(backupName)).string());

    FileRead main = ReadStoredFile(folder / fs::path(fileName), names);
    CheckUsable(main, usable, folder / fs::path(fileName));
    switch (main.status) {
        case ReadStatus::Record:
            return std::move(main.record);
        case ReadStatus::Null:
            return std::nullopt;
        case ReadStatus::Missing:
        case ReadStatus::Inaccessible:
        case ReadStatus::Unreadable:
            break;
    }
    LogLoadFailure(main.detail, fileName);
    const bool mainPresent = main.status != ReadStatus::Missing;
    // Bytes that were read are copied aside and the file is replaced whole later on (a link
    // stays a link); a folder or a file that cannot be read has to leave its place.
    const bool copyMain = main.status == ReadStatus::Unreadable && main.whole;

    FileRead backup = ReadStoredFile(folder / fs::path(backupName), names);
    CheckUsable(backup, usable, folder / fs::path(backupName));
    if (backup.status != ReadStatus::Record) {
        if (mainPresent) {
            KeepUnreadable(folder, fileName, main, copyMain && IsLink(folder / fs::path(fileName)));
        }
        if (backup.status == ReadStatus::Inaccessible || backup.status == ReadStatus::Unreadable) {
            LogLoadFailure(backup.detail, backupName);
            KeepUnreadable(folder, backupName, backup, false);
        }
        return std::nullopt;
    }

    // Put the record back under the file's own name: otherwise the next save would copy
    // whatever stands there over the backup. The unusable file is kept first (and never
    // replaced when that fails), and a file is only ever replaced whole, so a kill at any
    // point leaves the backup and either the old or the restored file.
    const bool kept = !mainPresent || KeepUnreadable(folder, fileName, main, copyMain);
    if (auto error = kept ? WriteFileAtomically(folder, fileName, backup.bytes) : std::nullopt) {
        engine::Log::Errorf("Could not restore \"{}\" from \"{}\": {}", fileName, backupName,
                            *error);
    }
    engine::Log::Infof("Loaded \"{}\" in place of the {} \"{}\"", backupName,
                       mainPresent ? "unreadable" : "missing", fileName);
    return std::move(backup.record);
}

bool GameSaveFile::Save(const fs::path& folder, std::string_view fileName,
                        const GameSaveArray& save, const Nrbf::GraphNames& names,
                        SaveBackup backup) {
    std::string error;
    const std::optional<Nrbf::SaveGraph> graph = ToGraph(save, error);
    if (!graph) {
        engine::Log::Errorf("Could not save \"{}\": {}", fileName, error);
        return false;
    }
    const std::vector<std::uint8_t> bytes = Nrbf::WriteSaveGraph(*graph, names);

    if (backup == SaveBackup::KeepPrevious &&
        !CreateLastSaveFileCopy(folder, fileName, BackupName(fileName), names)) {
        return false;
    }
    if (auto writeError = WriteFileAtomically(folder, fileName, bytes)) {
        engine::Log::Errorf("Could not save \"{}\": {}", fileName, *writeError);
        return false;
    }
    return true;
}

bool GameSaveFile::CreateLastSaveFileCopy(const fs::path& folder, std::string_view OriginalFileName,
                                          std::string_view CopyName,
                                          const Nrbf::GraphNames& names) {
    const FileRead original = ReadStoredFile(folder / fs::path(OriginalFileName), names);
    switch (original.status) {
        case ReadStatus::Missing:
            return true;
        case ReadStatus::Inaccessible:
        case ReadStatus::Unreadable:
            engine::Log::Warningf("Kept \"{}\": {}", CopyName, original.detail);
            return true;
        case ReadStatus::Null:
        case ReadStatus::Record:
            break;
    }
    if (auto error = WriteFileAtomically(folder, CopyName, original.bytes)) {
        engine::Log::Errorf("Could not copy \"{}\" to \"{}\": {}", OriginalFileName, CopyName,
                            *error);
        return false;
    }
    return true;
}

}  // namespace ViruVeveva::FileUtils
