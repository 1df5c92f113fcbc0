/*
 * Turns game events into calls on the sound registry, and registers the loader that finds clips by
 * resource path. Event methods first emit a "sound" game event, then act through the play helpers,
 * which log and drop an unset clip, or through the two slots. A slot holds a registry id, or -1
 * when empty; StartSlot fills it and StopMusic empties it. Each slot has its own fader, so music
 * and ambiance can fade at the same time, while a new fade on one slot replaces the fade before
 * it. A slot must be filled before it is faded, since fading an empty one does nothing.
 */
#include "Audio/SoundManager.h"

#include <algorithm>
#include <filesystem>

#include "ViruVeveva/Sound/SoundManager.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/platform/platform.h"

namespace Veloran {

using Registry = ViruVeveva::Sound::SoundManager;
using ViruVeveva::Sound::GameSoundType;

namespace {

// Returns void, which lets the guards below log and leave in one statement, as in return Say(...).
void Say(const char* text) {
    engine::Log::Info(text);
}

/// Lets scene and template files name clips by resource path ("Audio/light_green"): the file
/// <content>/Audio/light_green.wav, else the recipe <content>/Audio/Recipes/light_green.json.
[[maybe_unused]] const bool kClipLoader = [] {
    // The registration happens while this constant is initialized, so no start-up code has to call
    // it.
    engine::scene::RegisterAssetLoader<const engine::audio::AudioClip>(
        "AudioClip",
        [](engine::scene::Content& c, const std::string& path,
           std::string& error) -> std::shared_ptr<const engine::audio::AudioClip> {
            // With an error code, the check below reports a path it cannot examine as "not a file"
            // instead of throwing.
            std::error_code ec;
            const std::string wav = c.Root() + "/" + path + ".wav";
            if (std::filesystem::is_regular_file(wav, ec)) {
                if (auto clip = engine::audio::AudioClip::LoadWav(wav)) return clip;
                // A .wav that exists but does not load ends the search: the recipe is not tried,
                // so the broken file is reported rather than masked.
                error = "cannot read the sound file " + wav;
                return nullptr;
            }
            std::filesystem::path p(path);
            // Puts the Recipes folder before the last path element: "Audio/light_green" becomes
            // "Audio/Recipes/light_green.json". The ending is appended, not substituted, so a dot
            // inside a clip name survives.
            const std::string recipe =
                (p.parent_path() / "Recipes" / p.filename()).generic_string() + ".json";
            // A recipe that has no text falls through to the "no sound" error, while one that has
            // text but does not synthesize gets its own message.
            if (std::optional<std::string> text = c.LoadText(recipe)) {
                if (auto clip = engine::audio::AudioClip::Synthesize(*text, path, recipe))
                    return clip;
                error = "broken sound recipe " + recipe;
                return nullptr;
            }
            error = "no sound at " + path + " (looked for " + path + ".wav and " + recipe + ")";
            return nullptr;
        });
    return true;
}();

}  // namespace

// ---- FadeMusic ---------------------------------------------------------------------------------

void FadeMusic::StartFade(int id, float finalVolume, float duration,
                          std::function<void()> onCompletedCallback, bool ignoreTimeScale) {
    // An empty slot has nothing to fade. The callback is dropped too, and a fade already running
    // goes on.
    if (id == -1) return;
    // A fade overtaken by a new one ends where it stands; its callback is never called.
    StopAllRoutines();
    running = StartRoutine(
        Fade(id, finalVolume, duration, std::move(onCompletedCallback), ignoreTimeScale));
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's arguments could dangle after the first wait.
engine::Routine FadeMusic::Fade(int id, float finalVolume, float duration,
                                std::function<void()> onCompletedCallback, bool ignoreTimeScale) {
    // The fade begins at the entry's current volume, so one that overtakes another continues from
    // where that one stood, without a jump.
    const float start = Registry::Instance().GetVolume(id, GameSoundType::Music);
    float t = 0;
    while (t < 1) {
        // Linear steps: from 0.6 to 0 over 2 seconds with frames of 0.5 seconds, t is 0, 0.25, 0.5
        // and 0.75 and the volume 0.6, 0.45, 0.3 and 0.15. The final 0 is written after the loop.
        Registry::Instance().SetVolume(start + (finalVolume - start) * std::clamp(t, 0.0f, 1.0f),
                                       id, GameSoundType::Music);
        const float dt =
            ignoreTimeScale ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
        // A duration of zero or less finishes on the next frame and avoids the division. With a
        // frame time of 0, as at time scale 0, t stands still and the fade waits.
        t = duration > 0 ? t + dt / duration : 1;
        co_await engine::Wait::NextFrame();
    }
    // t usually steps past 1, so the exact target is written here. It comes before the callback,
    // which may stop the entry and so end the use of this id.
    Registry::Instance().SetVolume(finalVolume, id, GameSoundType::Music);
    if (onCompletedCallback) onCompletedCallback();
}

// ---- mute --------------------------------------------------------------------------------------

bool SoundManager::Muted() {
    // The exact comparison works because Mute writes exactly 0. The global volume is itself the
    // mute state; no separate flag is kept here.
    return Registry::GlobalVolume() == 0;
}

void SoundManager::SetMuted(bool value) {
    if (value)
        Mute();
    else
        UnMute();
}

void SoundManager::Mute() {
    Registry::SetGlobalVolume(0);
}

// Sets full global volume; whatever value was there before Mute is not restored.
void SoundManager::UnMute() {
    Registry::SetGlobalVolume(1);
}

// ---- play helpers ------------------------------------------------------------------------------

void SoundManager::PlaySound(const Clip& clip) {
    PlaySound(clip, 1);
}

// Event methods hand over their clip fields unchecked and rely on this test: an unset clip costs a
// log line and a missing sound, not a null clip passed to the registry.
void SoundManager::PlaySound(const Clip& clip, float volume) {
    if (!clip) {
        engine::Log::Error("Sound Manager:: a sound to play has no clip set; nothing played");
        return;
    }
    Registry::Instance().PlaySound(clip, volume);
}

// Ties the sound to a game object, whose name goes into the error so that the object with the
// missing sound can be found.
void SoundManager::PlaySound(engine::GameObject& attachTo, const Clip& clip, float volume,
                             bool loop) {
    if (!clip) {
        engine::Log::Errorf("Sound Manager:: the sound for {} has no clip set; nothing played",
                            attachTo.Name());
        return;
    }
    Registry::Instance().PlaySound(attachTo, clip, volume, loop);
}

// ---- per-id helpers ----------------------------------------------------------------------------

void SoundManager::PauseMusic(int id) {
    if (id == -1) return Say("Sound Manager:: Music tring to pause has not been played yet.");
    Registry::Instance().PauseMusic(id);
}

void SoundManager::ResumeMusic(int id) {
    if (id == -1) return Say("Sound Manager:: Music tring to resume has not been played yet.");
    Registry::Instance().ResumeMusic(id);
}

void SoundManager::RestartMusic(int id) {
    if (id == -1) return Say("Sound Manager:: Music tring to restart has not been played yet.");
    Registry::Instance().RestartMusic(id);
}

// Takes the id by reference so that the slot itself is emptied. Left in place, the old id would
// make StartSlot treat the slot as filled and not start a new entry.
void SoundManager::StopMusic(int& id) {
    if (id == -1) return Say("Sound Manager:: Music tring to pause has not been played yet.");
    Registry::Instance().StopMusic(id);
    id = -1;
}

// An empty slot counts as not paused, so false alone does not mean that music is playing;
// IsMusicPlaying tests for -1 as well.
bool SoundManager::IsPaused(int id) {
    if (id == -1) {
        Say("Sound Manager:: Music has not been played yet.");
        Say("Returning False");
        return false;
    }
    return Registry::Instance().IsPaused(id, GameSoundType::Music);
}

void SoundManager::SetMusicVolume(int id, float volume) {
    if (id == -1) return Say("Sound Manager:: Music has not been played yet. Cannot SetVolume");
    Registry::Instance().SetVolume(volume, id, GameSoundType::Music);
}

// A result of 0 can mean either an empty slot or a silent entry.
float SoundManager::GetMusicVolume(int id) {
    if (id == -1) {
        Say("Sound Manager:: Music has not been played yet. Thus cannot GetVolume, returning 0.");
        return 0;
    }
    return Registry::Instance().GetVolume(id, GameSoundType::Music);
}

// ---- slots -------------------------------------------------------------------------------------

void SoundManager::StartSlot(int& slot, const Clip& clip, const ViruVeveva::Helper::Range& range) {
    // A filled slot keeps the entry it has and the clip argument is ignored; to change the clip,
    // stop the slot first.
    Registry& registry = Registry::Instance();
    if (slot == -1) {
        if (!clip) {
            engine::Log::Error(
                "Sound Manager:: the music to start has no clip set; slot left empty");
            return;
        }
        // New music enters at the top of its range, so a caller that wants a fade-in must lower
        // the volume afterwards, as OnMainMenuStart does.
        slot = registry.PlayMusic(clip, range.Maximum, true, true);
        return;
    }
    if (registry.IsPaused(slot, GameSoundType::Music)) registry.ResumeMusic(slot);
    // Only raises the volume: with a maximum of 0.6, an entry faded to 0.2 jumps to 0.6, and one
    // at 1 stays at 1.
    if (registry.GetVolume(slot, GameSoundType::Music) < range.Maximum)
        registry.SetVolume(range.Maximum, slot, GameSoundType::Music);
}

// Creates the fader on first use, on this director's own object, and reuses it as long as the
// reference holds. The type is written with its namespace because, inside this class, plain
// FadeMusic names the method.
Veloran::FadeMusic& SoundManager::FaderFor(engine::Ref<Veloran::FadeMusic>& fader) {
    if (!fader) fader = Object().AddComponent<Veloran::FadeMusic>();
    return *fader;
}

void SoundManager::StartMusic() {
    StartSlot(_bg, Music, MusicVolume);
}

void SoundManager::PauseMusic() {
    PauseMusic(_bg);
}

void SoundManager::ResumeMusic() {
    ResumeMusic(_bg);
}

void SoundManager::RestartMusic() {
    RestartMusic(_bg);
}

void SoundManager::StopMusic() {
    StopMusic(_bg);
}

bool SoundManager::IsMusicPaused() {
    return IsPaused(_bg);
}

bool SoundManager::IsMusicPlaying() {
    // The test for -1 comes first, so asking about an empty slot neither logs nor reaches the
    // registry.
    return _bg != -1 && !IsPaused(_bg);
}

void SoundManager::SetMusicVolume(float volume) {
    SetMusicVolume(_bg, volume);
}

float SoundManager::GetMusicVolume() {
    return GetMusicVolume(_bg);
}

void SoundManager::FadeMusic(float finalVolume, float duration,
                             std::function<void()> onCompletedCallback, bool ignoreTimeScale) {
    // With no music in the slot the callback is not called either, so nothing essential should
    // hang on it.
    if (_bg == -1) return;
    FaderFor(_bgFader).StartFade(_bg, finalVolume, duration, std::move(onCompletedCallback),
                                 ignoreTimeScale);
}

// Rises from the current volume, not from silence; set the volume to 0 first for a full fade-in.
void SoundManager::FadeInMusic(float duration, bool ignoreTimeScale) {
    FadeMusic(MusicVolume.Maximum, duration, {}, ignoreTimeScale);
}

void SoundManager::FadeOutMusic(float duration, bool ignoreTimeScale) {
    FadeMusic(MusicVolume.Minimum, duration, {}, ignoreTimeScale);
}

// The callbacks act on the slot as it is when the fade ends.
void SoundManager::FadeOutAndStopMusic(float duration, bool ignoreTimeScale) {
    // The callback captures nothing and works on the static slot, so it does not depend on this
    // director. If another music fade starts first, the stop does not happen.
    FadeMusic(
        MusicVolume.Minimum, duration, [] { StopMusic(_bg); }, ignoreTimeScale);
}

// Unlike the stopping variant this keeps the id, so the music can later be resumed or restarted in
// the same slot.
void SoundManager::FadeOutAndPauseMusic(float duration, bool ignoreTimeScale) {
    FadeMusic(
        MusicVolume.Minimum, duration, [] { PauseMusic(_bg); }, ignoreTimeScale);
}

void SoundManager::StartAmbiance() {
    StartSlot(_ambiance, AmbianceMusic, AmbianceVolume);
}

void SoundManager::StartChaosMusic() {
    // Shares the ambiance slot and range, so the chaos clip starts only if that slot is empty;
    // otherwise the entry already there is resumed and raised.
    StartSlot(_ambiance, ChaosModeMusic, AmbianceVolume);
}

void SoundManager::PauseAmbiance() {
    PauseMusic(_ambiance);
}

void SoundManager::ResumeAmbiance() {
    ResumeMusic(_ambiance);
}

void SoundManager::StopAmbiance() {
    StopMusic(_ambiance);
}

void SoundManager::FadeAmbiance(float finalVolume, float duration,
                                std::function<void()> onCompletedCallback) {
    if (_ambiance == -1) return;
    // Ambiance fades run on scaled time, so they wait while the game's time scale is 0.
    FaderFor(_ambianceFader)
        .StartFade(_ambiance, finalVolume, duration, std::move(onCompletedCallback), false);
}

void SoundManager::FadeInAmbiance() {
    FadeAmbiance(AmbianceVolume.Maximum, AmbianceFadeDuration, {});
}

void SoundManager::FadeOutAmbiance() {
    FadeAmbiance(AmbianceVolume.Minimum, AmbianceFadeDuration, {});
}

void SoundManager::FadeOutAndStopAmbiance() {
    // As with the music, a later ambiance fade cancels the pending stop.
    FadeAmbiance(AmbianceVolume.Minimum, AmbianceFadeDuration, [] { StopMusic(_ambiance); });
}

// ---- all sounds --------------------------------------------------------------------------------

void SoundManager::StopAllSounds() {
    Registry::Instance().StopAllSounds();
}

void SoundManager::PauseAllSounds() {
    Registry::Instance().PauseAllSounds();
}

void SoundManager::ResumeAllSounds() {
    Registry::Instance().ResumeAllSounds();
}

// ---- event methods -----------------------------------------------------------------------------

void SoundManager::OnCarEnter(bool white) {
    // __func__ is the bare method name, here "OnCarEnter", so renaming an event method also
    // changes the event that listeners receive.
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // A white car emits two events, this one and that of OnCarWhiteEnter; other cars emit one and
    // make no sound.
    if (white) OnCarWhiteEnter();
}

void SoundManager::OnCarWhiteEnter() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Car_White_Enter);
}

