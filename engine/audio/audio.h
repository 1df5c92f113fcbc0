#pragma once
// Audio: clips, sources on scene objects, the master volume and the mixer.
//   AudioClip       PCM float samples with rate, channels, length and a unique instance id
//   AudioClips      the clip registry by resource path ("Audio/light_yellow"): WAV files or
//                   synthesis recipes under the content root
//   AudioSource     component: clip, loop, volume, play / one-shot / stop / pause / position
//   AudioListener   the master volume applied to all output
//   AudioSystem     engine system that advances every playing source once per frame, either
//                   through the SDL audio device (48 kHz stereo float, soft limiter) or a null
//                   backend that keeps the same state and timing without a device
//
// Time: audio runs on real time. The time scale does not slow sounds down; a paused source
// stands still. With the device backend, positions advance by the samples handed to the
// device; with the null backend, by the engine's real frame time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine::audio {

/// Decoded audio: interleaved float samples in [-1, 1]. Immutable once made; shared by every
/// source that plays it.
class AudioClip {
  public:
    /// Makes a clip from interleaved samples (`channels` 1 or 2; the sample count is cut to a
    /// whole number of frames).
    static std::shared_ptr<const AudioClip> FromSamples(std::string name,
                                                        std::vector<float> samples, int sampleRate,
                                                        int channels);
    /// Loads a WAV file (any format SDL reads), converted to float, keeping its rate; more
    /// than two channels are mixed down to stereo. Logs one error and answers none on failure.
    static std::shared_ptr<const AudioClip> LoadWav(const std::string& path);
    /// Synthesizes a clip from a recipe (format at the top of recipe.cpp). `origin` names the
    /// recipe in error lines. Logs one error and answers none on a broken recipe.
    static std::shared_ptr<const AudioClip> Synthesize(std::string_view recipeJson,
                                                       std::string name,
                                                       std::string_view origin = "recipe");

    const std::string& Name() const { return name; }
    int SampleRate() const { return sampleRate; }
    int Channels() const { return channels; }
    /// Number of sample frames (one sample per channel each).
    int64_t Frames() const { return frames; }
    /// Length in seconds.
    double Length() const { return static_cast<double>(frames) / sampleRate; }
    /// The samples. A synthesized clip renders them on first use (a run without a sound device
    /// never needs them), or at once with Prepare.
    const std::vector<float>& Samples() const {
        if (!pendingRecipe.empty()) Render();
        return samples;
    }
    /// Renders a synthesized clip's samples now (the mixer does it before a device plays).
    void Prepare() const {
        if (!pendingRecipe.empty()) Render();
    }
    /// Unique 32-bit id. Clips may exist before (and outlive) any engine, so they draw from a
    /// process-wide counter that runs downwards from -1, while objects and components count
    /// upwards from 1 in their engine: the two ranges never meet.
    int32_t InstanceId() const { return instanceId; }

  private:
    AudioClip() = default;
    void Render() const;
    std::string name;
    mutable std::vector<float> samples;
    mutable std::string pendingRecipe;  // recipe text not rendered yet
    int sampleRate = 48000;
    int channels = 1;
    int64_t frames = 0;
    int32_t instanceId = 0;
};

using ClipRef = std::shared_ptr<const AudioClip>;

/// Clips by resource path. "Audio/x" is looked up as the file content/Audio/x.wav, then as
/// the recipe content/Audio/Recipes/x.json. Each clip is made once and kept.
namespace AudioClips {
/// The clip, or none after one error line (per path) when neither file exists or loads.
ClipRef Get(std::string_view resourcePath);
/// Registers a clip under a path (tests, generated clips); replaces an earlier one.
void Put(std::string_view resourcePath, ClipRef clip);
/// With a sound device open, clips are rendered as they load (no hitch at their first play);
/// without one they render only if something reads their samples. The AudioSystem sets it for
/// its engine (the clips and this choice are the current engine's, Engine::Context).
void SetEagerRendering(bool eager);
}  // namespace AudioClips

