// Kills a process at random moments while it saves the progress, and while it restores a
// damaged progress from its backup, and checks after every kill that the next start finds
// the progress of just before or just after the interrupted save.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Game/Level/SavedData/GameProgress.h"
#include "ViruVeveva/FileUtils/GameSaveFile.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "save_loop.h"

namespace {

namespace fs = std::filesystem;
using Veloran::SavedData::GameProgress;
using ViruVeveva::FileUtils::GameSaveFile;

constexpr const char* Progress = "progress.ank";
constexpr const char* Backup = "Backup_progress.ank";

// What is done to the saved progress before a start.
enum class Damage { None, Garbage, TornWrite, Folder, Missing };

const char* DamageName(Damage damage) {
    switch (damage) {
        case Damage::None:
            return "none";
        case Damage::Garbage:
            return "garbage";
        case Damage::TornWrite:
            return "torn write";
        case Damage::Folder:
            return "folder";
        case Damage::Missing:
            return "missing";
    }
    return "?";
}

class CrashSafetyTest : public ::testing::Test {
  protected:
    CrashSafetyTest() {
        // A kill, unlike a power cut, does not depend on what reached the disk: a folder in
        // memory, where a flush costs nothing, lets the test kill often in little time.
        std::error_code ec;
        const fs::path base = ::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", ec)
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        folder = base / fmt::format("veloran-crash-{}", static_cast<long>(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        engine::platform::SetDataFolder(folder.string());
        GameProgress::StarsReceived.reset();
        engine::Log::SetStderr(false);  // hundreds of restores, each with its log lines
    }
    ~CrashSafetyTest() override {
        engine::Log::SetStderr(true);
        GameProgress::StarsReceived.reset();
        engine::platform::SetDataFolder("");
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    std::optional<long> Stored(const char* name) const {
        auto record = GameSaveFile::Load(folder, name, Veloran::SavedData::SaveFileNames);
        if (!record) return std::nullopt;
        auto values = record->GetEnumValues(0);
        return values ? save_loop::Decode(Veloran::SavedData::FromStoredValues(*values))
                      : std::nullopt;
    }

    // Starts the helper, kills it `delay` after it reported that it runs, and gives back its
    // reports (the first is "R").
    std::vector<std::string> RunAndKill(std::chrono::microseconds delay) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const std::string dir = folder.string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(SAVE_LOOP_CHILD, SAVE_LOOP_CHILD, dir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        std::string text;
        auto readSome = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) return false;
            text.append(buffer, static_cast<std::size_t>(n));
            return true;
        };
        while (text.find('\n') == std::string::npos && readSome(10000)) {
        }
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (readSome(10000)) {
        }
        ::close(fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the helper ended by itself with status " << WEXITSTATUS(status);
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    void Apply(Damage damage) const {
        const fs::path main = folder / Progress;
        switch (damage) {
            case Damage::None:
                break;
            case Damage::Garbage:
                std::ofstream(main, std::ios::binary | std::ios::trunc) << "not a saved graph";
                break;
            case Damage::TornWrite:
                fs::resize_file(main, fs::file_size(main) / 2);
                break;
            case Damage::Folder:
                fs::remove(main);
                fs::create_directories(main / "inner");
                break;
            case Damage::Missing:
                fs::remove(main);
                break;
        }
    }

    fs::path folder;
};

TEST_F(CrashSafetyTest, EveryKillLeavesTheProgressOfJustBeforeOrAfter) {
    // Two saves, so that there is a backup from the start.
    for (long number : {0L, 1L}) {
        GameProgress::StarsReceived = save_loop::Encode(number);
        ASSERT_TRUE(GameProgress::Save(false));
    }
    long verified = 1;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 random(seed);
    const Damage damages[] = {Damage::Garbage, Damage::TornWrite, Damage::Folder, Damage::Missing};
    int restoresInterrupted = 0;

    for (int round = 0; round < 240; ++round) {
        // Every third start finds its progress damaged and the backup in good order.
        const Damage damage = round % 3 == 2 ? damages[(round / 3) % 4] : Damage::None;
        long start = verified;
        if (damage != Damage::None) {
            const std::optional<long> backup = Stored(Backup);
            ASSERT_TRUE(backup.has_value()) << "round " << round;
            start = *backup;
            Apply(damage);
        }
        // Short delays catch the start-up restore, longer ones the saves in the loop.
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<int>(0, damage == Damage::None ? 3000 : 400)(random));
        const std::vector<std::string> reports = RunAndKill(delay);
        ASSERT_FALSE(reports.empty()) << "round " << round << ": the helper did not start";
        const std::string what =
            fmt::format("round {}, damage {}, kill after {} us, reports {}..{}", round,
                        DamageName(damage), delay.count(), reports.front(), reports.back());

        // The next start of the game.
        GameProgress::StarsReceived.reset();
        GameProgress::Load(save_loop::Slots, false);
        const std::optional<long> loaded = save_loop::Decode(*GameProgress::StarsReceived);
        ASSERT_TRUE(loaded.has_value()) << what << ": progress lost";
        if (reports.size() == 1) {
            EXPECT_EQ(*loaded, start) << what;
        } else {
            const long last = std::stol(reports.back().substr(2));
            EXPECT_TRUE(*loaded == last || *loaded == last + 1) << what << ": loaded " << *loaded;
        }
        // The backup holds the previous save (or the same one, when the kill came between
        // the two writes of a save or the progress was just restored from it).
        const std::optional<long> backup = Stored(Backup);
        EXPECT_TRUE(backup && (*backup == *loaded || *backup == *loaded - 1))
            << what << ": backup " << backup.value_or(-1) << ", loaded " << *loaded;
        EXPECT_EQ(Stored(Progress), loaded) << what;

        // Nothing half-written is left, and whatever stood in the file's place is kept.
        bool keptDamage = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".tmp")) << what << ": " << name;
            if (name.rfind("progress.ank.unreadable", 0) == 0) {
                keptDamage = true;
                if (damage == Damage::Garbage) {
                    EXPECT_EQ(engine::platform::ReadFile(entry.path()), "not a saved graph")
                        << what;
                }
                fs::remove_all(entry.path());
            }
        }
        EXPECT_EQ(keptDamage, damage != Damage::None && damage != Damage::Missing) << what;
        // Killed after it started and before its load was done: during the restore.
        if (damage != Damage::None && reports.size() == 1) ++restoresInterrupted;
        verified = *loaded;
        if (HasFailure()) break;
    }
    // Enough kills came early enough to interrupt restores (a quarter to a half of the 80 do).
    EXPECT_GE(restoresInterrupted, 5);
}

}  // namespace
