// Sound recipes: any text either makes a clip or logs one line; a clip's samples (rendered
// when the clip is short enough for a fuzzing pace) fill its length and stay within [-1, 1].
#include <cmath>

#include "engine/audio/audio.h"
#include "fuzz_support.h"

namespace {
// Longer clips are checked for their shape only: rendering two minutes of sound for every
// input would leave no time for the parser.
constexpr int64_t kMaxRenderedSamples = 48000 * 2 * 4;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto clip =
        engine::audio::AudioClip::Synthesize(fuzz::AsText(data, size), "fuzz", "fuzz input");
    if (!clip) return 0;
    fuzz::Check(clip->Channels() == 1 || clip->Channels() == 2, "a clip has one or two channels");
    fuzz::Check(clip->SampleRate() > 0 && clip->Frames() >= 0, "a clip has a rate and a length");
    if (clip->Frames() * clip->Channels() > kMaxRenderedSamples) return 0;
    const std::vector<float>& samples = clip->Samples();
    fuzz::Check(samples.size() == static_cast<size_t>(clip->Frames() * clip->Channels()),
                "the samples fill the clip");
    for (float s : samples)
        fuzz::Check(std::isfinite(s) && std::fabs(s) <= 1.0f, "samples in [-1, 1]");
    return 0;
}
