#pragma once
// Logging: three levels (plain, warning, error), one line each.
// Every line goes to stderr, to the log file (when one is open) and to every registered sink,
// so tests and the simulator's event log can read exactly what was logged.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

/// Name of a level as the simulator prints it: "info", "warning", "error".
const char* LogLevelName(LogLevel level);

namespace Log {
/// Writes one line. Embedded newlines are kept as written (callers log one line at a time).
void Write(LogLevel level, std::string_view text);
inline void Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
inline void Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
inline void Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

template <typename... Args>
void Infof(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Warningf(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void Errorf(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
}

using Sink = std::function<void(LogLevel, std::string_view)>;
/// Registers a sink; returns an id for RemoveSink.
int AddSink(Sink sink);
void RemoveSink(int id);
/// Opens (appends to) a log file; an empty path closes it.
void SetFile(const std::string& path);
/// Turns the stderr copy on or off (tests and the simulator keep stderr quiet).
void SetStderr(bool on);
}  // namespace Log

/// Collects every line logged while it lives; for tests.
class LogCapture {
  public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<Line>& Lines() const { return lines; }
    /// True when some line of that level contains `fragment`.
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    size_t Count(LogLevel level) const;
    void Clear() { lines.clear(); }

  private:
    std::vector<Line> lines;
    int sinkId;
};

}  // namespace engine
