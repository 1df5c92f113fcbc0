/*
 * Keeps playable clips in two id-keyed maps, one for music and one for sounds, and drives an
 * engine audio source for each entry. Registering hashes the clip and host ids, reuses the entry
 * of a pair already known, or adds one and then gives it a source; the play calls register first
 * and start that source afterwards. Entries reach back to the single registry for their category
 * volume, so volume changes flow both ways. A scene change removes the entries not marked
 * persistent, after which their ids throw SoundNotFound.
 */
#include "ViruVeveva/Sound/SoundManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace ViruVeveva::Sound {

// ---- GameSounds ------------------------------------------------------------------------------

GameSounds::GameSounds(engine::audio::ClipRef clip, GameSoundType type, float volume, bool toLoop,
                       bool toPersist)
    : Type(type), Clip(std::move(clip)) {
    // No source exists yet, so these two calls only store their values; SetAudioSource passes them
    // on later.
    SetVolume(volume);
    SetLoop(toLoop);
    Persist = toPersist;
}

void GameSounds::SetLoop(bool value) {
    _loop = value;
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->SetLoop(value);
}

void GameSounds::SetVolume(float value) {
    _volume = std::clamp(value, 0.0f, 1.0f);
    // Without a source the registry is not looked up, so building an entry never creates the
    // registry as a side effect.
    if (AudioSource) UpdateVolume();
}

engine::GameObject* GameSounds::AttachedTo() const {
    engine::audio::AudioSource* s = AudioSource.Get();
    return s ? &s->Object() : nullptr;
}

// Meant to run once per entry: a second call would add another source and overwrite the handle,
// leaving the first one out of reach of Stop and DeleteGameSound.
void GameSounds::SetAudioSource(engine::GameObject& attachTo) {
    auto* s = attachTo.AddComponent<engine::audio::AudioSource>();
    AudioSource = s;
    s->SetClip(Clip);
    s->SetLoop(_loop);
    s->SetPlayOnCreate(false);
    UpdateVolume();
}

// Recomputed from the entry's own volume each time, never from the source's current one. With
// Volume 0.5, a category at 0.4 gives 0.2; a category of 0 mutes, and setting it back to 1
// restores 0.5.
void GameSounds::UpdateVolume() {
    engine::audio::AudioSource* s = AudioSource.Get();
    if (!s) return;
    SoundManager& registry = SoundManager::Instance();
    float category =
        Type == GameSoundType::Music ? registry.GlobalMusicVolume() : registry.GlobalSoundVolume();
    s->SetVolume(_volume * category);
}

void GameSounds::Play() {
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->Play();
}

void GameSounds::PlayOneShot() {
    // The scale stays 1 because the entry and category volumes are already in the source's volume;
    // passing Volume here would count it twice.
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->PlayOneShot(Clip, 1);
}

void GameSounds::Stop() {
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->Stop();
}

void GameSounds::Pause() {
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->Pause();
}

void GameSounds::Resume() {
    if (engine::audio::AudioSource* s = AudioSource.Get()) s->UnPause();
}

void GameSounds::Restart() {
    engine::audio::AudioSource* s = AudioSource.Get();
    if (!s) return;
    s->SetTime(0);
    s->Play();
}

// ---- SoundManager ----------------------------------------------------------------------------

SoundManager& SoundManager::Instance() {
    // The handle is checked for the registry's own class: a handle kept from an engine that is
    // gone could otherwise name an unrelated component of a later engine.
    if (auto* existing = dynamic_cast<SoundManager*>(_instance.Get())) return *existing;
    engine::Engine& e = engine::Engine::Current();
    engine::GameObject* host = e.CreateObject("ViruVeveva.SoundManager");
    auto* registry = host->AddComponent<SoundManager>();
    // Stored before Init, so that a call to Instance from within Init would find this registry
    // instead of making a second one.
    _instance = registry;
    registry->Init();
    return *registry;
}

