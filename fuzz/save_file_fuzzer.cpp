// Loading and saving the stored files with any bytes in the main file or in its backup.
// The bytes play each role in turn, next to a good file in the other one:
//   main = input            a readable input loads as itself; damaged bytes are kept aside
//   main = input, good backup   damaged bytes load the backup, and the next start does too
//   good main, backup = input   the main file loads; the next save backs it up
//   no main, backup = input     a readable backup loads and becomes the main file again
// After each, a save with a backup loads back and keeps the previous record as the backup.
#include <span>
#include <variant>

#include "Game/Level/SavedData/LevelState.h"
#include "ViruVeveva/FileUtils/GameSaveFile.h"
#include "ViruVeveva/FileUtils/Nrbf.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
namespace Nrbf = ViruVeveva::FileUtils::Nrbf;
using Veloran::SavedData::SaveFileNames;
using ViruVeveva::FileUtils::GameSaveArray;
using ViruVeveva::FileUtils::GameSaveFile;
using ViruVeveva::FileUtils::SaveBackup;
using ViruVeveva::FileUtils::SaveValue;

constexpr std::string_view kFile = "progress.ank";

// The record a readable graph stands for; none for a stored null object.
std::optional<GameSaveArray> RecordOf(const Nrbf::SaveGraph& graph) {
    if (const auto* values = std::get_if<Nrbf::EnumValues>(&graph))
        return GameSaveArray({SaveValue(*values)});
    if (const bool* flag = std::get_if<bool>(&graph)) return GameSaveArray({SaveValue(*flag)});
    return std::nullopt;
}

GameSaveArray Progress(std::initializer_list<int> values) {
    return GameSaveArray({SaveValue(Nrbf::EnumValues(values.begin(), values.end()))});
}

// A save with a backup after whatever the load left: the new record loads back and the backup
// holds what loaded before it.
void SaveOver(const fs::path& folder, const std::optional<GameSaveArray>& loaded) {
    const GameSaveArray next = Progress({4, 1, 0, 0});
    fuzz::Check(GameSaveFile::Save(folder, kFile, next, SaveFileNames, SaveBackup::KeepPrevious),
                "a save into a writable folder succeeds");
    fuzz::Check(GameSaveFile::Load(folder, kFile, SaveFileNames) == next,
                "a saved record loads back");
    if (loaded) {
        const auto backup =
            GameSaveFile::Load(folder, GameSaveFile::BackupName(kFile), SaveFileNames);
        fuzz::Check(backup == loaded, "the backup holds the record loaded before the save");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const Nrbf::ReadResult read =
        Nrbf::ReadSaveGraph(std::span<const uint8_t>(data, size), SaveFileNames);
    const bool readable = read.Ok();
    const std::optional<GameSaveArray> record = readable ? RecordOf(*read.graph) : std::nullopt;

    const fs::path folder = fuzz::ScratchFolder() / "save";
    const fs::path main = folder / kFile;
    const fs::path backup = folder / GameSaveFile::BackupName(kFile);
    const GameSaveArray good = Progress({4, 7, 4, 3, 5, 2, 1, 0, 0});

    {  // main = input, no backup
        fuzz::ResetFolder(folder);
        fuzz::WriteFile(main, input);
        const auto loaded = GameSaveFile::Load(folder, kFile, SaveFileNames);
        fuzz::Check(loaded == record, "the main file loads as what it holds");
        fuzz::Check(fuzz::KeptSomewhere(folder, input), "the file's bytes are kept");
        SaveOver(folder, loaded);
    }
    {  // main = input, good backup
        fuzz::ResetFolder(folder);
        fuzz::Check(
            GameSaveFile::Save(folder, GameSaveFile::BackupName(kFile), good, SaveFileNames),
            "the backup is written");
        fuzz::WriteFile(main, input);
        const auto loaded = GameSaveFile::Load(folder, kFile, SaveFileNames);
        if (readable) {
            fuzz::Check(loaded == record, "a readable main file wins over the backup");
        } else {
            fuzz::Check(loaded == good, "an unreadable main file loads the backup");
            fuzz::Check(GameSaveFile::Load(folder, kFile, SaveFileNames) == good,
                        "the next start loads the backup's record too");
            fuzz::Check(fuzz::KeptSomewhere(folder, input), "the damaged bytes are kept aside");
        }
        SaveOver(folder, loaded);
    }
    {  // good main, backup = input
        fuzz::ResetFolder(folder);
        fuzz::Check(GameSaveFile::Save(folder, kFile, good, SaveFileNames),
                    "the main file is written");
        fuzz::WriteFile(backup, input);
        const auto loaded = GameSaveFile::Load(folder, kFile, SaveFileNames);
        fuzz::Check(loaded == good, "a good main file loads whatever the backup holds");
        SaveOver(folder, loaded);
    }
    {  // no main, backup = input
        fuzz::ResetFolder(folder);
        fuzz::WriteFile(backup, input);
        const auto loaded = GameSaveFile::Load(folder, kFile, SaveFileNames);
        if (record) {
            fuzz::Check(loaded == record, "a missing main file loads a readable backup");
            fuzz::Check(GameSaveFile::Load(folder, kFile, SaveFileNames) == record,
                        "the backup's record is the main file again");
        }
        if (!readable) fuzz::Check(fuzz::KeptSomewhere(folder, input), "a damaged backup is kept");
        SaveOver(folder, loaded);
    }
    return 0;
}
