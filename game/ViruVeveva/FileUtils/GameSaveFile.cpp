/*
 * Loads and saves one record per file, and keeps a usable record through crashes and damaged data.
 * Reads go through ReadStoredFile, which sorts the outcome into a status that decides whether Load
 * falls back to the backup and whether a copy may replace the backup. Writes go through
 * WriteFileAtomically, so a target name holds either the old content or the new. The Nrbf
 * functions translate between bytes and records. No state is kept between calls: the files in the
 * folder are the only memory.
 */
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

namespace ViruVeveva::FileUtils {

namespace fs = std::filesystem;
using Veloran::SavedData::LevelState;

// Returns a copy, so changing the result leaves the record alone. With one element stored, index 0
// gives a value, while 1 and -1 give nothing.
std::optional<SaveValue> GameSaveArray::Get(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= AllSaveVar.size()) return std::nullopt;
    return AllSaveVar[static_cast<std::size_t>(index)];
}

std::optional<std::vector<LevelState>> GameSaveArray::GetLevelStates(int index) const {
    auto value = Get(index);
    if (!value) return std::nullopt;
    auto* states = std::get_if<std::vector<LevelState>>(&*value);
    if (!states) return std::nullopt;
    // Moving is fine here because `value` is this function's own copy; AllSaveVar keeps its array.
    return std::move(*states);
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
    // The bytes as read, kept for decoded files too, so that a copy or a restore repeats them
    // without encoding the record again.
    std::vector<std::uint8_t> bytes;
    std::optional<GameSaveArray> record;
};

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Reads and decodes one stored file.
FileRead ReadStoredFile(const fs::path& path) {
    FileRead read;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before `ec`, which may be set for an absent file as well and would make it look
    // inaccessible.
    if (status.type() == fs::file_type::not_found) {
        read.detail = fmt::format("Could not find file \"{}\"", path.string());
        return read;
    }
    // Holds for each early return from here until the bytes have been read; the decoding result
    // then replaces it.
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
        // The last chunk is cut to the room left, so the buffer never grows past MaxFileBytes.
        const std::size_t want = std::min(sizeof chunk, GameSaveFile::MaxFileBytes - buffer.size());
        const ssize_t n = ::read(fd, chunk, want);
        // A signal interrupted the call before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved at once, because the close below may overwrite errno.
            readError = errno;
            break;
        }
        if (n == 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (readError != 0) {
        read.detail =
            fmt::format("Could not read file \"{}\": {}", path.string(), ErrnoText(readError));
        return read;
    }

    Nrbf::ReadResult decoded = Nrbf::ReadSaveGraph(buffer);
    read.bytes = std::move(buffer);
    if (!decoded.Ok()) {
        read.status = ReadStatus::Unreadable;
        read.detail =
            fmt::format("Unreadable save data in \"{}\": {}", path.string(), decoded.error);
        return read;
    }
    if (auto* states = std::get_if<std::vector<LevelState>>(&*decoded.graph)) {
        read.status = ReadStatus::Record;
        read.record = GameSaveArray({SaveValue(std::move(*states))});
    } else if (const bool* flag = std::get_if<bool>(&*decoded.graph)) {
        read.status = ReadStatus::Record;
        read.record = GameSaveArray({SaveValue(*flag)});
    } else {
        // A stored null is a valid file without a record, so `detail` stays empty and nothing is
        // logged for it.
        read.status = ReadStatus::Null;
    }
    return read;
}

// Writes `bytes` as `fileName` in `folder`: a temporary file in the same folder, flushed to
// disk, then renamed over the target. Returns the reason on failure; the target is untouched.
std::optional<std::string> WriteFileAtomically(const fs::path& folder, std::string_view fileName,
                                               const std::vector<std::uint8_t>& bytes) {
    // Both names lie in one folder because a rename replaces its target in one step only within a
    // file system.
    const fs::path target = folder / fs::path(fileName);
    const fs::path temp =
        folder / fs::path(std::string(fileName) + std::string(GameSaveFile::TempSuffix));

    // O_TRUNC lets a temporary file left by an interrupted save be reused.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fmt::format("cannot create \"{}\": {}", temp.string(), ErrnoText(errno));
    // Removes the temporary file and builds the message. The error number comes in as an argument
    // since close and unlink can change errno.
    auto failWithTemp = [&](std::string what, int error, bool closeFd) {
        if (closeFd) ::close(fd);
        ::unlink(temp.c_str());
        return fmt::format("{} \"{}\": {}", what, temp.string(), ErrnoText(error));
    };

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno and would keep the loop running, so it is reported
        // as an I/O error.
        if (n <= 0) return failWithTemp("cannot write", n < 0 ? errno : EIO, true);
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    if (::fsync(fd) != 0) return failWithTemp("cannot flush", errno, true);
    // The descriptor is not closed a second time after a failed close, as its number may already
    // belong to another file.
    if (::close(fd) != 0) return failWithTemp("cannot close", errno, false);

    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        ::unlink(temp.c_str());
        return fmt::format("cannot replace \"{}\": {}", target.string(), ec.message());
    }
    // Make the rename itself durable; the new file is complete either way.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is ignored: the target already has its new content, and the save counts as
    // done.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

void LogLoadFailure(const std::string& detail, std::string_view fileName) {
    engine::Log::Warning("Error : " + detail);
    engine::Log::Info("File has not been created yet (default values will used) : " +
                      std::string(fileName));
}

