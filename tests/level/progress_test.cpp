// Saved progress: loading, raising results, the cloud text and its merge, crash safety.
#include <gtest/gtest.h>

#include "ViruVeveva/FileUtils/Nrbf.h"
#include "engine/core/log.h"
#include "level_fixture.h"

using namespace level_test;
using engine::LogCapture;

namespace {

// Six scenes: logo, menu, tutorial and three levels, so the progress has five slots.
constexpr int Slots = 5;

// Progress and settings are reached through static calls, so they would leak from one test to the
// next without the resets around each one.
class ProgressTest : public ::testing::Test {
  protected:
    ProgressTest() { Veloran::ProcessState::Reset(); }
    ~ProgressTest() override { Veloran::ProcessState::Reset(); }

    // Declared before the world so that it is destroyed after it; the folder outlives whatever the
    // world still does with its files.
    DataFolder data;
    World world;
};

TEST_F(ProgressTest, FirstRunWithoutFileOrSignInOpensTutorialAndFirstLevel) {
    LogCapture log;
    GameProgress::Load(Slots, false);

    // Slot 0 is the tutorial and slot 1 the first level; both start open with no stars and the
    // rest are locked.
    const States fresh{Z, Z, L, L, L};
    EXPECT_EQ(GameProgress::StarsReceived, fresh);
    // Loading also writes the fresh progress to disk, so the file exists after the first run.
    EXPECT_EQ(StoredStates(), fresh);
    EXPECT_TRUE(
        log.Contains("File has not been created yet (default values will used) : "
                     "progress.ank"));
    EXPECT_TRUE(log.Contains("Haven't save for cloud"));
    EXPECT_EQ(GameProgress::ToCloudText(fresh), "ZeroStar-ZeroStar-Locked-Locked-Locked");
    EXPECT_EQ(world.cloud->PendingLoads(), 0u) << "no cloud load without the cloud choice";
}

TEST_F(ProgressTest, MissingFileAsksTheCloudOnlyWhenUsingIt) {
    GameProgress::Load(Slots, true);
    // No frame has run yet, so the request is still waiting in the queue.
    EXPECT_EQ(world.cloud->PendingLoads(), 1u);
}

TEST_F(ProgressTest, StoredArraysAreFittedToTheSlotCount) {
    struct Case {
        States stored;
        States loaded;
    };
    const Case cases[] = {
        {{Z, S1}, {Z, S1, L, L, L}},                           // shorter: extended with Locked
        {{Z, S3, S2, Z, L, S1, Z}, {Z, S3, S2, Z, L, S1, Z}},  // longer: keeps its tail
        {{L, S2, L, L, L}, {Z, Z, L, L, L}},                   // tutorial locked: fresh progress
    };
    for (const Case& c : cases) {
        // Progress in memory can win over the file, so it is dropped first; otherwise the result
        // of the previous case could hide what this file gives.
        GameProgress::StarsReceived.reset();
        StoreStates(c.stored);
        GameProgress::Load(Slots, false);
        EXPECT_EQ(GameProgress::StarsReceived, c.loaded);
    }
}

TEST_F(ProgressTest, ProgressInMemoryStaysWhenTheFileHoldsNoMore) {
    StoreStates({Z, S1, L, L, L});
    // Counting Locked as 0, ZeroStar as 1, OneStar as 2 and so on, memory holds 1 + 4 + 1 = 6
    // against 1 + 2 = 3 in the file. The second file below holds 1 + 4 + 4 + 1 = 10 and replaces
    // it.
    GameProgress::StarsReceived = States{Z, S3, Z, L, L};
    GameProgress::Load(Slots, false);
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S3, Z, L, L}));

    StoreStates({Z, S3, S3, Z, L});
    GameProgress::Load(Slots, false);
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S3, S3, Z, L}));
}

