// Sound recipes: small JSON files (content/Audio/Recipes/<name>.json) from which the game's
// clips are synthesized at load time, so the game ships its own sound set without samples.
//
// Recipe (top level object; every field but "layers" optional):
//   "sampleRate": 48000      8000..96000
//   "channels":   1 | 2      default 2 when some layer pans, else 1
//   "length":     seconds    clip length; default: the end of the last layer
//   "wrapTail":   false      true: sound past "length" is added at the start (seamless loops)
//   "gain":       1.0        scales the whole mix
//   "normalize":  0.9        scales the mix so its peak is this value (0 < v <= 1); applied
//                            instead of "gain"
//   "layers":     [ layer, ... ]   mixed together; each is a tone or a sequence
//
// Tone layer (one voice):
//   "wave":     "sine" | "square" | "triangle" | "saw" | "noise"    (default "sine")
//   "freq":     Hz, 1..20000 (default 440; ignored for noise)
//   "freqEnd":  Hz; the pitch glides from "freq" to it over the layer (a chirp)
//   "sweep":    "exp" (default) | "linear"   shape of the glide
//   "duty":     0.05..0.95 pulse width of "square" (default 0.5)
//   "start":    seconds from the clip start (default 0)
//   "duration": seconds (default 0.2), up to 120
//   "volume":   0..4 (default 1)
//   "pan":      -1 (left) .. 1 (right) (default 0)
//   "seed":     integer seed of "noise" (default 1), so every build sounds the same
//   "envelope": { "attack": s, "decay": s, "sustain": 0..1, "release": s }
//               ADSR; defaults attack 0.005, decay 0, sustain 1, release 0.01. The release
//               ends at the end of "duration".
//   "filter":   { "type": "lowpass" | "highpass" | "bandpass", "cutoff": Hz,
//                 "cutoffEnd": Hz (the cutoff glides there over the layer), "q": 0.1..20 }
//
// Sequence layer (a simple step sequencer playing one tone per note):
//   "notes":  [ "C4", "E4", null, "G#4", 392, "-" ... ]  note names (A4 = 440 Hz, sharps "#",
//             flats "b"), frequencies in Hz, or null / "-" for a rest
//   "bpm":    60..400 beats per minute (default 120)
//   "step":   beats per note (default 0.5)
//   "gate":   0.05..1 part of the step each note sounds (default 0.9)
//   "repeat": times the note list plays (default 1), up to 256
//   "bend":   ratio of each note's end pitch to its start pitch (default 1: no glide)
//   plus the tone fields "wave", "duty", "volume", "pan", "seed", "envelope", "filter" and
//   "start", which apply to every note ("freq", "freqEnd" and "duration" come from the notes).
//
// Broken recipes (bad JSON, a missing or out-of-range field) give one error naming the field
// and no clip; unknown fields give a warning and are ignored.
#include "engine/audio/recipe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>

#include "engine/core/json.h"

namespace engine::audio_detail {

namespace {

using nlohmann::json;

constexpr double kMaxSeconds = 120;

struct RecipeError {
    std::string text;
};

/// Reads the fields of one JSON object, checking kinds and ranges.
class Fields {
  public:
    Fields(const json& o, std::string where, std::vector<std::string>& warnings,
           std::set<std::string> allowed)
        : obj(o), path(std::move(where)), warns(warnings), known(std::move(allowed)) {
        if (!obj.is_object()) throw RecipeError{path + " must be an object"};
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!known.count(it.key()))
                warns.push_back(fmt::format("{}: unknown field \"{}\" ignored", path, it.key()));
    }
    bool Has(const char* key) const { return obj.contains(key) && !obj[key].is_null(); }
    double Number(const char* key, double def, double min, double max) const {
        if (!Has(key)) return def;
        const json& v = obj[key];
        if (!v.is_number() || !(v.get<double>() >= min && v.get<double>() <= max))
            throw RecipeError{
                fmt::format("{}.{} must be a number from {} to {}", path, key, min, max)};
        return v.get<double>();
    }
    bool Bool(const char* key, bool def) const {
        if (!Has(key)) return def;
        if (!obj[key].is_boolean())
            throw RecipeError{fmt::format("{}.{} must be true or false", path, key)};
        return obj[key].get<bool>();
    }
    std::string Choice(const char* key, std::initializer_list<const char*> options,
                       const char* def) const {
        if (!Has(key)) return def;
        const json& v = obj[key];
        if (v.is_string())
            for (const char* o : options)
                if (v.get<std::string>() == o) return o;
        std::string list;
        for (const char* o : options) list += std::string(list.empty() ? "" : ", ") + o;
        throw RecipeError{fmt::format("{}.{} must be one of {}", path, key, list)};
    }
    const json& Raw(const char* key) const { return obj[key]; }
    const std::string& Path() const { return path; }

