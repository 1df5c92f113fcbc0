/*
 * Makes audio clips from raw samples, WAV files or recipes, and keeps a registry of them by
 * resource path. All three ways end in FromSamples, which settles the clip's shape and gives it an
 * id. A recipe clip is checked at once but holds only its text until its samples are asked for.
 * The registry tries a WAV file before a recipe and remembers failures as well as clips, both per
 * engine.
 */
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "engine/audio/audio.h"
#include "engine/audio/recipe.h"
#include "engine/core/engine.h"
#include "engine/platform/platform.h"

namespace engine::audio {

namespace {
int32_t gNextClipId = -1;
}  // namespace

// Unusable values are corrected, not refused. The rate must end up positive because Length divides
// by it.
ClipRef AudioClip::FromSamples(std::string name, std::vector<float> samples, int sampleRate,
                               int channels) {
    if (channels < 1) channels = 1;
    if (channels > 2) channels = 2;
    if (sampleRate <= 0) sampleRate = 48000;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<AudioClip> c(new AudioClip());
    c->name = std::move(name);
    c->frames = static_cast<int64_t>(samples.size()) / channels;
    // Drops a trailing partial frame: 7 samples in stereo make 3 frames, so 6 samples stay.
    samples.resize(static_cast<size_t>(c->frames * channels));
    c->samples = std::move(samples);
    c->sampleRate = sampleRate;
    c->channels = channels;
    c->instanceId = gNextClipId--;
    return c;
}

namespace {
/// Decodes a WAV file to float samples at its own rate; 1 or 2 channels.
ClipRef DecodeWav(const std::string& path, std::string name) {
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // From here on the buffer belongs to SDL and has to be given back with SDL_FreeWAV on each
    // path out.
    if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) {
        Log::Errorf("cannot load sound {}: {}", path, SDL_GetError());
        return nullptr;
    }
    const int channels = spec.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    // Source and target rate are the same, so only the sample format and channel count change. A
    // negative result is an error; zero means the data already fits.
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                          static_cast<Uint8>(channels), spec.freq) < 0) {
        Log::Errorf("cannot convert sound {}: {}", path, SDL_GetError());
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest intermediate size, len_mult
    // times the input. Going from 16-bit to float alone doubles the bytes.
    std::vector<Uint8> work(static_cast<size_t>(length) *
                            static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    size_t bytes = length;
    if (cvt.needed) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) < 0) {
            Log::Errorf("cannot convert sound {}: {}", path, SDL_GetError());
            return nullptr;
        }
        // The converted size is known only after the call, and it can be smaller than the work
        // buffer.
        bytes = static_cast<size_t>(cvt.len_cvt);
    }
    std::vector<float> samples(bytes / sizeof(float));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
    return AudioClip::FromSamples(std::move(name), std::move(samples), spec.freq, channels);
}
}  // namespace

// The clip is named after the file without folder or extension, whereas clips loaded through the
// registry carry their whole resource path as name.
ClipRef AudioClip::LoadWav(const std::string& path) {
    return DecodeWav(path, std::filesystem::path(path).stem().string());
}

ClipRef AudioClip::Synthesize(std::string_view recipeJson, std::string name,
                              std::string_view origin) {
    // Check the recipe and learn its shape now; the samples come on first use.
    audio_detail::SynthResult r = audio_detail::SynthesizeRecipe(recipeJson, false);
    for (const std::string& w : r.warnings) Log::Warningf("{}: {}", origin, w);
    if (!r.error.empty()) {
        Log::Errorf("{}: {}; no sound made", origin, r.error);
        return nullptr;
    }
    // Made with no samples, so FromSamples counts 0 frames; the real count is filled in next,
    // which makes Length and Frames right before anything is rendered. The const_cast is legal
    // because the object itself was created non-const.
    auto c = FromSamples(std::move(name), {}, r.sampleRate, r.channels);
    auto* clip = const_cast<AudioClip*>(c.get());
    clip->frames = r.frames;
    clip->pendingRecipe = std::string(recipeJson);
    return c;
}

void AudioClip::Render() const {
    std::string recipe;
    // Emptying pendingRecipe marks the clip as rendered, so Samples and Prepare do this work once.
    recipe.swap(pendingRecipe);
    audio_detail::SynthResult r = audio_detail::SynthesizeRecipe(recipe, true);
    samples = std::move(r.samples);
    // Holds the buffer to the frame count already announced, padding with silence if the synthesis
    // gave less.
    samples.resize(static_cast<size_t>(frames * channels), 0.0f);
}

// ---- registry --------------------------------------------------------------------------------

namespace {
// A path is in clips or in failed, not both. The std::less<> comparison lets a string_view be
// looked up without building a string.
struct ClipCache {
    std::map<std::string, ClipRef, std::less<>> clips;
    std::set<std::string, std::less<>> failed;  // reported once
    bool eager = false;                         // render clips as they load
};
// The current engine's clips: a new engine loads afresh.
ClipCache& Cache() {
    return Engine::Current().Context<ClipCache>();
}

ClipRef LoadClip(const std::string& path) {
    const std::string root = platform::Resources::ContentRoot() + "/";
    std::error_code ec;
    // An existing WAV decides the matter: if it fails to decode, the recipe is not tried. The
    // error_code form answers false for a missing file instead of throwing.
    if (std::filesystem::is_regular_file(root + path + ".wav", ec)) {
        return DecodeWav(root + path + ".wav", path);
    }
    std::filesystem::path p(path);
    // "Recipes" goes in just before the last part: "Audio/sfx/hit" becomes
    // "Audio/sfx/Recipes/hit.json".
    std::string recipe = (p.parent_path() / "Recipes" / p.filename()).string() + ".json";
    if (std::optional<std::string> text = platform::ReadFile(root + recipe))
        return AudioClip::Synthesize(*text, path, recipe);
    Log::Errorf("no sound at {} (looked for {}.wav and {})", path, path, recipe);
    return nullptr;
}
}  // namespace

namespace AudioClips {

// Affects later loads only; clips already in the registry stay as they are.
void SetEagerRendering(bool eager) {
    Cache().eager = eager;
}

ClipRef Get(std::string_view resourcePath) {
    ClipCache& c = Cache();
    auto it = c.clips.find(resourcePath);
    if (it != c.clips.end()) return it->second;
    // A path that failed stays failed for this engine, even if the file appears later, until Put
    // supplies a clip.
    if (c.failed.count(resourcePath)) return nullptr;
    std::string path(resourcePath);
    ClipRef clip = LoadClip(path);
    if (!clip) {
        c.failed.insert(path);
        return nullptr;
    }
    if (c.eager) clip->Prepare();  // a device will play it: no render on the first play
    c.clips[path] = clip;
    return clip;
}

// Clearing the failure keeps the two sets apart. Holders of a replaced clip keep it alive through
// their own reference.
void Put(std::string_view resourcePath, ClipRef clip) {
    ClipCache& c = Cache();
    c.failed.erase(std::string(resourcePath));
    c.clips[std::string(resourcePath)] = std::move(clip);
}

}  // namespace AudioClips

}  // namespace engine::audio
