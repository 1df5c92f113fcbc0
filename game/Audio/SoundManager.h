#pragma once
// The audio director: the game's one entry point for sound. Every game event calls one named
// event method; the director picks the clip and how it plays (one-shot, looped on a car, or in
// one of its two long-running slots: background music, and the ambiance slot holding either the
// level ambiance or the chaos-mode music), and runs the slots' volume fades. It plays through
// the sound registry (ViruVeveva::Sound::SoundManager). The slot ids are static, so the music
// flows on across scene loads while each scene's director supplies the clips and the fades.
#include <functional>
#include <vector>

#include "UI/EndGameInfo.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/Singleton.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

struct ProcessState;

/// Runs one volume fade at a time on a registry music entry.
class FadeMusic : public engine::Component {
  public:
    /// Ends any running fade where it stands (without its callback) and starts a new one.
    void StartFade(int id, float finalVolume, float duration,
                   std::function<void()> onCompletedCallback, bool ignoreTimeScale);

  private:
    engine::Routine Fade(int id, float finalVolume, float duration,
                         std::function<void()> onCompletedCallback, bool ignoreTimeScale);
    engine::RoutineHandle running;
};

class SoundManager : public ViruVeveva::Singleton<SoundManager> {
  public:
    using Clip = engine::audio::ClipRef;

    // ---- authored clips and values ----
    Clip Music;
    ViruVeveva::Helper::Range MusicVolume{0.0f, 0.6f};
    Clip AmbianceMusic;
    Clip ChaosModeMusic;
    ViruVeveva::Helper::Range AmbianceVolume{0.0f, 0.5f};
    float AmbianceFadeDuration = 1.0f;
    Clip Status_Timer;
    Clip Status_Complete;
    Clip Status_Crash_Clean;
    std::vector<Clip> Status_Crash;
    std::vector<Clip> Status_Angry;
    Clip TrafficLight_Green, TrafficLight_Yellow, TrafficLight_Red;
    Clip Car_White_Enter;
    Clip Car_White_Move;
    Clip Car_Police;
    Clip Car_Police_Crash;
    Clip Vehicle_Train, Vehicle_Train_Hit, Vehicle_Long_Train;
    Clip Vehicle_Tram, Vehicle_Tram_Hit;
    Clip Vehicle_Plane, Vehicle_Plane_Hit;
    Clip UIForward, UIBackward;
    Clip Success, Failure;
    Clip StarYes, StarRHYes, StarNo;
    Clip RushHourUnlocked;
    Clip GameComplete;

    static void Describe(engine::scene::FieldList<SoundManager>& f) {
        f.Field("Music", &SoundManager::Music);
        f.Field("MusicVolume", &SoundManager::MusicVolume);
        f.Field("AmbianceMusic", &SoundManager::AmbianceMusic);
        f.Field("ChaosModeMusic", &SoundManager::ChaosModeMusic);
        f.Field("AmbianceVolume", &SoundManager::AmbianceVolume);
        f.Field("AmbianceFadeDuration", &SoundManager::AmbianceFadeDuration);
        f.Field("Status_Timer", &SoundManager::Status_Timer);
        f.Field("Status_Complete", &SoundManager::Status_Complete);
        f.Field("Status_Crash_Clean", &SoundManager::Status_Crash_Clean);
        f.Field("Status_Crash", &SoundManager::Status_Crash);
        f.Field("Status_Angry", &SoundManager::Status_Angry);
        f.Field("TrafficLight_Green", &SoundManager::TrafficLight_Green);
        f.Field("TrafficLight_Yellow", &SoundManager::TrafficLight_Yellow);
        f.Field("TrafficLight_Red", &SoundManager::TrafficLight_Red);
        f.Field("Car_White_Enter", &SoundManager::Car_White_Enter);
        f.Field("Car_White_Move", &SoundManager::Car_White_Move);
        f.Field("Car_Police", &SoundManager::Car_Police);
        f.Field("Car_Police_Crash", &SoundManager::Car_Police_Crash);
        f.Field("Vehicle_Train", &SoundManager::Vehicle_Train);
        f.Field("Vehicle_Train_Hit", &SoundManager::Vehicle_Train_Hit);
        f.Field("Vehicle_Long_Train", &SoundManager::Vehicle_Long_Train);
        f.Field("Vehicle_Tram", &SoundManager::Vehicle_Tram);
        f.Field("Vehicle_Tram_Hit", &SoundManager::Vehicle_Tram_Hit);
        f.Field("Vehicle_Plane", &SoundManager::Vehicle_Plane);
        f.Field("Vehicle_Plane_Hit", &SoundManager::Vehicle_Plane_Hit);
        f.Field("UIForward", &SoundManager::UIForward);
        f.Field("UIBackward", &SoundManager::UIBackward);
        f.Field("Success", &SoundManager::Success);
        f.Field("Failure", &SoundManager::Failure);
        f.Field("StarYes", &SoundManager::StarYes);
        f.Field("StarRHYes", &SoundManager::StarRHYes);
        f.Field("StarNo", &SoundManager::StarNo);
        f.Field("RushHourUnlocked", &SoundManager::RushHourUnlocked);
        f.Field("GameComplete", &SoundManager::GameComplete);
    }
    /// Reports unset clips, empty crash/angry lists and ranges outside 0..1.
    void Validate(engine::scene::ValidationContext& ctx) const;

