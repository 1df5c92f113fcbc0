/*
 * Sends each log message to stderr, to an optional file and then to the registered sinks, all held
 * in one shared state that is built on first use. A capture object registers itself as a sink for
 * its lifetime and keeps copies of the messages, which can then be searched or counted by level.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace engine {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value outside the three enumerators.
    return "info";
}

namespace {
struct LogState {
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    std::FILE* file = nullptr;
    bool toStderr = true;
    ~LogState() {
        if (file) std::fclose(file);
    }
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    const char* prefix = level == LogLevel::Info      ? ""
                         : level == LogLevel::Warning ? "warning: "
                                                      : "error: ";
    if (s.toStderr) fmt::print(stderr, "{}{}\n", prefix, text);
    if (s.file) {
        fmt::print(s.file, "{}{}\n", prefix, text);
        // Flushed per message so that lines already written survive a crash.
        std::fflush(s.file);
    }
    // Sinks may add or remove sinks while we call them: iterate over a copy.
    auto sinks = s.sinks;
    // A sink removed during this loop still gets the current message; one added here first hears
    // the next.
    for (auto& [id, sink] : sinks) sink(level, text);
}
int AddSink(Sink sink) {
    LogState& s = State();
    s.sinks.emplace_back(s.nextId, std::move(sink));
    // Ids are not reused: after adding 1 and 2 and removing 1, the next is 3.
    return s.nextId++;
}
void RemoveSink(int id) {
    auto& sinks = State().sinks;
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->first == id) {
            sinks.erase(it);
            return;
        }
    }
}
void SetFile(const std::string& path) {
    LogState& s = State();
    if (s.file) std::fclose(s.file);
    // An empty path turns file output off, as does a failed open, since both leave null. Existing
    // contents are kept and appended to.
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}
void SetStderr(bool on) {
    State().toStderr = on;
}
}  // namespace Log

LogCapture::LogCapture() {
    sinkId = Log::AddSink([this](LogLevel level, std::string_view text) {
        // The view is copied into a string because the captured line outlives the call.
        lines.push_back({level, std::string(text)});
    });
}
LogCapture::~LogCapture() {
    // The sink holds `this`, so it must be gone before the object is.
    Log::RemoveSink(sinkId);
}
bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}
bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& l : lines)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}
size_t LogCapture::Count(LogLevel level) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.level == level;
    return n;
}

}  // namespace engine
