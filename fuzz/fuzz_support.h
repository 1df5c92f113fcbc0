#pragma once
// Shared by the fuzz targets: a quiet log, a scratch folder per process and a check that stops
// the run (so libFuzzer keeps the input) when a property of the code under test does not hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace fuzz {

/// Stops the run with a message when `ok` is false.
inline void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

/// Turns off the log's stderr copy: every damaged input logs a line, and the fuzzer's own
/// output would drown in them. Set VELORAN_FUZZ_LOG=1 to see them while reproducing a case.
inline void QuietLog() {
    const char* keep = std::getenv("VELORAN_FUZZ_LOG");
    engine::Log::SetStderr(keep != nullptr && *keep == '1');
}

/// A fresh folder of this process, removed at exit: in $VELORAN_FUZZ_TMP when set, else in
/// memory (/dev/shm) where there is such a folder, since every save flushes to disk and a disk
/// would slow the file targets down a hundredfold; else the system's temporary folder.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (const char* chosen = std::getenv("VELORAN_FUZZ_TMP"); chosen && *chosen)
            base = chosen;
        else if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string pattern = (base / "veloran-fuzz-XXXXXX");
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

/// Empties `folder` (creating it when missing).
inline void ResetFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Some file of `folder` holds exactly `bytes` (damaged input is kept, never dropped).
inline bool KeptSomewhere(const std::filesystem::path& folder, std::string_view bytes) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && ReadAll(entry.path()) == bytes) return true;
    return false;
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

namespace fuzz {

/// A content folder in the scratch folder that shows the packaged content (through links) and
/// has room of its own: "Fuzz/" for inputs, and a real "Templates/" folder whose entries link
/// to the packaged templates, so an input can sit beside them as a template.
inline const std::filesystem::path& ContentMirror() {
    static const std::filesystem::path root = [] {
        namespace fs = std::filesystem;
        const fs::path source = VELORAN_CONTENT_DIR;
        const fs::path made = ScratchFolder() / "content";
        fs::create_directories(made / "Fuzz");
        fs::create_directories(made / "Templates");
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "Templates")
                fs::create_symlink(entry.path(), made / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(source / "Templates"))
            fs::create_symlink(entry.path(), made / "Templates" / entry.path().filename());
        return made;
    }();
    return root;
}

}  // namespace fuzz