  private:
    const json& obj;
    std::string path;
    std::vector<std::string>& warns;
    std::set<std::string> known;
};

enum class Wave { Sine, Square, Triangle, Saw, Noise };
enum class FilterType { None, Lowpass, Highpass, Bandpass };

struct Envelope {
    double attack = 0.005, decay = 0, sustain = 1, release = 0.01;
};

struct Tone {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 440;
    bool expSweep = true;
    double duty = 0.5;
    double start = 0, duration = 0.2;
    double volume = 1, pan = 0;
    uint32_t seed = 1;
    Envelope env;
    FilterType filter = FilterType::None;
    double cutoff = 1000, cutoffEnd = 1000, q = 0.7071;
};

const std::set<std::string> kShared = {"wave", "duty",     "volume", "pan",
                                       "seed", "envelope", "filter", "start"};

void ReadShared(const Fields& f, Tone& t, std::vector<std::string>& warns) {
    std::string w = f.Choice("wave", {"sine", "square", "triangle", "saw", "noise"}, "sine");
    t.wave = w == "sine"       ? Wave::Sine
             : w == "square"   ? Wave::Square
             : w == "triangle" ? Wave::Triangle
             : w == "saw"      ? Wave::Saw
                               : Wave::Noise;
    t.duty = f.Number("duty", 0.5, 0.05, 0.95);
    t.volume = f.Number("volume", 1, 0, 4);
    t.pan = f.Number("pan", 0, -1, 1);
    t.seed = static_cast<uint32_t>(f.Number("seed", 1, 0, 4294967295.0));
    t.start = f.Number("start", 0, 0, kMaxSeconds);
    if (f.Has("envelope")) {
        Fields e(f.Raw("envelope"), f.Path() + ".envelope", warns,
                 {"attack", "decay", "sustain", "release"});
        t.env.attack = e.Number("attack", 0.005, 0, kMaxSeconds);
        t.env.decay = e.Number("decay", 0, 0, kMaxSeconds);
        t.env.sustain = e.Number("sustain", 1, 0, 1);
        t.env.release = e.Number("release", 0.01, 0, kMaxSeconds);
    }
    if (f.Has("filter")) {
        Fields e(f.Raw("filter"), f.Path() + ".filter", warns,
                 {"type", "cutoff", "cutoffEnd", "q"});
        std::string type = e.Choice("type", {"lowpass", "highpass", "bandpass"}, "lowpass");
        t.filter = type == "lowpass"    ? FilterType::Lowpass
                   : type == "highpass" ? FilterType::Highpass
                                        : FilterType::Bandpass;
        t.cutoff = e.Number("cutoff", 1000, 10, 20000);
        t.cutoffEnd = e.Number("cutoffEnd", t.cutoff, 10, 20000);
        t.q = e.Number("q", 0.7071, 0.1, 20);
    }
}

std::optional<double> NoteFrequency(const json& n, const std::string& where) {
    if (n.is_null()) return std::nullopt;
    if (n.is_number()) {
        double hz = n.get<double>();
        if (hz >= 1 && hz <= 20000) return hz;
        throw RecipeError{where + " must be a frequency from 1 to 20000 Hz"};
    }
    if (!n.is_string()) throw RecipeError{where + " must be a note name, a number or null"};
    std::string s = n.get<std::string>();
    if (s == "-" || s == "rest") return std::nullopt;
    static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    size_t i = 0;
    if (s.empty() || s[0] < 'A' || s[0] > 'G')
        throw RecipeError{where + ": bad note \"" + s + "\""};
    int semi = kSemis[s[0] - 'A'];
    ++i;
    if (i < s.size() && s[i] == '#')
        ++semi, ++i;
    else if (i < s.size() && s[i] == 'b')
        --semi, ++i;
    bool neg = i < s.size() && s[i] == '-';
    if (neg) ++i;
    if (i >= s.size() || i + 2 < s.size() ||
        !std::all_of(s.begin() + static_cast<long>(i), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        throw RecipeError{where + ": bad note \"" + s + "\""};
    int octave = std::stoi(s.substr(i)) * (neg ? -1 : 1);
    int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

/// Biquad filter (direct form I) with coefficients after the usual cookbook formulas.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void Set(FilterType type, double cutoff, double q, double rate) {
        cutoff = std::min(cutoff, rate * 0.45);
        double w = 2 * std::numbers::pi * cutoff / rate;
        double c = std::cos(w), alpha = std::sin(w) / (2 * q);
        double a0 = 1 + alpha;
        switch (type) {
            case FilterType::Lowpass:
                b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
                break;
            case FilterType::Highpass:
                b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
                break;
            case FilterType::Bandpass:
                b0 = alpha, b1 = 0, b2 = -alpha;
                break;
            case FilterType::None:
                b0 = a0, b1 = b2 = 0;
                break;
        }
        a1 = -2 * c;
        a2 = 1 - alpha;
        b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
    }
    double Run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double EnvelopeAt(const Envelope& e, double t, double duration) {
    double level;
    if (t < e.attack)
        level = t / e.attack;
    else if (t < e.attack + e.decay)
        level = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
    else
        level = e.sustain;
    double left = duration - t;
    if (e.release > 0 && left < e.release) level *= std::max(0.0, left / e.release);
    return level;
}

/// Adds one tone into `mix` (interleaved, `channels` wide, possibly longer than needed).
void Render(const Tone& t, int rate, int channels, std::vector<double>& mix) {
    const int64_t first = static_cast<int64_t>(std::llround(t.start * rate));
    const int64_t count = static_cast<int64_t>(std::llround(t.duration * rate));
    const int64_t needed = (first + count) * channels;
    if (static_cast<int64_t>(mix.size()) < needed) mix.resize(static_cast<size_t>(needed), 0.0);
    Biquad bq;
    double phase = 0;
    uint32_t noise = t.seed * 2654435761u + 0x9e3779b9u;
    if (noise == 0) noise = 1;
    // Equal-power pan for stereo output.
    double angle = (t.pan + 1) * std::numbers::pi / 4;
    double gl = channels == 2 ? std::cos(angle) * std::numbers::sqrt2 : 1;
    double gr = channels == 2 ? std::sin(angle) * std::numbers::sqrt2 : 1;
    for (int64_t i = 0; i < count; ++i) {
        double time = static_cast<double>(i) / rate;
        double u = t.duration > 0 ? time / t.duration : 0;
        double f = t.expSweep ? t.freq * std::pow(t.freqEnd / t.freq, u)
                              : t.freq + (t.freqEnd - t.freq) * u;
        double dt = std::min(f / rate, 0.5);
        double s;
        switch (t.wave) {
            case Wave::Sine:
                s = std::sin(2 * std::numbers::pi * phase);
                break;
            case Wave::Square: {
                s = phase < t.duty ? 1.0 : -1.0;
                s += PolyBlep(phase, dt);
                double shifted = phase - t.duty + (phase < t.duty ? 1 : 0);
                s -= PolyBlep(shifted, dt);
                break;
            }
            case Wave::Triangle:
                s = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
                break;
            case Wave::Saw:
                s = 2 * phase - 1 - PolyBlep(phase, dt);
                break;
            case Wave::Noise:
            default:
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                s = static_cast<double>(noise) / 2147483648.0 - 1.0;
                break;
        }
        phase += dt;
        phase -= std::floor(phase);
        if (t.filter != FilterType::None) {
            if ((i & 15) == 0) {
                double c = t.cutoff * std::pow(t.cutoffEnd / t.cutoff, u);
                bq.Set(t.filter, c, t.q, rate);
            }
            s = bq.Run(s);
        }
        s *= t.volume * EnvelopeAt(t.env, time, t.duration);
        size_t at = static_cast<size_t>((first + i) * channels);
        if (channels == 2) {
            mix[at] += s * gl;
            mix[at + 1] += s * gr;
        } else {
            mix[at] += s;
        }
    }
}

}  // namespace

SynthResult SynthesizeRecipe(std::string_view text, bool render) {
    SynthResult out;
    json root;
    if (!ParseJson(text, root, out.error)) return out;
    try {
        Fields top(root, "recipe", out.warnings,
                   {"sampleRate", "channels", "length", "wrapTail", "gain", "normalize", "layers"});
        int rate = static_cast<int>(top.Number("sampleRate", 48000, 8000, 96000));
        if (!top.Has("layers") || !top.Raw("layers").is_array() || top.Raw("layers").empty())
            throw RecipeError{"recipe.layers must be a non-empty list"};
        const json& layers = top.Raw("layers");

        std::vector<Tone> tones;
        bool pans = false;
        double end = 0;
        for (size_t li = 0; li < layers.size(); ++li) {
            std::string where = fmt::format("layers[{}]", li);
            const json& lj = layers[li];
            bool sequence = lj.is_object() && lj.contains("notes");
            if (!sequence) {
                std::set<std::string> allowed = kShared;
                allowed.insert({"freq", "freqEnd", "sweep", "duration"});
                Fields f(lj, where, out.warnings, allowed);
                Tone t;
                ReadShared(f, t, out.warnings);
                t.freq = f.Number("freq", 440, 1, 20000);
                t.freqEnd = f.Number("freqEnd", t.freq, 1, 20000);
                t.expSweep = f.Choice("sweep", {"exp", "linear"}, "exp") == "exp";
                t.duration = f.Number("duration", 0.2, 0.0001, kMaxSeconds);
                pans = pans || t.pan != 0;
                end = std::max(end, t.start + t.duration);
                tones.push_back(t);
                continue;
            }
            std::set<std::string> allowed = kShared;
            allowed.insert({"notes", "bpm", "step", "gate", "repeat", "bend"});
            Fields f(lj, where, out.warnings, allowed);
            Tone base;
            ReadShared(f, base, out.warnings);
            double bpm = f.Number("bpm", 120, 60, 400);
            double step = f.Number("step", 0.5, 1.0 / 64, 64) * 60.0 / bpm;
            double gate = f.Number("gate", 0.9, 0.05, 1);
            int repeat = static_cast<int>(f.Number("repeat", 1, 1, 256));
            double bend = f.Number("bend", 1, 1.0 / 16, 16);
            const json& notes = f.Raw("notes");
            if (!notes.is_array() || notes.empty())
                throw RecipeError{where + ".notes must be a non-empty list"};
            double seqEnd = base.start + step * static_cast<double>(notes.size()) * repeat;
            if (seqEnd > kMaxSeconds)
                throw RecipeError{fmt::format("{} lasts longer than {} s", where, kMaxSeconds)};
            pans = pans || base.pan != 0;
            end = std::max(end, seqEnd);
            for (int r = 0; r < repeat; ++r)
                for (size_t ni = 0; ni < notes.size(); ++ni) {
                    std::optional<double> hz =
                        NoteFrequency(notes[ni], fmt::format("{}.notes[{}]", where, ni));
                    if (!hz) continue;
                    Tone t = base;
                    t.freq = *hz;
                    t.freqEnd = std::clamp(*hz * bend, 1.0, 20000.0);
                    t.start = base.start + step * static_cast<double>(r * notes.size() + ni);
                    t.duration = step * gate;
                    tones.push_back(t);
                }
        }
        out.channels = static_cast<int>(top.Number("channels", pans ? 2 : 1, 1, 2));
        double length = top.Number("length", end, 0.001, kMaxSeconds);
        bool wrap = top.Bool("wrapTail", false);
        double gain = top.Number("gain", 1, 0, 16);
        bool normalize = top.Has("normalize");
        double peakTarget = top.Number("normalize", 0.9, 0.001, 1);

        const size_t frames = static_cast<size_t>(std::llround(length * rate));
        out.frames = static_cast<int64_t>(frames);
        out.sampleRate = rate;
        if (!render) return out;
        std::vector<double> mix;
        for (const Tone& t : tones) Render(t, rate, out.channels, mix);
        const size_t width = static_cast<size_t>(out.channels);
        std::vector<double> clip(frames * width, 0.0);
        for (size_t i = 0; i < mix.size(); ++i) {
            size_t frame = i / width;
            if (frame >= frames && !wrap) break;
            clip[(frame % frames) * width + i % width] += mix[i];
        }
        double peak = 0;
        for (double v : clip) peak = std::max(peak, std::abs(v));
        double scale = normalize ? (peak > 0 ? peakTarget / peak : 1) : gain;
        out.samples.resize(clip.size());
        for (size_t i = 0; i < clip.size(); ++i)
            out.samples[i] = static_cast<float>(std::clamp(clip[i] * scale, -1.0, 1.0));
        out.sampleRate = rate;
    } catch (const RecipeError& e) {
        out.error = e.text;
        out.samples.clear();
    } catch (const json::exception& e) {
        out.error = fmt::format("malformed entry ({})", e.what());
        out.samples.clear();
    }
    return out;
}

}  // namespace engine::audio_detail
