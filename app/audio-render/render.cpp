// veloran-audio-render: synthesizes sound recipes and writes each as a 16-bit PCM WAV file.
//
//   veloran-audio-render <out-dir> <recipe.json>...
//
// For every recipe it prints one line: name, length, channels, peak and RMS in dBFS, and for
// recipes with "wrapTail" the jump between the last and the first sample (a loop's seam).
// Exits with 1 when a recipe is broken or a file cannot be written.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/platform/platform.h"

namespace {

// Low byte first, the order RIFF files use, whatever the host's byte order: 0x1234 goes out as 34
// 12.
void Put16(std::ofstream& f, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
// Low half first, so together with Put16 the four bytes are little-endian: 44100 (0xAC44) becomes
// 44 AC 00 00.
void Put32(std::ofstream& f, uint32_t v) {
    Put16(f, static_cast<uint16_t>(v & 0xffff));
    Put16(f, static_cast<uint16_t>(v >> 16));
}

// Works out both size fields from the sample count before writing, so the file is written front to
// back with no seek. An existing file at `path` is replaced.
bool WriteWav(const std::string& path, const engine::audio::AudioClip& clip) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    const auto& s = clip.Samples();
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    const uint16_t ch = static_cast<uint16_t>(clip.Channels());
    const uint32_t rate = static_cast<uint32_t>(clip.SampleRate());
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, then the samples.
    Put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    // Format 1 is integer PCM. Bytes per second and bytes per frame follow from two bytes a
    // sample: 44100 Hz stereo gives 176400 and 4.
    Put16(f, 1);
    Put16(f, ch);
    Put32(f, rate);
    Put32(f, rate * ch * 2);
    Put16(f, static_cast<uint16_t>(ch * 2));
    Put16(f, 16);
    f.write("data", 4);
    Put32(f, bytes);
    for (float v : s) {
        // Clamping comes first so that a loud sample stays at full scale instead of wrapping to
        // the other sign in the 16-bit cast: 1.5 gives 32767 and -1 gives -32767.
        long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        Put16(f, static_cast<uint16_t>(static_cast<int16_t>(q)));
    }
    return static_cast<bool>(f);
}

// Amplitude to decibels: 1 gives 0 and 0.5 about -6.02. Silence gets -200, since the logarithm of
// zero is minus infinity and would spoil the printed column.
double Db(double v) {
    return v > 0 ? 20 * std::log10(v) : -200;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fmt::print(stderr, "usage: veloran-audio-render <out-dir> <recipe.json>...\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path recipe(argv[i]);
        auto text = engine::platform::ReadFile(recipe.string());
        // The recipe's stem names both the clip and its output, so horn.json becomes horn.wav. Two
        // recipes with the same stem write to the same file, the later one last.
        const std::string name = recipe.stem().string();
        auto clip =
            text ? engine::audio::AudioClip::Synthesize(*text, name, recipe.string()) : nullptr;
        if (!clip) {
            fmt::print(stderr, "{}: cannot read or synthesize\n", recipe.string());
            ++failures;
            continue;
        }
        const auto& s = clip->Samples();
        double peak = 0, sum = 0;
        for (float v : s) {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            sum += static_cast<double>(v) * v;
        }
        const double rms = s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
        std::string seam;
        // The raw text is searched, not the parsed recipe, so the key counts only in this exact
        // spelling, with one space after the colon.
        if (text->find("\"wrapTail\": true") != std::string::npos && !s.empty()) {
            const int c = clip->Channels();
            double jump = 0;
            // Samples are interleaved, so the last frame is compared with the first channel by
            // channel and the largest step wins: with 1000 stereo samples, 998 against 0 and 999
            // against 1.
            for (int k = 0; k < c; ++k)
                jump = std::max(jump, static_cast<double>(std::fabs(s[s.size() - c + k] - s[k])));
            seam = fmt::format("  seam jump {:.4f}", jump);
        }
        fmt::print("{:<24} {:6.2f} s  {} ch  peak {:6.2f} dBFS  rms {:6.2f} dBFS{}\n", name,
                   clip->Length(), clip->Channels(), Db(peak), Db(rms), seam);
        if (!WriteWav((out / (name + ".wav")).string(), *clip)) {
            fmt::print(stderr, "{}: cannot write\n", (out / (name + ".wav")).string());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