TEST_F(ProgressTest, SetStarRaisesOnlyAndOpensTheNextLevelOnAStar) {
    struct Case {
        const char* what;
        States before;
        int index, star;
        States after;
    };
    // Each row gives the slot index and the star value passed in. A star value of 0 leaves the
    // next slot locked, while any raise to a star opens it if it was locked. A next slot that
    // already has stars keeps them, and index 4 has no next slot to open.
    const Case cases[] = {
        {"failed normal run", {Z, Z, L, L, L}, 1, 0, {Z, Z, L, L, L}},
        {"failed chaos run", {Z, Z, L, L, L}, 1, 3, {Z, S3, Z, L, L}},
        {"two stars", {Z, Z, L, L, L}, 1, 2, {Z, S2, Z, L, L}},
        {"worse result", {Z, S3, Z, L, L}, 1, 1, {Z, S3, Z, L, L}},
        {"chaos three stars", {Z, S3, Z, L, L}, 1, 6, {Z, S6, Z, L, L}},
        {"last slot", {Z, S3, S3, S3, L}, 3, 1, {Z, S3, S3, S3, Z}},
        {"past the end", {Z, S3, S3, S3, Z}, 4, 3, {Z, S3, S3, S3, S3}},
        {"next already open", {Z, S1, S2, L, L}, 1, 3, {Z, S3, S2, L, L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameProgress::StarsReceived = c.before;
        // With the old file gone, the stored states checked below can only come from this call,
        // even in the cases that change nothing.
        std::filesystem::remove(data.At("progress.ank"));
        GameProgress::SetStar(c.index, c.star, false);
        EXPECT_EQ(GameProgress::StarsReceived, c.after);
        EXPECT_EQ(StoredStates(), c.after) << "the file is written whether or not it changed";
    }
}

TEST_F(ProgressTest, SetStarLogsTheRaisedState) {
    GameProgress::StarsReceived = States{Z, S3, S3, Z, L};
    LogCapture log;
    GameProgress::SetStar(3, 2, false);
    EXPECT_TRUE(log.Contains("Saved : TwoStar for Level 3"));
    // Emptied so that the next check sees only the second call. One star is below the stored two,
    // so nothing is raised and no "Saved" line appears.
    log.Clear();
    GameProgress::SetStar(3, 1, false);
    EXPECT_FALSE(log.Contains("Saved : "));
}

TEST_F(ProgressTest, SetStarOutsideTheArrayChangesNothing) {
    GameProgress::StarsReceived = States{Z, Z, L, L, L};
    LogCapture log;
    GameProgress::SetStar(-1, 3, false);  // a menu scene has level index -1
    // The array has five slots, so 9 lies past its end. Each of the two calls logs one error and
    // returns without touching the states.
    GameProgress::SetStar(9, 3, false);
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, Z, L, L, L}));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
}

TEST_F(ProgressTest, CloudTextRoundTripsNamesAndNumbers) {
    // The value 12 has no name, so the text carries the number itself, and parsing turns it back
    // into the same value.
    const States states{Z, S6, static_cast<LevelState>(12), L};
    EXPECT_EQ(GameProgress::ToCloudText(states), "ZeroStar-SixStar-12-Locked");
    EXPECT_EQ(GameProgress::FromCloudText("ZeroStar-SixStar-12-Locked"), states);
    // Empty parts are skipped; their slots stay Locked at the end.
    EXPECT_EQ(GameProgress::FromCloudText("ZeroStar--OneStar"), (States{Z, S1, L}));
    // Empty text gives one locked slot rather than an empty array or a failure, so a fresh account
    // can be compared like any other copy.
    EXPECT_EQ(GameProgress::FromCloudText(""), (States{L}));
    std::string bad;
    // Names are matched with their exact case. One unknown part makes the whole parse fail, and
    // `bad` receives that part.
    EXPECT_FALSE(GameProgress::FromCloudText("ZeroStar-zerostar", &bad));
    EXPECT_EQ(bad, "zerostar");
}