void SoundManager::Init() {
    music.clear();
    sounds.clear();
    engine::Engine& e = engine::Engine::Current();
    e.KeepAcrossScenes(&Object());
    SetGlobalMusicVolume(1);
    SetGlobalSoundVolume(1);
    // The master volume lives in the listener, so a value set there before the registry's first
    // use is replaced by 1 here.
    SetGlobalVolume(1);
    // The listener holds a handle, not a bare `this`: once the registry is destroyed the handle
    // reads none and the callback does nothing.
    engine::Ref<SoundManager> self(this);
    e.AddSceneChangedListener([self](int previous, int next) {
        if (SoundManager* registry = self.Get()) registry->OnNewSceneLoad(previous, next);
    });
}

float SoundManager::GlobalVolume() {
    return engine::audio::AudioListener::Volume();
}

void SoundManager::SetGlobalVolume(float value) {
    engine::audio::AudioListener::SetVolume(value);
}

void SoundManager::SetGlobalMusicVolume(float value) {
    _globalMusicVolume = value;
    UpdateAll(music);
}

void SoundManager::SetGlobalSoundVolume(float value) {
    _globalSoundVolume = value;
    UpdateAll(sounds);
}

void SoundManager::UpdateAll(SoundList& list) {
    for (auto& [id, gs] : list) gs.UpdateVolume();
}