    // ---- mute ----
    static bool Muted();
    static void SetMuted(bool value);
    static void Mute();
    static void UnMute();

    // ---- play helpers ----
    static void PlaySound(const Clip& clip);
    static void PlaySound(const Clip& clip, float volume);
    static void PlaySound(engine::GameObject& attachTo, const Clip& clip, float volume, bool loop);

    // ---- per-id helpers (an id of -1 means an empty slot and logs instead) ----
    static void PauseMusic(int id);
    static void ResumeMusic(int id);
    static void RestartMusic(int id);
    static void StopMusic(int& id);
    static bool IsPaused(int id);
    static void SetMusicVolume(int id, float volume);
    static float GetMusicVolume(int id);

    // ---- music slot ----
    void StartMusic();
    void PauseMusic();
    void ResumeMusic();
    void RestartMusic();
    void StopMusic();
    bool IsMusicPaused();
    bool IsMusicPlaying();
    void SetMusicVolume(float volume);
    float GetMusicVolume();
    void FadeMusic(float finalVolume, float duration, std::function<void()> onCompletedCallback,
                   bool ignoreTimeScale);
    void FadeInMusic(float duration, bool ignoreTimeScale);
    void FadeOutMusic(float duration, bool ignoreTimeScale);
    void FadeOutAndStopMusic(float duration, bool ignoreTimeScale);
    void FadeOutAndPauseMusic(float duration, bool ignoreTimeScale);

    // ---- ambiance slot ----
    void StartAmbiance();
    void StartChaosMusic();
    void PauseAmbiance();
    void ResumeAmbiance();
    void StopAmbiance();
    void FadeAmbiance(float finalVolume, float duration, std::function<void()> onCompletedCallback);
    void FadeInAmbiance();
    void FadeOutAmbiance();
    void FadeOutAndStopAmbiance();

    // ---- all sounds ----
    void StopAllSounds();
    void PauseAllSounds();
    void ResumeAllSounds();

    // ---- event methods ----
    void OnCarEnter(bool white);
    void OnCarWhiteEnter();
    void OnCarWhitePass();
    /// A looped siren on the object of `policeCar` (any component of the car).
    void OnPoliceCarMove(engine::Component& policeCar);
    void OnPoliceCarHit();
    void OnCarCrash();
    void OnCarAngry();
    void OnWaitTimer();
    void OnCrashedCarClean();
    void OnCarReachedEnd();
    void OnGreenLight();
    void OnYellowLight();
    void OnRedLight();
    void OnTrainMove();
    void OnTrainHit();
    void OnLongTrainMove();
    void OnTramMove();
    void OnTramHit();
    void OnPlaneMove();
    void OnPlaneHit();
    void OnLevelStart();
    void OnChaosMode();
    void OnGamePause();
    void OnGameUnPause();
    void OnGoalScreen();
    void OnEndScreen();
    void PlayAtLevelEnd(EndGameInfo::EndGameStatus s);
    void PlayLevelSuccess();
    void PlayLevelFail();
    void PlayStarYes();
    void PlayStarRHYes();
    void PlayStarNo();
    void PlayStar(bool yes);
    void PlayRHStar(bool yes);
    void PlayRushHourUnlocked();
    void PlayUIForward();
    void PlayUIBackward();
    void OnMainMenuStart();
    void OnGameCompletePage();
    void OnTutorial();

  private:
    friend struct ProcessState;
    /// Empties both slots (ProcessState::Reset).
    static void ForgetSlots() { _bg = _ambiance = -1; }

    static inline int _bg = -1;
    static inline int _ambiance = -1;
    engine::Ref<Veloran::FadeMusic> _bgFader;
    engine::Ref<Veloran::FadeMusic> _ambianceFader;

    void StartSlot(int& slot, const Clip& clip, const ViruVeveva::Helper::Range& range);
    Veloran::FadeMusic& FaderFor(engine::Ref<Veloran::FadeMusic>& fader);
};

ENGINE_COMPONENT(SoundManager);

}  // namespace Veloran
