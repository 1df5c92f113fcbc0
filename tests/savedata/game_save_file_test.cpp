/*
 * Runs the save file code against a real temporary folder and checks three things together: the
 * bytes on disk, the record handed back and the captured log lines. The fixture class gives every
 * test an empty folder, where a test lays out files with Put, calls Save or Load, and looks at the
 * outcome through Get. Expected bytes come from the golden fixtures, and Damaged supplies a cut
 * file that loading must turn down. One call can touch the file, its backup, numbered .unreadable
 * copies and .tmp files, so many tests check several names after a single call.
 */
#include "ViruVeveva/FileUtils/GameSaveFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/core/log.h"
#include "save_fixtures.h"

using namespace savedata_test;
using engine::LogCapture;
using engine::LogLevel;
using ViruVeveva::FileUtils::GameSaveArray;
using ViruVeveva::FileUtils::GameSaveFile;
using ViruVeveva::FileUtils::SaveBackup;
using ViruVeveva::FileUtils::SaveValue;
using ViruVeveva::FileUtils::Nrbf::WriteSaveGraph;
namespace fs = std::filesystem;

namespace {

constexpr const char* Progress = "progress.ank";
constexpr const char* Backup = "Backup_progress.ank";
// Compared letter for letter with a logged line once a file name is appended, so it has to change
// together with the text the loader logs.
constexpr const char* MissingLine = "File has not been created yet (default values will used) : ";

class GameSaveFileTest : public ::testing::Test {
  protected:
    // The process id keeps test processes running at the same time apart, and the counter
    // separates the tests within one process. The folder is removed first because a process id can
    // come round again and find files of an earlier run.
    GameSaveFileTest() {
        static int counter = 0;
        folder = fs::temp_directory_path() /
                 fmt::format("veloran-savedata-{}-{}", static_cast<long>(::getpid()), counter++);
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~GameSaveFileTest() override {
        // With an error code, a failed removal doesn't throw; an exception leaving a destructor
        // would end the whole test program.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A name may contain a slash, as in "progress.ank/inner", to reach into a subfolder.
    fs::path At(const std::string& name) const { return folder / name; }
    // Replaces the whole file but creates no folders, so the parent must exist. The stream closes
    // on return, which means the bytes can be read by the next call.
    void Put(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(At(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Gives no bytes for a missing file as well as for an empty one, so tests that care about
    // absence ask fs::exists.
    Bytes Get(const std::string& name) const { return ReadBytes(At(name)); }

    // Wraps the value as the single element that Save requires.
    static GameSaveArray Record(SaveValue value) { return GameSaveArray({std::move(value)}); }
    // The fixture is 321 bytes long (256 + 13 * 5); keeping 200 ends it before the first array
    // entry at offset 212, so the start is intact but the graph is incomplete.
    static Bytes Damaged() {
        Bytes bytes = Fixture("progress-fresh-5.ank");
        bytes.resize(200);
        return bytes;
    }

    fs::path folder;
};

}  // namespace

TEST_F(GameSaveFileTest, SavesGoldenBytesAndLoadsThemBack) {
    struct Case {
        const char* file;
        const char* fixture;
        SaveValue value;
        SaveBackup backup;
    };
    // The order matters because all cases share one folder: the 607-byte progress is saved first
    // and the 321-byte one over it, which exercises both the shortening and the backup checked
    // after the loop.
    const Case cases[] = {
        {"progress.ank", "progress-mixed-27.ank", Mixed27(), SaveBackup::KeepPrevious},
        {"progress.ank", "progress-fresh-5.ank", Fresh5(), SaveBackup::KeepPrevious},
        {"setting.ank", "setting-true.ank", true, SaveBackup::None},
        {"setting.ank", "setting-false.ank", false, SaveBackup::None},
    };
    for (const Case& c : cases) {
        // A new capture per case, so that lines from one case can't count against the next.
        LogCapture log;
        ASSERT_TRUE(GameSaveFile::Save(folder, c.file, Record(c.value), Names, c.backup))
            << c.fixture;
        // Written whole and replaced: a shorter save over a longer file leaves no old tail.
        EXPECT_EQ(Get(c.file), Fixture(c.fixture)) << c.fixture;
        EXPECT_FALSE(fs::exists(At(std::string(c.file) + ".tmp")));
        const auto loaded = GameSaveFile::Load(folder, c.file, Names);
        ASSERT_TRUE(loaded.has_value()) << c.fixture;
        EXPECT_EQ(*loaded, Record(c.value));
        EXPECT_TRUE(log.Lines().empty()) << c.fixture;
    }
    // The second progress save kept the first one as its backup; settings have none.
    EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
    EXPECT_FALSE(fs::exists(At("Backup_setting.ank")));
}

TEST_F(GameSaveFileTest, RecordAccessors) {
    const GameSaveArray states = Record(Fresh5());
    EXPECT_EQ(states.GetEnumValues(0), Fresh5());
    EXPECT_FALSE(states.GetBool(0).has_value());
    EXPECT_FALSE(states.Get(1).has_value());
    // Indexes are signed, and one below zero gives no value just like one past the end.
    EXPECT_FALSE(states[-1].has_value());
    EXPECT_EQ(Record(true).GetBool(0), true);
    EXPECT_FALSE(Record(true).GetEnumValues(0).has_value());
}

TEST_F(GameSaveFileTest, ReadsFileWithStaleTail) {
    Put(Progress, Fixture("progress-stale-tail.ank"));
    LogCapture log;
    const auto loaded = GameSaveFile::Load(folder, Progress, Names);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->GetEnumValues(0), Fresh5());
    // Bytes after the end of the message are not damage, so there is no log line and no fallback
    // to a backup.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameSaveFileTest, MissingFileWithoutBackupLogsTwoLinesAndGivesNoRecord) {
    LogCapture log;
    EXPECT_FALSE(GameSaveFile::Load(folder, Progress, Names).has_value());
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(log.Lines().size(), 2u);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(log.Lines()[0].text.rfind("Error : ", 0), 0u);
    EXPECT_NE(log.Lines()[0].text.find("progress.ank"), std::string::npos);
    EXPECT_EQ(log.Lines()[1].text, std::string(MissingLine) + Progress);
    // Loading must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(At(Progress)));
}

TEST_F(GameSaveFileTest, MissingFileOrFolderInItsPlaceGivesWayToTheBackup) {
    struct Case {
        const char* what;
        bool folderInPlace;
    };
    for (const Case& c : {Case{"missing file", false}, Case{"folder in its place", true}}) {
        SCOPED_TRACE(c.what);
        // Clears what the previous round restored and saved, otherwise the second case would start
        // with a readable file.
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.folderInPlace) {
            fs::create_directories(At(Progress));
            // A file inside the folder shows later that the folder was moved with its contents,
            // not deleted.
            Put("progress.ank/inner", Fixture("progress-fresh-5.ank"));
        }
        Put(Backup, Fixture("progress-mixed-27.ank"));
        LogCapture log;
        const auto loaded = GameSaveFile::Load(folder, Progress, Names);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->GetEnumValues(0), Mixed27());
        EXPECT_TRUE(log.Contains(LogLevel::Info, Backup));
        // Restored under its own name, and whatever stood there is kept.
        EXPECT_EQ(Get(Progress), Fixture("progress-mixed-27.ank"));
        EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
        // One check for both cases: Get is empty when nothing was set aside, and holds the inner
        // file's bytes when the folder was.
        EXPECT_EQ(Get("progress.ank.unreadable/inner").empty(), !c.folderInPlace);

        // Saving works again, and the restored progress becomes the backup.
        ASSERT_TRUE(GameSaveFile::Save(folder, Progress, Record(Fresh5()), Names,
                                       SaveBackup::KeepPrevious));
        EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
        EXPECT_EQ(GameSaveFile::Load(folder, Progress, Names)->GetEnumValues(0), Fresh5());
    }
}

// A stored null is a readable file whose answer is "no record". It must not be treated as damage:
// the backup lies ready here, yet it is not used and the file stays as it was.
TEST_F(GameSaveFileTest, StoredNullGivesNoRecordAndNoLogLines) {
    const Bytes null = WriteSaveGraph(NullObject{}, Names);
    Put(Progress, null);
    Put(Backup, Fixture("progress-mixed-27.ank"));
    LogCapture log;
    EXPECT_FALSE(GameSaveFile::Load(folder, Progress, Names).has_value());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Get(Progress), null);
    EXPECT_FALSE(fs::exists(At("progress.ank.unreadable")));
}

TEST_F(GameSaveFileTest, UnreadableFileIsKeptAsideAndBackupIsUsed) {
    Put(Progress, Damaged());
    Put(Backup, Fixture("progress-mixed-27.ank"));
    // Occupies the first name, so the new damage has to go to ".unreadable.2" and leave these
    // three bytes alone.
    Put("progress.ank.unreadable", {1, 2, 3});  // kept from an earlier damage
    LogCapture log;
    const auto loaded = GameSaveFile::Load(folder, Progress, Names);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->GetEnumValues(0), Mixed27());