// Moves an unreadable file to "<name>.unreadable", replacing an older one.
void MoveAside(const fs::path& folder, std::string_view fileName) {
    const std::string asideName =
        std::string(fileName) + std::string(GameSaveFile::UnreadableSuffix);
    std::error_code ec;
    fs::rename(folder / fs::path(fileName), folder / fs::path(asideName), ec);
    // A failed move is only logged. The caller carries on, and a later restore may then replace
    // the file where it stands.
    if (ec) {
        engine::Log::Warningf("Could not move \"{}\" aside to \"{}\": {}", fileName, asideName,
                              ec.message());
    }
}

// Checks what the file format can hold before anything is written. On failure the result is empty
// and `error` has the reason.
std::optional<Nrbf::SaveGraph> ToGraph(const GameSaveArray& save, std::string& error) {
    if (save.AllSaveVar.size() != 1) {
        error = fmt::format("a stored record holds exactly one element, this one holds {}",
                            save.AllSaveVar.size());
        return std::nullopt;
    }
    if (const bool* flag = std::get_if<bool>(&save.AllSaveVar[0])) return Nrbf::SaveGraph(*flag);
    // SaveValue has two alternatives and bool is ruled out above, so this get cannot throw.
    const auto& states = std::get<std::vector<LevelState>>(save.AllSaveVar[0]);
    if (states.size() > Nrbf::MaxArrayLength) {
        error = fmt::format("{} level states are too many to store", states.size());
        return std::nullopt;
    }
    return Nrbf::SaveGraph(states);
}

}  // namespace

std::string GameSaveFile::BackupName(std::string_view fileName) {
    return std::string(BackupPrefix) + std::string(fileName);
}

std::optional<GameSaveArray> GameSaveFile::Load(const fs::path& folder, std::string_view fileName) {
    FileRead main = ReadStoredFile(folder / fs::path(fileName));
    switch (main.status) {
        case ReadStatus::Record:
            return std::move(main.record);
        // A null record ends the load here: the backup is not consulted, just as for a missing or
        // inaccessible file below.
        case ReadStatus::Null:
            return std::nullopt;
        case ReadStatus::Missing:
        case ReadStatus::Inaccessible:
            LogLoadFailure(main.detail, fileName);
            return std::nullopt;
        case ReadStatus::Unreadable:
            break;
    }

    LogLoadFailure(main.detail, fileName);
    // Done before the restore, which would otherwise overwrite the damaged file. For "levels" the
    // damaged bytes go to "levels.unreadable", "Backup_levels" is read, and its bytes are written
    // back as "levels".
    MoveAside(folder, fileName);

    const std::string backupName = BackupName(fileName);
    FileRead backup = ReadStoredFile(folder / fs::path(backupName));
    switch (backup.status) {
        case ReadStatus::Missing:
        case ReadStatus::Null:
            return std::nullopt;
        case ReadStatus::Inaccessible:
            LogLoadFailure(backup.detail, backupName);
            return std::nullopt;
        case ReadStatus::Unreadable:
            LogLoadFailure(backup.detail, backupName);
            // The bad backup is moved too, under its own name: "Backup_levels" becomes
            // "Backup_levels.unreadable".
            MoveAside(folder, backupName);
            return std::nullopt;
        case ReadStatus::Record:
            break;
    }

    engine::Log::Infof("Loaded \"{}\" in place of the unreadable \"{}\"", backupName, fileName);
    // Put the record back under the file's own name: otherwise the next start would find no
    // file, fall back to defaults and let the following save copy those over the backup.
    if (auto error = WriteFileAtomically(folder, fileName, backup.bytes)) {
        // The record is in memory already, so a failed restore is logged and the load still
        // succeeds.
        engine::Log::Errorf("Could not restore \"{}\" from \"{}\": {}", fileName, backupName,
                            *error);
    }
    return std::move(backup.record);
}

bool GameSaveFile::Save(const fs::path& folder, std::string_view fileName,
                        const GameSaveArray& save, SaveBackup backup) {
    std::string error;
    // Converting and encoding come first, so a record that cannot be stored leaves both the file
    // and its backup untouched.
    const std::optional<Nrbf::SaveGraph> graph = ToGraph(save, error);
    if (!graph) {
        engine::Log::Errorf("Could not save \"{}\": {}", fileName, error);
        return false;
    }
    const std::vector<std::uint8_t> bytes = Nrbf::WriteSaveGraph(*graph);

    // The copy must be made before the new bytes replace the file. If writing it fails, the save
    // stops while the previous file is still whole.
    if (backup == SaveBackup::KeepPrevious &&
        !CreateLastSaveFileCopy(folder, fileName, BackupName(fileName))) {
        return false;
    }
    if (auto writeError = WriteFileAtomically(folder, fileName, bytes)) {
        engine::Log::Errorf("Could not save \"{}\": {}", fileName, *writeError);
        return false;
    }
    return true;
}

bool GameSaveFile::CreateLastSaveFileCopy(const fs::path& folder, std::string_view OriginalFileName,
                                          std::string_view CopyName) {
    // The original is fully decoded, not just copied, to find out whether it deserves to replace
    // the existing copy.
    const FileRead original = ReadStoredFile(folder / fs::path(OriginalFileName));
    switch (original.status) {
        case ReadStatus::Missing:
            // On a first save there is nothing to copy, which must not stop the save.
            return true;
        case ReadStatus::Inaccessible:
        case ReadStatus::Unreadable:
            engine::Log::Warningf("Kept \"{}\": {}", CopyName, original.detail);
            // Reported as success so that Save goes on and replaces the bad file, while the older
            // backup stays.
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
