#pragma once
// Private to engine/audio: the recipe synthesizer behind AudioClip::Synthesize.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio_detail {

struct SynthResult {
    std::vector<float> samples;  // interleaved
    int sampleRate = 48000;
    int channels = 1;
    int64_t frames = 0;  // known without rendering
    std::string error;   // empty on success
    std::vector<std::string> warnings;
};

/// Reads and checks a recipe; with `render` false only the shape (rate, channels, frames) is
/// worked out and no samples are made.
SynthResult SynthesizeRecipe(std::string_view json, bool render = true);

}  // namespace engine::audio_detail