TEST_F(ProgressTest, CloudCopyWithMoreProgressWinsAndIsWrittenToTheFileOnly) {
    // The local copy counts 1 + 1 + 0 = 2 and the cloud copy 1 + 2 + 1 = 4, so the cloud copy
    // wins. The merged array has five slots, although both copies had three, because it is
    // extended with Locked to the slot count.
    GameProgress::StarsReceived = States{Z, Z, L};
    world.cloud->Set("save", "ZeroStar-OneStar-ZeroStar");
    LogCapture log;
    GameProgress::UpdatedFromCloud();

    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S1, Z, L, L}));
    EXPECT_EQ(StoredStates(), (States{Z, S1, Z, L, L}));
    EXPECT_TRUE(log.Contains("Haven't save for cloud"));
    EXPECT_EQ(world.cloud->Get("save"), "ZeroStar-OneStar-ZeroStar");
}

TEST_F(ProgressTest, LocalCopyAtLeastAsFarIsPushedToTheCloud) {
    world.cloud->SignIn();
    struct Case {
        States local;
        std::string cloud;
    };
    // On a tie the local copy is kept and pushed. In the second case it counts 1 + 3 + 1 = 5,
    // while the empty text counts 0.
    const Case cases[] = {
        {{Z, S1, L, L, L}, "ZeroStar-ZeroStar-Locked-ZeroStar"},  // equal sums (3)
        {{Z, S2, Z, L, L}, ""},                                   // a fresh account
    };
    for (const Case& c : cases) {
        GameProgress::StarsReceived = c.local;
        world.cloud->Set("save", c.cloud);
        // The completion handler is called directly, so the merge and the push happen here without
        // a cloud load or a frame.
        GameProgress::OnCloudLoadCompleted(true);
        EXPECT_EQ(GameProgress::StarsReceived, c.local);
        EXPECT_EQ(StoredStates(), c.local);
        EXPECT_EQ(AccountValue(data, "save"), GameProgress::ToCloudText(c.local));
    }
}

TEST_F(ProgressTest, UnknownCloudPartStopsTheMergeBeforeAnything) {
    GameProgress::StarsReceived = States{Z, Z, L, L, L};
    // The readable parts alone would outweigh the local copy, so this shows that the text is
    // refused as a whole and not merged in part.
    world.cloud->Set("save", "ZeroStar-SixStar-Banana-SixStar");
    LogCapture log;
    GameProgress::UpdatedFromCloud();
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, Z, L, L, L}));
    EXPECT_FALSE(data.Has("progress.ank"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Banana"));
}

TEST_F(ProgressTest, SaveWithoutProgressWritesNothing) {
    // The reset in the fixture leaves no progress at all, so the save reports failure and skips
    // both the file and the cloud.
    EXPECT_FALSE(GameProgress::Save(true));
    EXPECT_FALSE(data.Has("progress.ank"));
    EXPECT_EQ(world.cloud->Get("save"), "");
}

TEST_F(ProgressTest, DamagedFileIsSetAsideAndTheBackupRead) {
    StoreStates({Z, S2, Z, L, L});
    // Memory differs from the stored file in slot 1, so the later checks can tell which of the two
    // copies was read.
    GameProgress::StarsReceived = States{Z, S3, Z, L, L};
    ASSERT_TRUE(GameProgress::Save(false));  // the earlier file becomes the backup
    EXPECT_EQ(StoredStates("Backup_progress.ank"), (States{Z, S2, Z, L, L}));

    {
        std::ofstream damage(data.At("progress.ank"), std::ios::binary | std::ios::trunc);
        damage << "not a saved graph";
    }
    // Without this the three stars in memory would outweigh the backup's two, and the backup would
    // not be seen.
    GameProgress::StarsReceived.reset();
    GameProgress::Load(Slots, false);
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S2, Z, L, L}));
    EXPECT_TRUE(data.Has("progress.ank.unreadable"));

    // A damaged file never replaces the backup.
    {
        std::ofstream damage(data.At("progress.ank"), std::ios::binary | std::ios::trunc);
        damage << "damaged again";
    }
    // Raises slot 2 to one star and opens slot 3. The file being replaced is the damaged one, so
    // it must not be rotated into the backup.
    GameProgress::SetStar(2, 1, false);
    EXPECT_EQ(StoredStates("Backup_progress.ank"), (States{Z, S2, Z, L, L}));
    EXPECT_EQ(StoredStates(), (States{Z, S2, S1, Z, L}));
}

