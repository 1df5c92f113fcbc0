#pragma once
// The simulator's event log: one JSON object a line, stamped with the headless clock, the game
// clock and the frame. Every line feeds a running hash (with the data folder's path replaced by
// "<data>") so that two runs can be compared by their summary alone.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sim {

class EventLog {
  public:
    using Fields = nlohmann::ordered_json;

    /// `out` null: lines are hashed but not written.
    EventLog(std::FILE* out, std::string dataFolder)
        : out(out), dataFolder(std::move(dataFolder)) {}

    /// The stamp put on every following line.
    void SetClock(double t, double gameT, uint64_t frame) {
        this->t = t;
        this->gameT = gameT;
        this->frame = frame;
    }
    void SetGameTime(double gameT) { this->gameT = gameT; }
    double Time() const { return t; }
    uint64_t Frame() const { return frame; }

    /// Writes one event; `fields` (an object) follow the five standard keys in their order.
    void Write(std::string_view kind, std::string_view name, const Fields& fields = Fields());
    /// Writes the last line (the summary) to `to`: `log_hash` is added; the line is not hashed.
    void WriteSummary(const Fields& fields, std::FILE* to);

    std::string HashText() const;
    size_t Lines() const { return lines; }

  private:
    std::FILE* out;
    std::string dataFolder;
    double t = 0, gameT = 0;
    uint64_t frame = 0;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
    size_t lines = 0;

    void Hash(std::string_view line);
};

}  // namespace sim
