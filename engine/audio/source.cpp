/*
 * Holds the play state of each source and leaves the making of sound to AudioSystem::Mix. Play and
 * PlayOneShot set flags and positions, then call Register so that the mixer visits the source. Mix
 * moves the positions on, in clip frames, and clears mainPlaying when the main clip ends.
 */
#include <algorithm>

#include "engine/audio/audio.h"

namespace engine::audio {

namespace {
struct MasterVolume {
    float value = 1;
};
}  // namespace

namespace AudioListener {
float Volume() {
    return Engine::Current().Context<MasterVolume>().value;
}
void SetVolume(float volume) {
    Engine::Current().Context<MasterVolume>().value = volume;
}
}  // namespace AudioListener

void AudioSource::SetClip(ClipRef c) {
    // Setting the same clip again leaves it playing; a different one stops and rewinds the main
    // voice, while one-shots carry on.
    if (c == clip) return;
    clip = std::move(c);
    mainPlaying = false;
    mainPaused = false;
    mainPosition = 0;
}

void AudioSource::SetVolume(float v) {
    volume = std::clamp(v, 0.0f, 1.0f);
}

void AudioSource::Play() {
    if (!clip) return;
    if (!IsActiveAndEnabled()) {
        Log::Warningf("audio source on {} is not active; Play ignored", Object().Name());
        return;
    }
    // Restarts only a sounding clip: a paused one resumes, and a stopped one keeps a position
    // given to SetTime.
    if (mainPlaying && !mainPaused) mainPosition = 0;
    mainPlaying = true;
    mainPaused = false;
    Register();
}

void AudioSource::PlayOneShot(ClipRef oneShot, float volumeScale) {
    if (!oneShot || oneShot->Frames() == 0) return;
    if (!IsActiveAndEnabled()) {
        Log::Warningf("audio source on {} is not active; PlayOneShot ignored", Object().Name());
        return;
    }
    // New shots go to the back, so the front one dropped here is the oldest.
    if (oneShots.size() >= AudioSystem::kMaxOneShotsPerSource) oneShots.erase(oneShots.begin());
    oneShots.push_back(Voice{std::move(oneShot), 0, std::max(0.0f, volumeScale), false});
    Register();
}

void AudioSource::Stop() {
    mainPlaying = false;
    mainPaused = false;
    mainPosition = 0;
    oneShots.clear();
}

void AudioSource::Pause() {
    if (mainPlaying) mainPaused = true;
    for (Voice& v : oneShots) v.paused = true;
}

void AudioSource::UnPause() {
    mainPaused = false;
    for (Voice& v : oneShots) v.paused = false;
}

bool AudioSource::IsPlaying() const {
    if (mainPlaying && !mainPaused) return true;
    for (const Voice& v : oneShots)
        if (!v.paused) return true;
    return false;
}

double AudioSource::Time() const {
    return clip ? mainPosition / clip->SampleRate() : 0.0;
}

void AudioSource::SetTime(double seconds) {
    if (!clip || clip->Frames() == 0) return;
    double frames = std::clamp(seconds, 0.0, clip->Length()) * clip->SampleRate();
    // The end itself is not a playable position: in a 100-frame clip the furthest is frame 99.
    mainPosition = std::min(frames, static_cast<double>(clip->Frames() - 1));
}

void AudioSource::OnEnable() {
    if (playOnCreate) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::Register() {
    // The flag keeps a source from being listed, and so mixed, twice.
    if (tracked || !Engine::HasCurrent()) return;
    if (AudioSystem* sys = Engine::Current().FindSystem<AudioSystem>()) sys->Track(this);
}

}  // namespace engine::audio