void SoundManager::OnCarWhitePass() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Car_White_Move);
}

void SoundManager::OnPoliceCarMove(engine::Component& policeCar) {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(policeCar.Object(), Car_Police, 1, true);
}

void SoundManager::OnPoliceCarHit() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Car_Police_Crash);
}

void SoundManager::OnCarCrash() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Checked before the random pick, which needs at least one clip to choose from. An unset entry
    // inside the list is caught later by PlaySound.
    if (Status_Crash.empty()) {
        engine::Log::Error("Sound Manager:: no crash sounds set; nothing played");
        return;
    }
    PlaySound(ViruVeveva::Helper::SelectRandom(Status_Crash));
}

void SoundManager::OnCarAngry() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    if (Status_Angry.empty()) {
        engine::Log::Error("Sound Manager:: no angry sounds set; nothing played");
        return;
    }
    PlaySound(ViruVeveva::Helper::SelectRandom(Status_Angry));
}

void SoundManager::OnWaitTimer() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Status_Timer);
}

void SoundManager::OnCrashedCarClean() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Status_Crash_Clean);
}

void SoundManager::OnCarReachedEnd() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Status_Complete);
}

void SoundManager::OnGreenLight() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(TrafficLight_Green);
}

void SoundManager::OnYellowLight() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(TrafficLight_Yellow);
}

