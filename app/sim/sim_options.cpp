/*
 * Turns the argument words of the run and list commands into option structs, and holds the strict
 * number parsing they share with the input script reader. Both parse loops take a name from
 * ArgReader::Next, match it, then call Value for its argument; Value must come before the
 * following Next, which discards an inline value. The first bad option sets error and ends the
 * parse, leaving the fields already written as they are. A repeated option overwrites the earlier
 * one, except that screenshots add up.
 */
#include "sim_options.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "boot.h"
#include "engine/platform/platform.h"

namespace sim {

// Filters the characters first, then lets strtod decide and demands that it consume the whole
// text. "1e" passes the filter but strtod stops after the 1, so the end check refuses it; "1e999"
// fails on overflow. A leading space, which strtod would skip, is stopped by the filter.
std::optional<double> ParseNumber(const std::string& text) {
    // Decimal notation only: strtod alone would also read hexadecimal ("0x10" as 16), "inf"
    // and "nan".
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E')
            return std::nullopt;
    }
    // Needed for empty text: strtod would return 0 with end at the start, which is also the end of
    // the text, so the later check would accept it as zero.
    if (!digit) return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Base 10 with an optional sign; "12.0" and "3e2" are refused because strtoll stops before the
// end. Empty text and leading white space are turned away first, since strtoll skips white space
// and the end check alone would read empty text as 0.
std::optional<long long> ParseInteger(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

namespace {

/// Walks "--name value" and "--name=value" forms.
class ArgReader {
  public:
    explicit ArgReader(const std::vector<std::string>& a) : args(a) {}
    bool Done() const { return i >= args.size(); }
    /// The next option's name (with its "--"); splits off an inline "=value".
    std::string Next() {
        // Has no bounds check: call only while Done() is false.
        std::string a = args[i++];
        // Forgets the previous option's inline value, so that it cannot be taken for this
        // option's.
        inlineValue.reset();
        const size_t eq = a.find('=');
        // Splits at the first "=" only, so "--data-dir=a=b" gives the value "a=b". "--input="
        // gives an inline value that is empty, which is not the same as having none.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        return a;
    }
    bool HasInlineValue() const { return inlineValue.has_value(); }
    // An inline value wins; otherwise the next word is consumed as it stands, even if it starts
    // with a dash. That way "--seconds -5" reaches the range check and gets its message.
    bool Value(const std::string& name, std::string& out, std::string& error) {
        if (inlineValue) {
            out = *inlineValue;
            return true;
        }
        if (i >= args.size()) {
            error = fmt::format("{} needs a value", name);
            return false;
        }
        out = args[i++];
        return true;
    }

  private:
    const std::vector<std::string>& args;
    size_t i = 0;
    std::optional<std::string> inlineValue;
};

bool SceneValue(const std::string& name, const std::string& v, int& out, std::string& error) {
    const auto n = ParseInteger(v);
    // The upper limit also keeps the value within int for the cast below. out is written only when
    // the value is accepted.
    if (!n || *n < 0 || *n > 100000) {
        error = fmt::format("{} wants a build index (a whole number >= 0), not \"{}\"", name, v);
        return false;
    }
    out = static_cast<int>(*n);
    return true;
}

bool PositiveNumber(const std::string& name, const std::string& v, double& out, std::string& error,
                    bool allowZero) {
    const auto n = ParseNumber(v);
    if (!n || *n < 0 || (!allowZero && *n == 0)) {
        error = fmt::format("{} wants a {} number, not \"{}\"", name,
                            allowZero ? "non-negative" : "positive", v);
        return false;
    }
    out = *n;
    return true;
}

}  // namespace

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& out, std::string& error) {
    ArgReader r(args);
    std::string v;
    while (!r.Done()) {
        const std::string name = r.Next();
        // Flags never call Value, so without this check the text after "=" in "--events=1" would
        // be dropped silently.
        const bool flag = name == "--until-end" || name == "--events" || name == "--verbose";
        if (flag && r.HasInlineValue()) {
            error = fmt::format("{} takes no value", name);
            return false;
        }
        if (name == "--until-end") {
            out.untilEnd = true;
        } else if (name == "--events") {
            out.events = true;
        } else if (name == "--verbose") {
            out.verbose = true;
        } else if (name == "--scene") {
            if (!r.Value(name, v, error) || !SceneValue(name, v, out.scene, error)) return false;
        } else if (name == "--seconds") {
            if (!r.Value(name, v, error) || !PositiveNumber(name, v, out.seconds, error, true))
                return false;
            // Together with the 10000 limit on --fps this keeps a run's length to at most 1e11
            // frames.
            if (out.seconds > 1e7) {
                error = fmt::format("--seconds {} is too long", v);
                return false;
            }
            // Tells an explicit "--seconds 120" apart from the default of 120.
            out.secondsGiven = true;
        } else if (name == "--fps") {
            if (!r.Value(name, v, error) || !PositiveNumber(name, v, out.fps, error, false))
                return false;
            if (out.fps < 1 || out.fps > 10000) {
                error = fmt::format("--fps wants a frame rate between 1 and 10000, not \"{}\"", v);
                return false;
            }
        } else if (name == "--seed") {
            if (!r.Value(name, v, error)) return false;
            const auto n = ParseInteger(v);
            // The range is checked as long long, before narrowing: with a 32-bit unsigned,
            // 4294967296 would otherwise wrap to seed 0.
            if (!n || *n < 0 || *n > 0xffffffffLL) {
                error =
                    fmt::format("--seed wants a whole number from 0 to 4294967295, not \"{}\"", v);
                return false;
            }
            out.seed = static_cast<unsigned>(*n);
        } else if (name == "--bot-seed") {
            if (!r.Value(name, v, error)) return false;
            const auto n = ParseInteger(v);
            if (!n || *n < 0 || *n > 0xffffffffLL) {
                error = fmt::format(
                    "--bot-seed wants a whole number from 0 to 4294967295, not \"{}\"", v);
                return false;
            }
            out.botSeed = static_cast<unsigned>(*n);
        } else if (name == "--start") {
            if (!r.Value(name, v, error)) return false;
            if (v == "normal") {
                out.start = StartMode::Normal;
            } else if (v == "chaos") {
                out.start = StartMode::Chaos;
            } else if (v == "none") {
                out.start = StartMode::None;
            } else {
                error = fmt::format("--start wants normal, chaos or none, not \"{}\"", v);
                return false;
            }
        } else if (name == "--input") {
            if (!r.Value(name, out.inputFile, error)) return false;
            if (out.inputFile.empty()) {
                error = "--input needs a file name";
                return false;
            }
        } else if (name == "--bot") {
            if (!r.Value(name, v, error)) return false;
            // The names stand both in this test and in the message, so a new bot has to be added
            // to both.
            if (v != "basic" && v != "late" && v != "human") {
                error = fmt::format("--bot knows \"basic\", \"late\" and \"human\", not \"{}\"", v);
                return false;
            }
            out.bot = v;
        } else if (name == "--record") {
            if (!r.Value(name, out.recordFile, error)) return false;
            if (out.recordFile.empty()) {
                error = "--record needs a file name";
                return false;
            }
        } else if (name == "--data-dir") {
            if (!r.Value(name, out.dataDir, error)) return false;
            if (out.dataDir.empty()) {
                error = "--data-dir needs a folder";
                return false;
            }
        } else if (name == "--content-dir") {
            if (!r.Value(name, out.contentDir, error)) return false;
        } else if (name == "--locale") {
            if (!r.Value(name, v, error)) return false;
            // Parsing serves only as a check here; the text itself is what gets stored.
            if (!engine::platform::Locale::Parse(v)) {
                error = fmt::format("--locale wants a locale such as en_US, not \"{}\"", v);
                return false;
            }
            out.locale = v;
        } else if (name == "--screenshot") {
            if (!r.Value(name, v, error)) return false;
            // The first colon ends the time, so the path may hold more of them: "2.5:C:/a.png"
            // gives 2.5 and "C:/a.png".
            const size_t colon = v.find(':');
            const auto t =
                colon == std::string::npos ? std::nullopt : ParseNumber(v.substr(0, colon));
            // Without a colon t is empty and the test ends there, before colon + 1 is computed
            // from npos. "5:" fails on the last part, as nothing follows the colon.
            if (!t || *t < 0 || colon + 1 >= v.size()) {
                error = fmt::format(
                    "--screenshot wants T:FILE (game seconds, a PNG path), not \"{}\"", v);
                return false;
            }
            // Kept in argument order, not sorted by time.
            out.screenshots.push_back({*t, v.substr(colon + 1)});
        } else if (name == "--size") {
            if (!r.Value(name, v, error)) return false;
            if (!veloran_boot::ParseSize(v, out.width, out.height)) {
                error = fmt::format(
                    "--size wants WIDTHxHEIGHT in pixels (64 to 16384 each), not \"{}\"", v);
                return false;
            }
        } else {
            error = fmt::format("unknown option \"{}\"", name);
            return false;
        }
    }
    return true;
}

// Same loop as ParseRunOptions, but both options here take a value, so no flag check is needed.
// With no arguments it succeeds and leaves out unchanged.
bool ParseListOptions(const std::vector<std::string>& args, ListOptions& out, std::string& error) {
    ArgReader r(args);
    std::string v;
    while (!r.Done()) {
        const std::string name = r.Next();
        if (name == "--scene") {
            if (!r.Value(name, v, error) || !SceneValue(name, v, out.scene, error)) return false;
        } else if (name == "--content-dir") {
            if (!r.Value(name, out.contentDir, error)) return false;
        } else {
            error = fmt::format("unknown option \"{}\"", name);
            return false;
        }
    }
    return true;
}

}  // namespace sim
