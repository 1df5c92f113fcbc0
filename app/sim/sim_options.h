#pragma once
// Options of `veloran-sim run` and `veloran-sim list`, and their parsing. A bad option gives a
// one-line message naming the problem (the command exits with 2).
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class StartMode { Normal, Chaos, None };

struct Screenshot {
    double time = 0;  // headless-clock seconds
    std::string file;
};

struct RunOptions {
    int scene = 3;
    double seconds = 120;
    bool secondsGiven = false;
    bool untilEnd = false;
    double fps = 60;
    unsigned seed = 1;
    StartMode start = StartMode::Normal;
    std::string inputFile;
    std::string bot;  // "", "basic" or "late"
    std::string dataDir;
    std::string locale = "en_US";
    std::string contentDir;
    bool events = false;
    bool verbose = false;
    std::vector<Screenshot> screenshots;
    /// The screen the level is laid out for and shot at, in pixels.
    int width = 1280, height = 720;
};

/// Parses the arguments after "run"; false with `error` set on a bad option.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error);

struct ListOptions {
    int scene = 3;
    std::string contentDir;
};

bool ParseListOptions(const std::vector<std::string>& args, ListOptions& out, std::string& error);

/// A whole-string decimal number ("12", "-0.5", "3e2"); none on trailing text, empty text,
/// overflow or any other notation (hexadecimal, "inf", "nan").
std::optional<double> ParseNumber(const std::string& text);
std::optional<long long> ParseInteger(const std::string& text);

}  // namespace sim
