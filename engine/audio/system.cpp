/*
 * Turns the state of the registered sources into stereo float output at kOutputRate. LateFrame
 * works out how many frames are due, Mix adds up the voices through RunVoice and limits the sum,
 * and the result goes to SDL's queue. Without a device the same path runs with a null buffer, so
 * clips still advance and end in real time. Sources enter through Track and leave at the end of
 * Mix.
 */
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"

namespace engine::audio {

// ---- SDL device ------------------------------------------------------------------------------

/// The SDL audio device, fed from the main thread through SDL's queue (no callback thread):
/// each frame tops the queue up to a little more than one frame ahead.
struct AudioSystem::Device {
    SDL_AudioDeviceID id = 0;
    // Set only after SDL_InitSubSystem succeeds, so the destructor balances it exactly once, also
    // when Open returns early.
    bool ownsSubsystem = false;

    ~Device() {
        if (id) SDL_CloseAudioDevice(id);
        if (ownsSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static std::unique_ptr<Device> Open(bool refuseDummy, std::string* why) {
        auto d = std::make_unique<Device>();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return nullptr;
        }
        d->ownsSubsystem = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        // The constructor compares against this exact reason to skip its warning, so the two texts
        // must stay equal.
        if (refuseDummy && driver && std::strcmp(driver, "dummy") == 0) {
            *why = "dummy driver";
            return nullptr;
        }
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        SDL_AudioSpec have{};
        // The zero flags forbid changes to the format, so SDL converts if the hardware differs and
        // the queue keeps taking what Mix writes. The null callback in `want` is what permits
        // SDL_QueueAudio.
        d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (d->id == 0) {
            *why = SDL_GetError();
            return nullptr;
        }
        // SDL opens devices paused; without this the queue would never drain.
        SDL_PauseAudioDevice(d->id, 0);
        return d;
    }

    int QueuedFrames() const {
        // The queue size is in bytes, and one frame is two floats: 8000 bytes are 1000 frames.
        return static_cast<int>(SDL_GetQueuedAudioSize(id) / (2 * sizeof(float)));
    }
};

AudioSystem::AudioSystem(AudioBackend backend) {
    // Leaves the eager rendering setting untouched, whereas a failed open below sets it to false.
    if (backend == AudioBackend::Null) return;
    std::string why;
    device = Device::Open(backend == AudioBackend::Auto, &why);
    if (!device && why != "dummy driver")
        Log::Warningf("no audio device ({}); sound is off for this run", why);
    AudioClips::SetEagerRendering(device != nullptr);
}

AudioSystem::~AudioSystem() = default;

bool AudioSystem::HasDevice() const {
    return device != nullptr;
}

void AudioSystem::Shutdown() {
    device.reset();
}

void AudioSystem::Track(AudioSource* s) {
    s->tracked = true;
    sources.emplace_back(s);
}

void AudioSystem::LateFrame(float) {
    const float real = Engine::HasCurrent() ? Engine::Current().Time().unscaledDeltaTime : 0;
    if (device) {
        // Keep ~100 ms queued on top of one frame, so a normal frame never starves the device.
        const int target = kOutputRate / 10 + static_cast<int>(real * kOutputRate);
        // Only the shortfall is mixed. At a rate of 48000 and a frame of 0.0625 s the target is
        // 4800 + 3000 = 7800, so with 7000 frames queued 800 are added.
        const int need = std::min(target, target - device->QueuedFrames());
        if (need <= 0) return;
        scratch.resize(static_cast<size_t>(need) * 2);
        Mix(scratch.data(), need);
        SDL_QueueAudio(device->id, scratch.data(),
                       static_cast<Uint32>(scratch.size() * sizeof(float)));
        return;
    }
    // Carries the fraction over, so rounding does not slow playback: 800.5 due frames advance 800
    // now and leave 0.5 for the next call.
    pendingFrames += static_cast<double>(real) * kOutputRate;
    const int frames = static_cast<int>(pendingFrames);
    pendingFrames -= frames;
    if (frames > 0) Mix(nullptr, frames);
}

namespace {

/// Mixes (or, with `out` null, only advances) one voice. Answers false when it ended.
/// `position` is in clip frames; `loop` wraps at the clip's end.
bool RunVoice(const AudioClip& clip, double& position, bool loop, float gain, float* out,
              int frames) {
    const int64_t n = clip.Frames();
    if (n == 0) return false;
    // Clip frames per output frame: a clip at half the output rate moves by 0.5, so every other
    // output frame falls between two clip frames and is interpolated.
    const double step = static_cast<double>(clip.SampleRate()) / AudioSystem::kOutputRate;
    if (!out) {
        position += step * frames;
        if (position < static_cast<double>(n)) return true;
        if (!loop) return false;
        // One long step can pass the end several times, so the remainder is taken: position 250 in
        // a 100-frame clip becomes 50.
        position = std::fmod(position, static_cast<double>(n));
        return true;
    }
    const float* s = clip.Samples().data();
    const bool stereo = clip.Channels() == 2;
    for (int i = 0; i < frames; ++i) {
        if (position >= static_cast<double>(n)) {
            if (!loop) return false;
            position = std::fmod(position, static_cast<double>(n));
        }
        const int64_t a = static_cast<int64_t>(position);
        int64_t b = a + 1;
        // The last frame has no right neighbour. A loop blends into frame 0 to avoid a jump;
        // otherwise the frame blends with itself, which keeps the read inside the clip.
        if (b >= n) b = loop ? 0 : a;
        const float t = static_cast<float>(position - static_cast<double>(a));
        float l, r;
        if (stereo) {
            l = s[a * 2] + (s[b * 2] - s[a * 2]) * t;
            r = s[a * 2 + 1] + (s[b * 2 + 1] - s[a * 2 + 1]) * t;
        } else {
            l = r = s[a] + (s[b] - s[a]) * t;
        }
        // Adds to the buffer, since other voices share it; Mix must zero it first.
        out[i * 2] += l * gain;
        out[i * 2 + 1] += r * gain;
        position += step;
    }
    // Reports a voice that ends exactly at the buffer's edge now, not one call later.
    if (position >= static_cast<double>(n)) {
        if (!loop) return false;
        position = std::fmod(position, static_cast<double>(n));
    }
    return true;
}

}  // namespace

void AudioSystem::Mix(float* out, int frames) {
    if (frames <= 0) return;
    if (out) std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    const float master = std::max(0.0f, AudioListener::Volume());
    int mixed = 0;
    // A silent voice is only advanced; beyond the voice budget, voices are advanced too.
    auto target = [&](float gain) -> float* {
        // Only audible voices use up the budget, in list order, with a source's main clip ahead of
        // its one-shots.
        if (!out || gain <= 0 || mixed >= kMaxMixedVoices) return nullptr;
        ++mixed;
        return out;
    };
    for (Ref<AudioSource>& ref : sources) {
        AudioSource* s = ref.Get();
        if (!s) continue;
        if (s->mainPlaying && !s->mainPaused && s->clip) {
            float gain = s->volume * master;
            if (!RunVoice(*s->clip, s->mainPosition, s->loop, gain, target(gain), frames)) {
                s->mainPlaying = false;
                s->mainPosition = 0;
            }
        }
        auto& shots = s->oneShots;
        // After an erase the next shot moves into slot i, so i advances only when the shot stays.
        for (size_t i = 0; i < shots.size();) {
            AudioSource::Voice& v = shots[i];
            float gain = s->volume * v.volumeScale * master;
            if (!v.paused && !RunVoice(*v.clip, v.position, false, gain, target(gain), frames))
                shots.erase(shots.begin() + static_cast<long>(i));
            else
                ++i;
        }
    }
    // Forget sources with nothing left to play (paused ones stay).
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [](Ref<AudioSource>& ref) {
                                     AudioSource* s = ref.Get();
                                     if (!s) return true;
                                     // Pausing leaves mainPlaying true, which is what keeps a
                                     // paused source listed. Clearing `tracked` lets a later Play
                                     // register it again.
                                     if (s->mainPlaying || !s->oneShots.empty()) return false;
                                     s->tracked = false;
                                     return true;
                                 }),
                  sources.end());
    if (!out) return;
    // Soft limiter: the gain drops at once to keep the peak under the ceiling and recovers
    // over about 150 ms, so a busy mix gets quieter instead of clipping.
    constexpr float kCeiling = 0.95f;
    const float release = 1.0f - std::exp(-1.0f / (0.15f * kOutputRate));
    for (int i = 0; i < frames; ++i) {
        float& l = out[i * 2];
        float& r = out[i * 2 + 1];
        // limiterGain lives on between calls, so the level does not jump where two buffers meet.
        // Each frame closes a small share of the gap to 1; after 0.15 s about 37% of it is left.
        limiterGain += (1.0f - limiterGain) * release;
        const float peak = std::max(std::abs(l), std::abs(r));
        // With a gain of 1, a peak of 1.9 sets the gain to 0.5 and comes out at 0.95. Both
        // channels share one gain, which preserves the stereo balance. A zero peak never gets
        // here, so the division holds.
        if (peak * limiterGain > kCeiling) limiterGain = kCeiling / peak;
        l *= limiterGain;
        r *= limiterGain;
    }
}

}  // namespace engine::audio