void SoundManager::OnRedLight() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(TrafficLight_Red);
}

void SoundManager::OnTrainMove() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Train);
}

void SoundManager::OnTrainHit() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Train_Hit);
}

void SoundManager::OnLongTrainMove() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Long_Train);
}

void SoundManager::OnTramMove() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Tram);
}

void SoundManager::OnTramHit() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Tram_Hit);
}

void SoundManager::OnPlaneMove() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Plane);
}

void SoundManager::OnPlaneHit() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Vehicle_Plane_Hit);
}

void SoundManager::OnLevelStart() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    StartAmbiance();
}

void SoundManager::OnChaosMode() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    StartChaosMusic();
}

void SoundManager::OnGamePause() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Logs a line when the ambiance slot is empty, then goes on to the other sounds.
    PauseAmbiance();
    PauseAllSounds();
}

void SoundManager::OnGameUnPause() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    ResumeAmbiance();
    ResumeAllSounds();
}

void SoundManager::OnGoalScreen() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Fills or resumes the slot at its maximum first, because the fade below needs an entry and
    // starts from its current volume.
    StartMusic();
    // Real time: the goal screen holds the level at time scale 0 while the music fades out.
    FadeOutAndPauseMusic(5, true);
}

void SoundManager::OnEndScreen() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // A paused entry is resumed directly, because StartMusic would also lift it to the maximum at
    // once and leave the fade below nothing to raise.
    if (IsMusicPaused())
        ResumeMusic();
    else
        StartMusic();
    // Also overtakes a goal-screen fade that is still running, whose pending pause would otherwise
    // silence this music.
    FadeMusic(MusicVolume.Maximum, 3, {}, false);
    FadeOutAndStopAmbiance();
}