/// The master volume of the current engine (1 in a new engine). Stored as given; output uses
/// max(0, volume).
namespace AudioListener {
float Volume();
void SetVolume(float volume);
}  // namespace AudioListener

/// Plays clips on its object. One main voice (Play, Stop, Pause, position) and any number of
/// overlapping one-shots. Disabling or deactivating the source stops everything it plays.
class AudioSource : public Component {
  public:
    const ClipRef& Clip() const { return clip; }
    /// Sets the clip of the main voice; a playing main voice stops.
    void SetClip(ClipRef c);
    bool Loop() const { return loop; }
    /// Takes effect on the sounding main voice at once.
    void SetLoop(bool on) { loop = on; }
    float Volume() const { return volume; }
    /// Clamped to 0..1.
    void SetVolume(float v);
    /// Play at OnEnable (off by default).
    bool PlayOnCreate() const { return playOnCreate; }
    void SetPlayOnCreate(bool on) { playOnCreate = on; }

    /// Plays the clip from the current position (0 unless moved by SetTime or held by Pause).
    /// Called while the main voice is sounding, starts it again from 0. Nothing happens
    /// without a clip, or (with a warning) on a source that is not active and enabled.
    void Play();
    /// Plays `oneShot` once on top of whatever sounds, at Volume() × volumeScale. One-shots
    /// are not affected by SetClip, SetTime or Loop.
    void PlayOneShot(ClipRef oneShot, float volumeScale = 1);
    /// Stops the main voice (position back to 0) and every one-shot.
    void Stop();
    /// Holds every voice where it is.
    void Pause();
    /// Lets the held voices go on.
    void UnPause();
    /// Something on this source is sounding (main voice or a one-shot, not paused).
    bool IsPlaying() const;
    /// Playback position of the main voice in seconds.
    double Time() const;
    /// Moves the main voice; clamped into the clip.
    void SetTime(double seconds);
    /// One-shots still sounding or held.
    size_t OneShotCount() const { return oneShots.size(); }

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class AudioSystem;
    struct Voice {
        ClipRef clip;
        double position = 0;  // in clip frames
        float volumeScale = 1;
        bool paused = false;
    };
    ClipRef clip;
    bool loop = false;
    float volume = 1;
    bool playOnCreate = false;
    bool mainPlaying = false;  // the main voice is started (possibly paused)
    bool mainPaused = false;
    double mainPosition = 0;
    std::vector<Voice> oneShots;
    bool tracked = false;  // listed in the AudioSystem's sources

    void Register();
};

enum class AudioBackend {
    Auto,    // the SDL device; the null backend when it cannot open or SDL runs its dummy driver
    Device,  // the SDL device; the null backend (with a warning) when it cannot open
    Null,    // no device: state and timing only
};

/// Advances every playing source once per frame (LateFrame) on real time. Add one per engine:
/// `e.AddSystem<AudioSystem>()`. Without it, sources keep their state but never advance.
class AudioSystem : public EngineSystem {
  public:
    static constexpr int kOutputRate = 48000;
    /// Voices mixed at once; further voices advance silently.
    static constexpr int kMaxMixedVoices = 96;
    /// One-shots held per source; a new one past this drops the oldest.
    static constexpr size_t kMaxOneShotsPerSource = 24;

    explicit AudioSystem(AudioBackend backend = AudioBackend::Auto);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    /// True when the SDL device is open (false: null backend).
    bool HasDevice() const;

    /// Renders `frames` stereo frames of every playing source into `out` (interleaved, after
    /// the master volume and the limiter) and advances them. `out` may be null: advance only.
    /// The backends call this; tests call it to inspect the mix.
    void Mix(float* out, int frames);
    /// Sources currently known to the mixer.
    size_t ActiveSourceCount() const { return sources.size(); }

    void LateFrame(float dt) override;
    void Shutdown() override;

  private:
    friend class AudioSource;
    struct Device;
    std::unique_ptr<Device> device;
    std::vector<Ref<AudioSource>> sources;
    std::vector<float> scratch;
    double pendingFrames = 0;
    float limiterGain = 1;

    void Track(AudioSource* s);
};

}  // namespace engine::audio