TEST_F(ProgressTest, MissingFileWithAGoodBackupLoadsTheBackup) {
    const States rich{Z, S3, S6, S2, Z};
    StoreStates(rich, "Backup_progress.ank");
    GameProgress::Load(Slots, false);
    EXPECT_EQ(GameProgress::StarsReceived, rich);
    // Loading from the backup also writes the main file again. That restored file becomes the
    // backup at the next save, which is why the backup still equals `rich` at the end.
    EXPECT_EQ(StoredStates(), rich);
    // The next results build on it, and the backup keeps it.
    GameProgress::SetStar(4, 1, false);
    EXPECT_EQ(StoredStates(), (States{Z, S3, S6, S2, S1}));
    EXPECT_EQ(StoredStates("Backup_progress.ank"), rich);
}

TEST_F(ProgressTest, AFileOfAnotherKindGivesWayToTheBackup) {
    using namespace ViruVeveva::FileUtils;
    const States rich{Z, S3, S6, S2, Z};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Both files are well-formed graphs, one holding a bool and one a null object, but neither
    // holds progress. Being readable is not enough for a file to be accepted.
    const Case cases[] = {
        {"a setting",
         Nrbf::WriteSaveGraph(Nrbf::SaveGraph(true), Veloran::SavedData::SaveFileNames)},
        {"a null object",
         Nrbf::WriteSaveGraph(Nrbf::NullObject{}, Veloran::SavedData::SaveFileNames)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Veloran::ProcessState::Reset();
        // Removes the file set aside by the previous case, so the byte comparison at the end is
        // about this case's file.
        std::filesystem::remove(data.At("progress.ank.unreadable"));
        StoreStates(rich, "Backup_progress.ank");
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the load reads them.
        std::ofstream(data.At("progress.ank"), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        GameProgress::Load(Slots, false);
        EXPECT_EQ(GameProgress::StarsReceived, rich);
        GameProgress::SetStar(4, 1, false);
        EXPECT_EQ(StoredStates("Backup_progress.ank"), rich);
        // The refused file is set aside byte for byte, not deleted or rewritten.
        EXPECT_EQ(engine::platform::ReadFile(data.At("progress.ank.unreadable")),
                  std::string(c.bytes.begin(), c.bytes.end()));
    }
}

TEST_F(ProgressTest, UndefinedValuesCountAsLockedInComparisons) {
    // The two ends of the integer range: adding them up as plain numbers would swamp the real
    // stars or overflow.
    constexpr auto Low = static_cast<LevelState>(INT32_MIN);
    constexpr auto High = static_cast<LevelState>(INT32_MAX);
    // The leading 1 comes from slot 0, which counts as open even with an undefined value. OneStar
    // adds 2, SixStar adds 7, and the undefined 9 and `High` add 0.
    EXPECT_EQ(GameProgress::GetStarsNumber(States{Low, S1, static_cast<LevelState>(9), S6, High}),
              1 + 2 + 0 + 7 + 0);

    world.cloud->SignIn();
    struct Case {
        const char* what;
        States stored;
        std::string cloud;
        States after;
    };
    // Worked counts, local against cloud: 1 + 4 + 3 = 8 against 0; 9 against 1 + 1 + 0 = 2; 1 + 2
    // = 3 against 3, a tie that keeps the local copy; and 1 + 1 + 0 = 2 against 4, where the cloud
    // wins. A damaged entry is ignored in the count but stays in the array when the local copy is
    // kept.
    const Case cases[] = {
        {"a damaged entry does not make the local copy lose to an empty account",
         {Z, S3, S2, Low, L},
         "",
         {Z, S3, S2, Low, L}},
        {"a damaged entry does not make a poorer cloud copy win",
         {Z, S3, S2, Z, L},
         "ZeroStar-ZeroStar-2147483647",
         {Z, S3, S2, Z, L}},
        {"level 0 counts as open", {Low, S1, L, L, L}, "ZeroStar-OneStar", {Low, S1, L, L, L}},
        {"a richer cloud copy still wins",
         {Z, Z, High, L, L},
         "ZeroStar-OneStar-ZeroStar",
         {Z, S1, Z, L, L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Veloran::ProcessState::Reset();
        StoreStates(c.stored);
        GameProgress::Load(Slots, false);
        world.cloud->Set("save", c.cloud);
        GameProgress::OnCloudLoadCompleted(true);
        EXPECT_EQ(GameProgress::StarsReceived, c.after);
        EXPECT_EQ(StoredStates(), c.after);
    }

    // One warning names the damaged entry, however often the file is read.
    Veloran::ProcessState::Reset();
    StoreStates({Z, S2, S1, L, static_cast<LevelState>(-5)});
    LogCapture log;
    GameProgress::Load(Slots, false);
    GameProgress::Load(Slots, false);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "level 4 holds -5"));
}

TEST_F(ProgressTest, AResultReplacesTheLowestStoredValue) {
    // This value lies below Locked, so raising must work from the whole integer range. The two
    // stars replace it and slot 2 opens as usual.
    GameProgress::StarsReceived = States{Z, static_cast<LevelState>(INT32_MIN), L, L, L};
    GameProgress::SetStar(1, 2, false);
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S2, Z, L, L}));
}

