#pragma once
// The sound registry: the general-purpose audio service of the ViruVeveva library. It owns every
// audio source played through it, hands out integer ids for registered clips (one id per clip
// and host object), applies a category volume (music or sound) on top of each entry's own
// volume, and drops the entries that are not persistent whenever the active scene changes.
//
// Volumes: a source plays at Volume × the category volume of its entry; what is heard is that ×
// GlobalVolume, the engine's master listener volume. Only an entry's own Volume is clamped.
//
// Ids are the 32-bit FNV-1a hash of the clip's instance id followed by the host's instance id,
// both as signed decimals ("-12" + "34" -> "-1234"). That text can be the same for two different
// pairs ("-1" + "234") and two texts can hash alike; such a collision would make one entry
// silently take over another's sound, so a pair whose id is held by another pair is moved to
// the hash of the text with "#1", "#2" ... appended, the first id free in that map. The id -1 is
// never handed out (callers use it for "no entry").
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/core.h"

namespace ViruVeveva::Sound {

enum class GameSoundType : std::int32_t { Music = 0, Sound = 1 };

/// An id that names no entry of the selected map (never registered, or deleted at a scene
/// change). Raised by every per-id operation of the registry; nothing changes.
class SoundNotFound : public std::out_of_range {
  public:
    using std::out_of_range::out_of_range;
};

class SoundManager;

/// One clip registered on one host object.
class GameSounds {
  public:
    GameSoundType Type = GameSoundType::Sound;
    engine::audio::ClipRef Clip;
    /// The source made for this entry on its host; none until SetAudioSource, and none again
    /// once the host is destroyed.
    engine::Ref<engine::audio::AudioSource> AudioSource;
    bool Persist = false;

    GameSounds(engine::audio::ClipRef clip, GameSoundType type, float volume, bool toLoop,
               bool toPersist);

    bool Loop() const { return _loop; }
    void SetLoop(bool value);
    float Volume() const { return _volume; }
    /// Clamped to 0..1; applied to the source at once.
    void SetVolume(float value);
    /// The object that hosts the source; none when there is no source.
    engine::GameObject* AttachedTo() const;

    /// Adds a source to `attachTo` with this entry's clip and loop flag, not playing.
    void SetAudioSource(engine::GameObject& attachTo);
    /// Source volume = Volume × the registry's category volume for Type.
    void UpdateVolume();
    void Play();
    /// Plays Clip once on top of whatever the source plays (volume scale 1).
    void PlayOneShot();
    void Stop();
    void Pause();
    void Resume();
    /// Back to 0 seconds, then plays.
    void Restart();
    /// Both entries hold the same clip.
    bool Compare(const GameSounds& other) const { return Clip == other.Clip; }

    /// Instance ids of the clip and host this entry was registered for (its id's source).
    std::int32_t ClipId() const { return clipId; }
    std::int32_t HostId() const { return hostId; }

  private:
    friend class SoundManager;
    bool _loop = false;
    float _volume = 1;
    std::int32_t clipId = 0;
    std::int32_t hostId = 0;
};

/// Entries by id; visited in id order.
using SoundList = std::map<std::int32_t, GameSounds>;

class SoundManager : public engine::Component {
  public:
    /// The one registry; made on first use on an object "ViruVeveva.SoundManager" that survives
    /// scene loads.
    static SoundManager& Instance();

    /// The engine's master listener volume (not stored here).
    static float GlobalVolume();
    static void SetGlobalVolume(float value);
    float GlobalMusicVolume() const { return _globalMusicVolume; }
    /// Stores the value unchanged and re-applies every music entry's volume.
    void SetGlobalMusicVolume(float value);
    float GlobalSoundVolume() const { return _globalSoundVolume; }
    void SetGlobalSoundVolume(float value);

    // ---- registration (returns the entry's id) ----
    int RegisterMusic(engine::audio::ClipRef clip, float volume, bool toLoop, bool toPersist);
    /// On the registry's own object.
    int RegisterSound(engine::audio::ClipRef clip, float volume);
    /// On `attachTo`.
    int RegisterSound(engine::GameObject& attachTo, engine::audio::ClipRef clip, float volume,
                      bool loop);
    /// The id of (gs.Clip, attachTo). An existing entry under it takes gs's volume and loop flag
    /// (gs is dropped); otherwise gs is added and gets its source on `attachTo`.
    int AddIfNotDuplicate(SoundList& list, GameSounds gs, engine::GameObject& attachTo);

    // ---- playback ----
    int PlayMusic(engine::audio::ClipRef clip, float volume, bool loop, bool persist);
    /// A one-shot on the registry's object.
    int PlaySound(engine::audio::ClipRef clip, float volume);
    /// Registered on `attachTo`, then played as its main voice.
    int PlaySound(engine::GameObject& attachTo, engine::audio::ClipRef clip, float volume,
                  bool loop);

    // ---- per id (SoundNotFound for an unknown id) ----
    void PauseMusic(int id) { Pause(music, id); }
    void ResumeMusic(int id) { Resume(music, id); }
    void RestartMusic(int id) { Restart(music, id); }
    void StopMusic(int id) { Stop(music, id); }
    void PauseSound(int id) { Pause(sounds, id); }
    void ResumeSound(int id) { Resume(sounds, id); }
    void StopSound(int id) { Stop(sounds, id); }
    static void Pause(SoundList& list, int key);
    static void Resume(SoundList& list, int key);
    static void Restart(SoundList& list, int key);
    static void Stop(SoundList& list, int key);

    // ---- every entry of a map ----
    void PauseAllMusic() { PauseAll(music); }
    void ResumeAllMusic() { ResumeAll(music); }
    void StopAllMusics() { StopAll(music); }
    void PauseAllSounds() { PauseAll(sounds); }
    void ResumeAllSounds() { ResumeAll(sounds); }
    void StopAllSounds() { StopAll(sounds); }
    static void PauseAll(SoundList& list);
    static void ResumeAll(SoundList& list);
    static void StopAll(SoundList& list);

    // ---- queries and volume by id and type (Music: the music map, else the sound map) ----
    engine::audio::AudioSource* GetAudioSource(int id, GameSoundType type);
    GameSounds& GetGameSound(int id, GameSoundType type);
    /// The entry's own volume (no category or master volume applied).
    float GetVolume(int id, GameSoundType type);
    void SetVolume(float volume, int id, GameSoundType type);
    /// The entry's source is not playing: paused, stopped, finished, never started or gone.
    bool IsPaused(int id, GameSoundType type);

    /// Destroys the entry's source, then removes the entry.
    static void DeleteGameSound(SoundList& list, int id);
    /// Active-scene change: deletes every entry that is not persistent.
    void OnNewSceneLoad(int previous, int next);

    /// The two maps, for the static list helpers.
    SoundList& MusicEntries() { return music; }
    SoundList& SoundEntries() { return sounds; }
    const SoundList& MusicEntries() const { return music; }
    const SoundList& SoundEntries() const { return sounds; }

    /// The hash of "{clipId}{hostId}" (attempt 0) or "{clipId}{hostId}#{attempt}".
    static std::int32_t HashId(std::int32_t clipId, std::int32_t hostId, int attempt);

  private:
    static inline engine::Ref<engine::Component> _instance;
    float _globalMusicVolume = 1;
    float _globalSoundVolume = 1;
    SoundList music;
    SoundList sounds;

    void Init();
    SoundList& ListFor(GameSoundType type) { return type == GameSoundType::Music ? music : sounds; }
    static GameSounds& Find(SoundList& list, int key);
    static void UpdateAll(SoundList& list);
};

}  // namespace ViruVeveva::Sound
