// save_loop_child DATA_FOLDER: starts as the game does (loads the saved progress, which may
// restore it from the backup), then saves the next progress number again and again until it
// is killed. Reports on file descriptor 3, one line each: "R" before loading, "L <n>" once
// loaded, "S <n>" after each completed save.
#include <fmt/format.h>
#include <unistd.h>

#include <string>

#include "Game/Level/SavedData/GameProgress.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "save_loop.h"

namespace {

constexpr int ReportFd = 3;

void Report(const std::string& line) {
    const std::string text = line + "\n";
    // One short write to a pipe arrives whole or not at all.
    if (::write(ReportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(5);
}

}  // namespace

int main(int argc, char** argv) {
    using Veloran::SavedData::GameProgress;
    if (argc != 2) return 2;
    ::alarm(60);  // never outlives a test that stopped waiting for it
    engine::Log::SetStderr(false);
    engine::platform::SetDataFolder(argv[1]);

    Report("R");
    GameProgress::Load(save_loop::Slots, false);
    const std::optional<long> loaded = save_loop::Decode(*GameProgress::StarsReceived);
    if (!loaded) return 3;
    Report(fmt::format("L {}", *loaded));
    for (long number = *loaded + 1;; ++number) {
        GameProgress::StarsReceived = save_loop::Encode(number);
        if (!GameProgress::Save(false)) return 4;
        Report(fmt::format("S {}", number));
    }
}