TEST_F(ProgressTest, DamagedCloudAccountIsKeptAsideAndReceivesTheProgress) {
    world.cloud->SignIn();
    // Connects a finished load to the merge; the save below only asks for that load, and the push
    // follows from the merge.
    world.cloud->AddLoadListener([](bool ok) { GameProgress::OnCloudLoadCompleted(ok); });
    std::filesystem::create_directories(data.At("cloud"));
    // The JSON text breaks off after the key, so the account cannot be parsed.
    std::ofstream(data.At("cloud/variables.json")) << "{\"variables\": {\"save\": ";

    GameProgress::StarsReceived = States{Z, S2, Z, L, L};
    // True reports that the local file was written; the account receives the progress only after
    // the frames below.
    EXPECT_TRUE(GameProgress::Save(true));
    world.driver.Step(3);
    EXPECT_TRUE(GameProgress::CloudCopyLoaded());
    EXPECT_EQ(AccountValue(data, "save"), "ZeroStar-TwoStar-ZeroStar-Locked-Locked");
    EXPECT_TRUE(data.Has("cloud/variables.json.damaged"));
}

TEST_F(ProgressTest, FailedSaveSkipsTheCloudPush) {
    world.cloud->SignIn();
    GameProgress::StarsReceived = States{Z, S1, L, L, L};
    // Completes the cloud load first, so later pushes no longer wait for it. Otherwise the missing
    // push at the end could be explained by that wait instead of by the failed save.
    GameProgress::OnCloudLoadCompleted(true);
    const std::string pushed = "ZeroStar-OneStar-Locked-Locked-Locked";
    ASSERT_EQ(AccountValue(data, "save"), pushed);

    GameProgress::StarsReceived = States{Z, S3, Z, L, L};
    // The crash-safe write goes through "<name>.tmp"; a folder in its place makes it fail.
    std::filesystem::create_directories(data.At("progress.ank.tmp"));
    LogCapture log;
    EXPECT_FALSE(GameProgress::Save(true));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "progress.ank"));
    // Both the value held by the cloud object and the one in the account must stay at the earlier
    // text, so the cloud never runs ahead of the local file.
    EXPECT_EQ(world.cloud->Get("save"), pushed);
    EXPECT_EQ(AccountValue(data, "save"), pushed);
}

