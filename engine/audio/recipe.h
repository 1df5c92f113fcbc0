#pragma once
// Private to engine/audio: the recipe synthesizer behind AudioClip::Synthesize.
#include <string>
#include <string_view>
#include <vector>

namespace engine::audio_detail {

struct SynthResult {
    std::vector<float> samples;  // interleaved
    int sampleRate = 48000;
    int channels = 1;
    std::string error;  // empty on success
    std::vector<std::string> warnings;
};

SynthResult SynthesizeRecipe(std::string_view json);

}  // namespace engine::audio_detail