    // The expected order is the read error, the line about default values, the name of the kept
    // copy, and last the note about the backup.
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].text.rfind("Error : ", 0), 0u);
    EXPECT_EQ(log.Lines()[1].text, std::string(MissingLine) + Progress);
    EXPECT_EQ(log.Lines()[3].level, LogLevel::Info);
    EXPECT_NE(log.Lines()[3].text.find(Backup), std::string::npos);

    // The extra parentheses keep the commas of the braced list from being taken as separators of
    // macro arguments.
    EXPECT_EQ(Get("progress.ank.unreadable"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Get("progress.ank.unreadable.2"), Damaged());
    EXPECT_NE(log.Lines()[2].text.find("progress.ank.unreadable.2"), std::string::npos);
    EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
    // The backup's record is back under the file's own name for the next start.
    EXPECT_EQ(Get(Progress), Fixture("progress-mixed-27.ank"));
    // The second load finds the restored file under its own name, so it has nothing to report.
    log.Clear();
    EXPECT_EQ(GameSaveFile::Load(folder, Progress, Names)->GetEnumValues(0), Mixed27());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameSaveFileTest, EveryDamageIsKeptOnceUnderANumberOfItsOwn) {
    Put(Backup, Fixture("progress-mixed-27.ank"));
    Bytes other = Damaged();
    other.resize(100);
    // The sequence is A, B, B, A. The third step repeats the latest kept copy and the last step an
    // older one, so a new damage has to be compared with all kept copies; comparing with the
    // newest alone would create ".unreadable.3".
    for (const Bytes& damage : {Damaged(), other, other, Damaged()}) {
        // Overwrites the file that the previous round's load restored from the backup.
        Put(Progress, damage);
        ASSERT_TRUE(GameSaveFile::Load(folder, Progress, Names).has_value());
    }
    EXPECT_EQ(Get("progress.ank.unreadable"), Damaged());
    EXPECT_EQ(Get("progress.ank.unreadable.2"), other);
    EXPECT_FALSE(fs::exists(At("progress.ank.unreadable.3")));
}