std::int32_t SoundManager::HashId(std::int32_t clipId, std::int32_t hostId, int attempt) {
    std::string text = attempt == 0 ? fmt::format("{}{}", clipId, hostId)
                                    : fmt::format("{}{}#{}", clipId, hostId, attempt);
    // Unsigned, because the multiplication is meant to wrap modulo 2^32; signed overflow would be
    // undefined. Hashes of 2^31 and above come out as negative ids, so a negative id is valid,
    // except -1.
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

int SoundManager::RegisterMusic(engine::audio::ClipRef clip, float volume, bool toLoop,
                                bool toPersist) {
    return AddIfNotDuplicate(
        music, GameSounds(std::move(clip), GameSoundType::Music, volume, toLoop, toPersist),
        Object());
}

int SoundManager::RegisterSound(engine::audio::ClipRef clip, float volume) {
    return AddIfNotDuplicate(
        sounds, GameSounds(std::move(clip), GameSoundType::Sound, volume, false, false), Object());
}

int SoundManager::RegisterSound(engine::GameObject& attachTo, engine::audio::ClipRef clip,
                                float volume, bool loop) {
    return AddIfNotDuplicate(
        sounds, GameSounds(std::move(clip), GameSoundType::Sound, volume, loop, false), attachTo);
}

int SoundManager::AddIfNotDuplicate(SoundList& list, GameSounds gs, engine::GameObject& attachTo) {
    const std::int32_t clipId = gs.Clip ? gs.Clip->InstanceId() : 0;
    const std::int32_t hostId = attachTo.InstanceId();
    auto samePair = [&](const GameSounds& e) { return e.clipId == clipId && e.hostId == hostId; };

    std::int32_t id = HashId(clipId, hostId, 0);
    auto it = list.find(id);
    // An absent first id also needs the scan: if pair B moved to its "#1" id because pair A held
    // the first, and A was deleted since, the first id is free while B is still registered.
    // Skipping the scan would give B a second entry and source.
    if (it == list.end() || !samePair(it->second)) {
        // Not at its first id: the pair may sit at a later one after an earlier collision.
        it = std::find_if(list.begin(), list.end(), [&](auto& kv) { return samePair(kv.second); });
        if (it != list.end()) id = it->first;
    }
    if (it != list.end()) {
        // Only volume and loop are taken over; Persist stays as it was at the first registration.
        it->second.SetVolume(gs.Volume());
        it->second.SetLoop(gs.Loop());
        return id;
    }
    // Ends at the first free id, so the emplace below cannot fail. A hash of -1 is passed over
    // without the warning, as no entry holds it and list.at would throw.
    for (int attempt = 1; id == -1 || list.count(id); ++attempt) {
        if (id != -1)
            engine::Log::Warningf(
                "sound registry: id {} of clip {} on object {} is taken by clip {} on object {}; "
                "using the next free id",
                id, clipId, hostId, list.at(id).clipId, list.at(id).hostId);
        id = HashId(clipId, hostId, attempt);
    }
    gs.clipId = clipId;
    gs.hostId = hostId;
    auto [added, ok] = list.emplace(id, std::move(gs));
    (void)ok;
    // Done on the stored entry, since gs has been moved from. Map nodes stay in place, so
    // references to entries hold until that entry is erased.
    added->second.SetAudioSource(attachTo);
    return id;
}

int SoundManager::PlayMusic(engine::audio::ClipRef clip, float volume, bool loop, bool persist) {
    int id = RegisterMusic(std::move(clip), volume, loop, persist);
    Find(music, id).Play();
    return id;
}

int SoundManager::PlaySound(engine::audio::ClipRef clip, float volume) {
    int id = RegisterSound(std::move(clip), volume);
    // Calls for the same clip share one entry and source on the registry's object; a one-shot lets
    // them overlap.
    Find(sounds, id).PlayOneShot();
    return id;
}

int SoundManager::PlaySound(engine::GameObject& attachTo, engine::audio::ClipRef clip, float volume,
                            bool loop) {
    int id = RegisterSound(attachTo, std::move(clip), volume, loop);
    Find(sounds, id).Play();
    return id;
}

GameSounds& SoundManager::Find(SoundList& list, int key) {
    auto it = list.find(key);
    if (it == list.end()) throw SoundNotFound(fmt::format("no sound entry with id {}", key));
    return it->second;
}

void SoundManager::Pause(SoundList& list, int key) {
    Find(list, key).Pause();
}

void SoundManager::Resume(SoundList& list, int key) {
    Find(list, key).Resume();
}

void SoundManager::Restart(SoundList& list, int key) {
    Find(list, key).Restart();
}

void SoundManager::Stop(SoundList& list, int key) {
    Find(list, key).Stop();
}

void SoundManager::PauseAll(SoundList& list) {
    for (auto& [id, gs] : list) gs.Pause();
}

void SoundManager::ResumeAll(SoundList& list) {
    for (auto& [id, gs] : list) gs.Resume();
}

void SoundManager::StopAll(SoundList& list) {
    for (auto& [id, gs] : list) gs.Stop();
}

// An unknown id throws, while a known entry whose host was destroyed returns null, so callers
// still need a null check.
engine::audio::AudioSource* SoundManager::GetAudioSource(int id, GameSoundType type) {
    return Find(ListFor(type), id).AudioSource.Get();
}

// The type must match the one used to register: a clip registered as both music and sound on the
// registry's object normally gets the same id in both maps.
GameSounds& SoundManager::GetGameSound(int id, GameSoundType type) {
    return Find(ListFor(type), id);
}

float SoundManager::GetVolume(int id, GameSoundType type) {
    return Find(ListFor(type), id).Volume();
}

void SoundManager::SetVolume(float volume, int id, GameSoundType type) {
    Find(ListFor(type), id).SetVolume(volume);
}

bool SoundManager::IsPaused(int id, GameSoundType type) {
    engine::audio::AudioSource* s = Find(ListFor(type), id).AudioSource.Get();
    return !s || !s->IsPlaying();
}

void SoundManager::DeleteGameSound(SoundList& list, int id) {
    GameSounds& gs = Find(list, id);
    // A host destroyed with the old scene took its source along; the handle reads none then.
    if (engine::audio::AudioSource* s = gs.AudioSource.Get()) engine::Engine::Current().Destroy(s);
    // Last, because erasing ends the life of gs and of its handle to the source.
    list.erase(id);
}

void SoundManager::OnNewSceneLoad(int previous, int next) {
    (void)previous;
    (void)next;
    for (SoundList* list : {&music, &sounds}) {
        // Ids are collected first, since erasing the entry a range-for stands on would invalidate
        // its iterator.
        std::vector<int> ids;
        for (auto& [id, gs] : *list) ids.push_back(id);
        for (int id : ids)
            if (!list->at(id).Persist) DeleteGameSound(*list, id);
    }
}

}  // namespace ViruVeveva::Sound