void SoundManager::PlayAtLevelEnd(EndGameInfo::EndGameStatus s) {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Comes before the jingle, which would otherwise be stopped along with the other sounds.
    StopAllSounds();
    if (s == EndGameInfo::EndGameStatus::Success)
        PlayLevelSuccess();
    else
        PlayLevelFail();
}

void SoundManager::PlayLevelSuccess() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Success);
}

void SoundManager::PlayLevelFail() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(Failure);
}

void SoundManager::PlayStarYes() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(StarYes);
}

void SoundManager::PlayStarRHYes() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(StarRHYes);
}

void SoundManager::PlayStarNo() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(StarNo);
}

void SoundManager::PlayStar(bool yes) {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(yes ? StarYes : StarNo);
}

// A star that was not earned sounds the same here as in PlayStar; just the earned one has its own
// clip.
void SoundManager::PlayRHStar(bool yes) {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(yes ? StarRHYes : StarNo);
}

void SoundManager::PlayRushHourUnlocked() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(RushHourUnlocked);
}

void SoundManager::PlayUIForward() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(UIForward);
}

void SoundManager::PlayUIBackward() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    PlaySound(UIBackward);
}

void SoundManager::OnMainMenuStart() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    StopAmbiance();
    // Paused music starts over, an empty slot is filled, and music already playing is kept and
    // merely faded to its maximum.
    if (IsMusicPaused()) {
        RestartMusic();
    } else if (!IsMusicPlaying()) {
        StartMusic();
        // StartMusic enters at the maximum, so the volume is dropped to 0 here to let the fade
        // below rise from silence.
        SetMusicVolume(0);
    } else if (GetMusicVolume() >= 0.95f) {
        // Music already near full volume is left alone: the 1 set by OnGameCompletePage passes
        // this test and stays, while 0.3 goes on to the fade.
        return;
    }
    FadeMusic(MusicVolume.Maximum, 4, {}, false);
}