TEST_F(GameSaveFileTest, AnOversizedUnreadableFileIsKeptWhole) {
    Bytes huge = Damaged();
    // Ten bytes over the size limit. The copy set aside must still hold every byte, so the limit
    // may not shorten what is kept.
    huge.resize(GameSaveFile::MaxFileBytes + 10, 0x5a);
    Put(Progress, huge);
    Put(Backup, Fixture("progress-mixed-27.ank"));
    EXPECT_EQ(GameSaveFile::Load(folder, Progress, Names)->GetEnumValues(0), Mixed27());
    EXPECT_EQ(Get("progress.ank.unreadable"), huge);
    EXPECT_EQ(Get(Progress), Fixture("progress-mixed-27.ank"));
}

TEST_F(GameSaveFileTest, UnreadableFileWithoutBackupGivesNoRecord) {
    Put("setting.ank", Damaged());
    LogCapture log;
    EXPECT_FALSE(GameSaveFile::Load(folder, "setting.ank", Names).has_value());
    // One line fewer than with a usable backup, because there is no restore to report.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[1].text, std::string(MissingLine) + "setting.ank");
    // The damaged file was moved, not copied, and nothing took its place.
    EXPECT_FALSE(fs::exists(At("setting.ank")));
    EXPECT_EQ(Get("setting.ank.unreadable"), Damaged());
}

TEST_F(GameSaveFileTest, UnreadableBackupIsMovedAsideToo) {
    Put(Progress, Damaged());
    Put(Backup, Damaged());
    LogCapture log;
    EXPECT_FALSE(GameSaveFile::Load(folder, Progress, Names).has_value());
    // The backup goes through the same steps as the main file, including its own line about
    // default values and its own ".unreadable" name.
    EXPECT_TRUE(log.Contains(std::string(MissingLine) + Backup));
    EXPECT_TRUE(fs::exists(At("progress.ank.unreadable")));
    EXPECT_TRUE(fs::exists(At("Backup_progress.ank.unreadable")));
    EXPECT_FALSE(fs::exists(At(Progress)));
}