TEST_F(ProgressTest, SettingsSurviveARestartAndDefaultToOff) {
    EXPECT_FALSE(GameSettings::ColorBlindMode());
    GameSettings::SetColorBlindMode(true);
    // Drops the value held in memory, so the next read has to come from the file; this stands in
    // for a restart.
    GameSettings::Unload();
    EXPECT_TRUE(GameSettings::ColorBlindMode());

    // A file of the other kind is not a setting.
    StoreStates({Z, Z}, "setting.ank");
    GameSettings::Unload();
    LogCapture log;
    // Progress stored under the setting's name is refused with a single error, and the setting
    // falls back to off.
    EXPECT_FALSE(GameSettings::ColorBlindMode());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);

    // A folder in the file's place is moved aside, and the setting is stored again.
    std::filesystem::remove(data.At("setting.ank"));
    std::filesystem::create_directories(data.At("setting.ank"));
    GameSettings::Unload();
    EXPECT_FALSE(GameSettings::ColorBlindMode());
    GameSettings::SetColorBlindMode(true);
    GameSettings::Unload();
    EXPECT_TRUE(GameSettings::ColorBlindMode());
    EXPECT_TRUE(std::filesystem::is_directory(data.At("setting.ank.unreadable")));
}

// Another device left more progress in the account; this one starts without having loaded
// it. Its first save must not replace the account's copy: it loads and merges first.
TEST(CloudPushTest, PushWaitsUntilTheAccountsCopyIsLoaded) {
    // Declared outside both worlds, because the second one must find the account that the first
    // one left in this folder.
    DataFolder data;
    Veloran::ProcessState::Reset();
    const std::string other = "ZeroStar-ThreeStar-TwoStar";
    {
        // The inner scope destroys the first device before the second starts, leaving only what it
        // saved to the account.
        World device;
        device.cloud->SignIn();
        device.cloud->Set("save", other);
        ASSERT_TRUE(device.cloud->Save());
    }
    World world;
    ASSERT_TRUE(world.cloud->IsSignedIn());
    world.cloud->AddLoadListener([](bool ok) { GameProgress::OnCloudLoadCompleted(ok); });

    GameProgress::StarsReceived = States{Z, Z, L, L, L};
    // The local save succeeds at once, but the push is held back and a load is queued instead. The
    // local copy counts 2 and the account's 1 + 4 + 3 = 8, so an early push would have lost the
    // other device's stars.
    EXPECT_TRUE(GameProgress::Save(true));
    EXPECT_EQ(AccountValue(data, "save"), other);
    EXPECT_EQ(world.cloud->PendingLoads(), 1u);

    // The frames let the queued load finish and call the listener, which merges the account's copy
    // into memory and into the file.
    world.driver.Step(3);
    EXPECT_TRUE(GameProgress::CloudCopyLoaded());
    EXPECT_EQ(GameProgress::StarsReceived, (States{Z, S3, S2, L, L}));
    EXPECT_EQ(StoredStates(), (States{Z, S3, S2, L, L}));
    // The account's copy won the merge, so there is nothing to push and its text keeps its three
    // parts.
    EXPECT_EQ(AccountValue(data, "save"), other);

    // From now on results go to the account.
    GameProgress::SetStar(2, 3, true);
    // Slot 2 rises to three stars and slot 3 opens. The text now has five parts, because the
    // merged array was extended to the slot count.
    EXPECT_EQ(AccountValue(data, "save"), "ZeroStar-ThreeStar-ThreeStar-ZeroStar-Locked");
    Veloran::ProcessState::Reset();
}

}  // namespace
