/*
 * Builds one JSON line per event, hashes it and then writes it if there is a file, so the hash
 * does not depend on whether the log is kept. The summary takes the same stamp and ends with the
 * hash of the events before it.
 */
#include "sim_events.h"

#include <fmt/format.h>

namespace sim {

void EventLog::Write(std::string_view kind, std::string_view name, const Fields& fields) {
    Fields line = Fields::object();
    line["t"] = t;
    line["game_t"] = gameT;
    line["frame"] = frame;
    line["kind"] = kind;
    line["name"] = name;
    // The default argument is JSON null and adds nothing. A field named like a standard key
    // replaces its value in place.
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    Hash(text);
    ++lines;
    if (out) std::fwrite(text.data(), 1, text.size(), out);
}

void EventLog::WriteSummary(const Fields& fields, std::FILE* to) {
    Fields line = Fields::object();
    line["t"] = t;
    line["game_t"] = gameT;
    line["frame"] = frame;
    line["kind"] = "summary";
    line["name"] = "summary";
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    line["log_hash"] = HashText();
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    if (to) {
        std::fwrite(text.data(), 1, text.size(), to);
        std::fflush(to);
    }
}

std::string EventLog::HashText() const {
    return fmt::format("{:016x}", hash);
}

void EventLog::Hash(std::string_view line) {
    // The temporary data folder differs from run to run; what is hashed names it "<data>".
    std::string replaced;
    if (!dataFolder.empty() && line.find(dataFolder) != std::string_view::npos) {
        replaced.assign(line);
        size_t pos = 0;
        while ((pos = replaced.find(dataFolder, pos)) != std::string::npos) {
            replaced.replace(pos, dataFolder.size(), "<data>");
            // Steps over the six characters of "<data>", so inserted text is not searched again
            // and the loop ends even for a folder called "data".
            pos += 6;
        }
        line = replaced;
    }
    // Unsigned bytes keep values above 127 from being sign-extended into the hash.
    for (unsigned char c : line) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
}

}  // namespace sim