// Saving with KeepPrevious normally turns the current file into the backup. When that file can't
// be read, the good backup stays, the new progress is still written, and one warning is logged.
TEST_F(GameSaveFileTest, UnreadableFileNeverReplacesTheBackup) {
    Put(Progress, Damaged());
    Put(Backup, Fixture("progress-mixed-27.ank"));
    LogCapture log;
    ASSERT_TRUE(
        GameSaveFile::Save(folder, Progress, Record(Fresh5()), Names, SaveBackup::KeepPrevious));
    EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
    EXPECT_EQ(Get(Progress), Fixture("progress-fresh-5.ank"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(GameSaveFileTest, FailedSaveLeavesThePreviousFile) {
    // A directory where a temporary file must go makes that step fail, even for root.
    struct Case {
        const char* blocked;
        SaveBackup backup;
    };
    // The cases block the main file's temporary both without and with a backup step, and then the
    // backup's own temporary.
    const Case cases[] = {
        {"progress.ank.tmp", SaveBackup::None},
        {"progress.ank.tmp", SaveBackup::KeepPrevious},
        {"Backup_progress.ank.tmp", SaveBackup::KeepPrevious},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        // Also recreates the save folder just removed, so it has to come before Put, which can't
        // write into a missing folder.
        fs::create_directories(folder / c.blocked);
        Put(Progress, Fixture("progress-mixed-27.ank"));
        LogCapture log;
        EXPECT_FALSE(GameSaveFile::Save(folder, Progress, Record(Fresh5()), Names, c.backup))
            << c.blocked;
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.blocked;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "progress.ank")) << c.blocked;
        EXPECT_EQ(Get(Progress), Fixture("progress-mixed-27.ank")) << c.blocked;
        EXPECT_EQ(GameSaveFile::Load(folder, Progress, Names)->GetEnumValues(0), Mixed27());
    }
}

TEST_F(GameSaveFileTest, RecordWithoutExactlyOneElementIsNotSaved) {
    // Both records are refused for their count alone, zero and two; the values inside the second
    // one are valid.
    for (const GameSaveArray& record :
         {GameSaveArray(), GameSaveArray({SaveValue(true), SaveValue(Fresh5())})}) {
        LogCapture log;
        EXPECT_FALSE(GameSaveFile::Save(folder, "setting.ank", record, Names));
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_FALSE(fs::exists(At("setting.ank")));
    }
}

TEST_F(GameSaveFileTest, TempFilesOfAKilledSaveAreRemovedOnLoad) {
    Put(Progress, Fixture("progress-fresh-5.ank"));
    Bytes half = Fixture("progress-mixed-27.ank");
    // Keeps 300 of 607 bytes, like a write that was cut short.
    half.resize(300);
    const char* leftovers[] = {"progress.ank.tmp", "Backup_progress.ank.tmp",
                               "progress.ank.unreadable.2.tmp"};
    for (const char* name : leftovers) Put(name, half);
    Put("setting.ank.tmp", half);  // another file's: not this load's to remove
    ASSERT_TRUE(GameSaveFile::Load(folder, Progress, Names).has_value());
    for (const char* name : leftovers) EXPECT_FALSE(fs::exists(At(name))) << name;
    EXPECT_TRUE(fs::exists(At("setting.ank.tmp")));
}

TEST_F(GameSaveFileTest, LinkedFileIsWrittenThroughTheLink) {
    fs::create_directories(folder / "real");
    // The target is relative to the link's own folder and doesn't exist yet, so the first save has
    // to create a file behind a dangling link.
    fs::create_symlink("real/progress.ank", At(Progress));
    ASSERT_TRUE(
        GameSaveFile::Save(folder, Progress, Record(Mixed27()), Names, SaveBackup::KeepPrevious));
    ASSERT_TRUE(
        GameSaveFile::Save(folder, Progress, Record(Fresh5()), Names, SaveBackup::KeepPrevious));
    // Renaming a temporary file onto the link itself would replace the link with a plain file and
    // leave the target stale.
    EXPECT_TRUE(fs::is_symlink(At(Progress)));
    EXPECT_EQ(Get("real/progress.ank"), Fixture("progress-fresh-5.ank"));
    EXPECT_EQ(Get(Backup), Fixture("progress-mixed-27.ank"));
    EXPECT_FALSE(fs::exists(At("real/progress.ank.tmp")));

    // Restoring a damaged linked file from the backup keeps the link too.
    Put("real/progress.ank", Damaged());
    EXPECT_EQ(GameSaveFile::Load(folder, Progress, Names)->GetEnumValues(0), Mixed27());
    EXPECT_TRUE(fs::is_symlink(At(Progress)));
    EXPECT_EQ(Get("real/progress.ank"), Fixture("progress-mixed-27.ank"));
    // The damaged copy lies beside the link, not in the folder of the target.
    EXPECT_EQ(Get("progress.ank.unreadable"), Damaged());
}