void SoundManager::OnGameCompletePage() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Silences the music under the jingle without pausing it, so it runs on unheard.
    SetMusicVolume(0);
    PlaySound(GameComplete);
    // An unset clip gives a length of 0 rather than a null access, and the volume then returns
    // without waiting for a jingle.
    const float length = GameComplete ? static_cast<float>(GameComplete->Length()) : 0.0f;
    // Back to full entry volume (not the music range's maximum) once the jingle has ended.
    ViruVeveva::Helper::WaitAndDo(length, [] { SetMusicVolume(_bg, 1); });
}

void SoundManager::OnTutorial() {
    ViruVeveva::GameEvents::Emit("sound", __func__);
    // Runs on scaled time, unlike the goal screen's fade, so it advances only while game time
    // does.
    FadeOutAndPauseMusic(2, false);
}

// ---- authoring check ---------------------------------------------------------------------------

void SoundManager::Validate(engine::scene::ValidationContext& ctx) const {
    // Pairs each clip with the field name used in Describe, so a report points at the authored
    // field. Pointers avoid copying the clips. A new single clip must be added here too, or its
    // absence shows up only when it is played.
    const std::pair<const char*, const Clip*> clips[] = {
        {"Music", &Music},
        {"AmbianceMusic", &AmbianceMusic},
        {"ChaosModeMusic", &ChaosModeMusic},
        {"Status_Timer", &Status_Timer},
        {"Status_Complete", &Status_Complete},
        {"Status_Crash_Clean", &Status_Crash_Clean},
        {"TrafficLight_Green", &TrafficLight_Green},
        {"TrafficLight_Yellow", &TrafficLight_Yellow},
        {"TrafficLight_Red", &TrafficLight_Red},
        {"Car_White_Enter", &Car_White_Enter},
        {"Car_White_Move", &Car_White_Move},
        {"Car_Police", &Car_Police},
        {"Car_Police_Crash", &Car_Police_Crash},
        {"Vehicle_Train", &Vehicle_Train},
        {"Vehicle_Train_Hit", &Vehicle_Train_Hit},
        {"Vehicle_Long_Train", &Vehicle_Long_Train},
        {"Vehicle_Tram", &Vehicle_Tram},
        {"Vehicle_Tram_Hit", &Vehicle_Tram_Hit},
        {"Vehicle_Plane", &Vehicle_Plane},
        {"Vehicle_Plane_Hit", &Vehicle_Plane_Hit},
        {"UIForward", &UIForward},
        {"UIBackward", &UIBackward},
        {"Success", &Success},
        {"Failure", &Failure},
        {"StarYes", &StarYes},
        {"StarRHYes", &StarRHYes},
        {"StarNo", &StarNo},
        {"RushHourUnlocked", &RushHourUnlocked},
        {"GameComplete", &GameComplete},
    };
    for (const auto& [name, clip] : clips)
        if (!*clip) ctx.Report(name, "no clip set");
    if (Status_Crash.empty()) ctx.Report("Status_Crash", "needs at least one clip");
    if (Status_Angry.empty()) ctx.Report("Status_Angry", "needs at least one clip");
    // An empty list was reported above and adds nothing here; each unset entry in a filled list
    // gives its own report.
    for (const auto& [name, list] :
         {std::pair{"Status_Crash", &Status_Crash}, std::pair{"Status_Angry", &Status_Angry}})
        for (const Clip& c : *list)
            if (!c) ctx.Report(name, "holds an empty clip entry");
    // The condition is written as the negation of what is valid, so a NaN bound, which fails every
    // comparison, is reported as well. A range of 0.2 to 0.6 passes, equal bounds pass, and 0.7 to
    // 0.6 is reported.
    for (const auto& [name, r] :
         {std::pair{"MusicVolume", &MusicVolume}, std::pair{"AmbianceVolume", &AmbianceVolume}})
        if (!(r->Minimum >= 0 && r->Maximum <= 1 && r->Minimum <= r->Maximum))
            ctx.Report(name, "must lie within 0..1 with the minimum at or below the maximum");
    // Negated for the same reason, to catch NaN; a duration of 0 is allowed and makes the fade end
    // on the next frame.
    if (!(AmbianceFadeDuration >= 0)) ctx.Report("AmbianceFadeDuration", "must not be negative");
}

}  // namespace Veloran
