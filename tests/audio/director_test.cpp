// The audio director: messages on empty slots, starting and fading the two slots, the main-menu
// start, the level-end sting, pausing with the game, and music that outlives its scene.
#include <functional>
#include <string>

#include "Audio/SoundManager.h"
#include "Process/ProcessState.h"
#include "audio_fixture.h"

namespace {

using audio_test::AudioFixture;
using audio_test::MakeClip;
using Director = Veloran::SoundManager;
using Veloran::EndGameInfo;
using ViruVeveva::Sound::GameSounds;
using ViruVeveva::Sound::GameSoundType;

// Both the pause and the stop calls log this text on an empty slot, for the music and the ambiance
// alike, so on its own it does not tell which slot or which call it came from.
constexpr const char* kPauseText = "Sound Manager:: Music tring to pause has not been played yet.";
constexpr const char* kNotPlayed = "Sound Manager:: Music has not been played yet.";
constexpr const char* kCannotSet =
    "Sound Manager:: Music has not been played yet. Cannot SetVolume";

// Sets up one director with short, known clips and ranges, and looks up what it started through
// the registry. The process state is shared beyond a single test, so it is reset before the
// director exists and again on teardown; otherwise a menu start in one test could be seen as a
// later run in the next.
class DirectorTest : public AudioFixture {
  protected:
    // Not owned here: the component belongs to an object in the scene, so a test that changes the
    // scene has to drop this pointer.
    Director* director = nullptr;
    engine::LogCapture log;

    DirectorTest() {
        Veloran::ProcessState::Reset();
        director = MakeDirector();
    }
    ~DirectorTest() override { Veloran::ProcessState::Reset(); }

    // The numbers here are the ones that the tests calculate with: music moves between 0.1 and
    // 0.6, ambiance between 0 and 0.5 with a fade of 1 s, the siren lasts 2 s and the completion
    // jingle 0.5 s. Changing one means adjusting the expected volumes and waiting times below.
    // Clip fields not listed stay as the component creates them.
    Director* MakeDirector() {
        auto* d = e.CreateObject("Director")->AddComponent<Director>();
        d->Music = MakeClip("music", 30);
        d->MusicVolume = {0.1f, 0.6f};
        d->AmbianceMusic = MakeClip("ambiance", 30);
        d->ChaosModeMusic = MakeClip("chaos", 30);
        d->AmbianceVolume = {0.0f, 0.5f};
        d->AmbianceFadeDuration = 1;
        d->Car_Police = MakeClip("siren", 2);
        d->Status_Crash = {MakeClip("crash1"), MakeClip("crash2")};
        d->Success = MakeClip("success");
        d->Failure = MakeClip("failure");
        d->GameComplete = MakeClip("complete", 0.5);
        return d;
    }

    /// The music entry holding `clip` (the slots' ids are the director's own).
    GameSounds* MusicOf(const engine::audio::ClipRef& clip) {
        // The entry is bound by reference, so the result points into the registry's own map and
        // shows later changes of volume and state. It must not be used once the entry has been
        // deleted. A clip that was never registered gives null.
        for (auto& [id, gs] : Registry().MusicEntries())
            if (gs.Clip == clip) return &gs;
        return nullptr;
    }
    GameSounds* SoundOf(const engine::audio::ClipRef& clip) {
        for (auto& [id, gs] : Registry().SoundEntries())
            if (gs.Clip == clip) return &gs;
        return nullptr;
    }
    // A missing entry or source counts as not playing, so an expected false holds both for a sound
    // that was stopped and for one that was never registered. Tests that need the difference check
    // the pointer first.
    bool Playing(GameSounds* gs) { return gs && gs->AudioSource && gs->AudioSource->IsPlaying(); }
    size_t Faders() { return director->Object().GetComponents<Veloran::FadeMusic>().size(); }
    // Compares whole lines, not parts of them. This matters because kCannotSet begins with the
    // full text of kNotPlayed and would otherwise be counted with it.
    size_t InfoLinesWith(std::string_view text) {
        size_t n = 0;
        for (const auto& l : log.Lines())
            if (l.level == engine::LogLevel::Info && l.text == text) ++n;
        return n;
    }
};

// All cases run in turn on the same director. Each must leave both slots empty, because a call
// that filled one would change what the following cases log.
TEST_F(DirectorTest, EmptySlotOperationsLogTheirMessageAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"PauseMusic", [&] { director->PauseMusic(); }, {kPauseText}},
        {"ResumeMusic",
         [&] { director->ResumeMusic(); },
         {"Sound Manager:: Music tring to resume has not been played yet."}},
        {"RestartMusic",
         [&] { director->RestartMusic(); },
         {"Sound Manager:: Music tring to restart has not been played yet."}},
        {"StopMusic", [&] { director->StopMusic(); }, {kPauseText}},
        {"StopAmbiance", [&] { director->StopAmbiance(); }, {kPauseText}},
        {"ResumeAmbiance",
         [&] { director->ResumeAmbiance(); },
         {"Sound Manager:: Music tring to resume has not been played yet."}},
        {"IsMusicPaused",
         [&] { EXPECT_FALSE(director->IsMusicPaused()); },
         {kNotPlayed, "Returning False"}},
        {"SetMusicVolume", [&] { director->SetMusicVolume(0.3f); }, {kCannotSet}},
        {"GetMusicVolume",
         [&] { EXPECT_EQ(director->GetMusicVolume(), 0.0f); },
         {"Sound Manager:: Music has not been played yet. Thus cannot GetVolume, returning 0."}},
        {"IsMusicPlaying", [&] { EXPECT_FALSE(director->IsMusicPlaying()); }, {}},
        {"fades",
         [&] {
             // Unlike the calls above, fades on an empty slot are silent, and they must not leave
             // a fader behind either, which the count after the loop checks.
             director->FadeOutAndStopMusic(1, false);
             director->FadeInAmbiance();
         },
         {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison covers the exact lines of one call, including
        // their order and number.
        log.Clear();
        c.call();
        std::vector<std::string> got;
        for (const auto& l : log.Lines()) got.push_back(l.text);
        EXPECT_EQ(got, c.lines) << c.name;
    }
    EXPECT_TRUE(Registry().MusicEntries().empty());
    EXPECT_EQ(Faders(), 0u);
}

// A start on a filled slot reuses the entry, resumes it if needed and lifts the volume to the
// range maximum, but does not lower a volume that is already above it.
TEST_F(DirectorTest, StartMusicFillsTheSlotOnceAndRaisesOnlyALowVolume) {
    director->StartMusic();
    GameSounds* music = MusicOf(director->Music);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(Playing(music));
    EXPECT_TRUE(music->Persist);
    EXPECT_TRUE(music->Loop());
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);

    struct Case {
        float before, after;
        bool paused;
    };
    // With a maximum of 0.6, 0.2 is raised to 0.6 while 0.9 stays. The third case is paused as
    // well, so the same call has to both raise 0.3 to 0.6 and set the music playing again.
    for (Case c : {Case{0.2f, 0.6f, false}, Case{0.9f, 0.9f, false}, Case{0.3f, 0.6f, true}}) {
        director->SetMusicVolume(c.before);
        if (c.paused) director->PauseMusic();
        director->StartMusic();
        EXPECT_FLOAT_EQ(music->Volume(), c.after) << c.before;
        EXPECT_TRUE(Playing(music)) << c.before;
    }
    // Four starts in total, the first and one per case, have produced a single entry.
    EXPECT_EQ(Registry().MusicEntries().size(), 1u);
}

// Ambiance and chaos music share one slot. While it is filled, starting the other clip does
// nothing, not even registering it, hence the null entry.
TEST_F(DirectorTest, TheAmbianceSlotKeepsWhicheverClipCameFirst) {
    director->StartAmbiance();
    director->StartChaosMusic();
    EXPECT_TRUE(Playing(MusicOf(director->AmbianceMusic)));
    EXPECT_EQ(MusicOf(director->ChaosModeMusic), nullptr);

    // Stopping empties the slot, so this time the chaos clip gets in first and the ambiance start
    // is the one without effect.
    director->StopAmbiance();
    director->StartChaosMusic();
    director->StartAmbiance();
    EXPECT_TRUE(Playing(MusicOf(director->ChaosModeMusic)));
    EXPECT_FALSE(Playing(MusicOf(director->AmbianceMusic)));
    // The chaos clip has no range of its own here: it plays at the ambiance maximum of 0.5.
    EXPECT_FLOAT_EQ(MusicOf(director->ChaosModeMusic)->Volume(), 0.5f);
}

// Starting a fade while another runs must drop the old one completely. A leftover pause callback
// would silence music that has just been faded back in.
TEST_F(DirectorTest, ANewFadeCancelsTheRunningOneWithoutItsCallback) {
    director->StartMusic();
    GameSounds* music = MusicOf(director->Music);
    director->FadeOutAndPauseMusic(1, false);
    driver.RunFor(0.5);
    // Halfway through the fade from 0.6 to 0.1 the volume is about 0.35, well under this bound.
    EXPECT_LT(music->Volume(), 0.5f);
    director->FadeInMusic(1, false);
    // The first fade would have ended 0.5 s into this wait and paused the music; the second ends
    // after 1 s. Waiting 1.5 s passes both ends, so a callback that survived would show in the
    // checks below.
    driver.RunFor(1.5);
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);
    EXPECT_TRUE(Playing(music));
    EXPECT_EQ(Faders(), 1u);

    // Uncancelled, the fade ends at its volume and runs its callback.
    director->FadeOutAndStopMusic(0.5f, false);
    driver.RunFor(1);
    EXPECT_FLOAT_EQ(music->Volume(), 0.1f);
    EXPECT_FALSE(Playing(music));
    // The callback stopped the music and emptied the slot, so the director's own query agrees with
    // the entry.
    EXPECT_FALSE(director->IsMusicPlaying());
}

// Both fades start while the time scale is 0. The goal-screen fade must advance by real time, and
// the ambiance fade must keep its starting volume until game time moves again.
TEST_F(DirectorTest, GameTimeFadesStandStillAtTimeScaleZeroWhileTheGoalScreenFadeRuns) {
    director->StartMusic();
    director->StartAmbiance();
    GameSounds* music = MusicOf(director->Music);
    GameSounds* ambiance = MusicOf(director->AmbianceMusic);
    e.SetTimeScale(0);
    director->FadeOutAmbiance();
    director->OnGoalScreen();
    driver.RunFor(2.5);
    // After 2.5 s of a 5 s fade from 0.6 to 0.1 the expected value is 0.6 - 0.25 = 0.35. The
    // tolerance allows for the fade advancing in whole frames.
    EXPECT_NEAR(music->Volume(), 0.6f - 0.5f * 0.5f, 0.02f);  // halfway in real time
    // Brings the total to 5.5 s, past the end of the fade, so its closing pause has run too.
    driver.RunFor(3);
    EXPECT_FLOAT_EQ(music->Volume(), 0.1f);
    EXPECT_FALSE(Playing(music));  // paused at the end of the fade
    EXPECT_FLOAT_EQ(ambiance->Volume(), 0.5f);
    EXPECT_TRUE(Playing(ambiance));

    e.SetTimeScale(1);
    // The frozen fade has made no progress, so it still needs its full 1 s of game time, and 1.2 s
    // leaves a margin.
    driver.RunFor(1.2);
    EXPECT_FLOAT_EQ(ambiance->Volume(), 0.0f);
}

// With both slots empty the menu start logs the two messages once each, then creates the music
// entry at volume 0 and fades it up to 0.6 over about 4 s.
TEST_F(DirectorTest, MainMenuStartOnFirstRunStartsTheMusicSilentAndFadesItIn) {
    director->OnMainMenuStart();
    EXPECT_EQ(InfoLinesWith(kPauseText), 1u);  // from the empty ambiance slot
    EXPECT_EQ(InfoLinesWith(kNotPlayed), 1u);
    GameSounds* music = MusicOf(director->Music);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(Playing(music));
    driver.Step();
    EXPECT_LT(music->Volume(), 0.05f);
    // Half of the 4 s fade gives half of 0.6. The next wait takes the total to 4.2 s, just beyond
    // its end.
    driver.RunFor(2);
    EXPECT_NEAR(music->Volume(), 0.3f, 0.02f);
    driver.RunFor(2.2);
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);
}

TEST_F(DirectorTest, MainMenuStartWithPausedMusicRestartsItAndEmptiesTheAmbiance) {
    director->StartMusic();
    director->StartAmbiance();
    GameSounds* music = MusicOf(director->Music);
    // Moves the music well away from its beginning, so that the position check after the menu
    // start can tell a restart from a plain resume.
    driver.RunFor(3);
    director->SetMusicVolume(0.2f);
    director->PauseMusic();

    director->OnMainMenuStart();
    // Read before any frame runs, so the position has had no time to advance again.
    EXPECT_LT(music->AudioSource->Time(), 0.01);
    EXPECT_TRUE(Playing(music));
    EXPECT_FALSE(Playing(MusicOf(director->AmbianceMusic)));
    log.Clear();
    // Not playing could also mean paused. The empty-slot message proves that the menu start
    // stopped the ambiance and released the slot.
    director->PauseAmbiance();
    EXPECT_TRUE(log.Contains(kPauseText));
    driver.RunFor(4.2);
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);
}

// The maximum is set to 0.8, below the two upper cases, so a fade that ran by mistake would show
// by pulling 0.97 or 0.95 down to 0.8. The value 0.95 itself still counts as high enough, while
// 0.5 is faded up to 0.8.
TEST_F(DirectorTest, MainMenuStartWithPlayingMusicFadesOnlyBelowNinetyFivePercent) {
    director->MusicVolume = {0.1f, 0.8f};
    director->StartMusic();
    GameSounds* music = MusicOf(director->Music);
    struct Case {
        float volume, after;
    };
    for (Case c : {Case{0.97f, 0.97f}, Case{0.95f, 0.95f}, Case{0.5f, 0.8f}}) {
        director->SetMusicVolume(c.volume);
        director->OnMainMenuStart();
        driver.RunFor(4.2);
        EXPECT_FLOAT_EQ(music->Volume(), c.after) << c.volume;
        EXPECT_TRUE(Playing(music));
    }
}

// The siren stands for any sound still running when a level ends. It has to be silent afterwards,
// and just one of the two stings may play; a crashed VIP gets the failure sting.
TEST_F(DirectorTest, LevelEndStopsEverySoundAndPlaysTheStingOfTheStatus) {
    using S = EndGameInfo::EndGameStatus;
    struct Case {
        S status;
        engine::audio::ClipRef played, silent;
    };
    const std::vector<Case> cases = {{S::Success, director->Success, director->Failure},
                                     {S::Failure, director->Failure, director->Success},
                                     {S::VIPCrashed, director->Failure, director->Success}};
    auto* car = e.CreateObject("PoliceCar")->AddComponent<engine::audio::AudioSource>();
    for (const Case& c : cases) {
        director->OnPoliceCarMove(*car);
        // Stops the test if the siren never started, since the check after the level end would
        // then pass without proving anything.
        ASSERT_TRUE(Playing(SoundOf(director->Car_Police)));
        director->PlayAtLevelEnd(c.status);
        EXPECT_FALSE(Playing(SoundOf(director->Car_Police)));
        EXPECT_TRUE(Playing(SoundOf(c.played)));
        EXPECT_FALSE(Playing(SoundOf(c.silent)));
        // Silences this round's sting before the next. The success sting left running from the
        // first round would break the second, which expects it silent.
        director->StopAllSounds();
    }
}

TEST_F(DirectorTest, PauseHoldsTheAmbianceAndEverySoundButNotTheMusic) {
    director->StartMusic();
    director->StartAmbiance();
    engine::GameObject* car = e.CreateObject("PoliceCar");
    auto* carPart = car->AddComponent<engine::audio::AudioSource>();
    director->OnPoliceCarMove(*carPart);
    director->OnPoliceCarMove(*carPart);  // the same car keeps its one siren
    director->OnCarCrash();
    // One source is the component added above and the other belongs to the siren. A second siren
    // for the repeated call would make three.
    EXPECT_EQ(car->GetComponents<engine::audio::AudioSource>().size(), 2u);

    GameSounds* siren = SoundOf(director->Car_Police);
    ASSERT_NE(siren, nullptr);
    EXPECT_EQ(siren->AttachedTo(), car);
    EXPECT_TRUE(siren->Loop());
    EXPECT_FLOAT_EQ(siren->Volume(), 1.0f);
    // The crash sound is picked from two clips, so either entry may be the one that exists.
    GameSounds* crash = SoundOf(director->Status_Crash[0]);
    if (!crash) crash = SoundOf(director->Status_Crash[1]);
    ASSERT_NE(crash, nullptr);

    director->OnGamePause();
    EXPECT_FALSE(Playing(MusicOf(director->AmbianceMusic)));
    EXPECT_FALSE(Playing(siren));
    EXPECT_FALSE(Playing(crash));
    EXPECT_TRUE(Playing(MusicOf(director->Music)));
    driver.RunFor(0.5);
    // Taken while the siren is held and compared straight after the resume with no frame between,
    // which is why the positions can be required to match exactly.
    const double sirenAt = siren->AudioSource->Time();

    director->OnGameUnPause();
    EXPECT_TRUE(Playing(MusicOf(director->AmbianceMusic)));
    EXPECT_TRUE(Playing(siren));
    EXPECT_TRUE(Playing(crash));
    EXPECT_DOUBLE_EQ(siren->AudioSource->Time(), sirenAt);
}

// The page sets the music volume to 0, plays the jingle and sets the volume up again when the
// jingle is over. Without music both attempts only log, once at once and once after the 0.5 s
// clip, which makes two lines.
TEST_F(DirectorTest, GameCompletePageSilencesTheMusicForTheJingle) {
    director->OnGameCompletePage();  // no music yet
    EXPECT_EQ(InfoLinesWith(kCannotSet), 1u);
    EXPECT_TRUE(Playing(SoundOf(director->GameComplete)));
    driver.RunFor(0.7);
    EXPECT_EQ(InfoLinesWith(kCannotSet), 2u);

    director->StartMusic();
    GameSounds* music = MusicOf(director->Music);
    director->OnGameCompletePage();
    EXPECT_FLOAT_EQ(music->Volume(), 0.0f);
    driver.RunFor(0.7);
    EXPECT_FLOAT_EQ(music->Volume(), 1.0f);  // full entry volume, not the range maximum
}

// Muting is no separate flag: it is read from the listener's master volume, so even 0.001 counts
// as not muted. Unmuting sets 1 and does not bring back the 0.001 from before.
TEST_F(DirectorTest, MutedOnlyAtAMasterVolumeOfExactlyZero) {
    Director::Mute();
    EXPECT_TRUE(Director::Muted());
    EXPECT_FLOAT_EQ(engine::audio::AudioListener::Volume(), 0.0f);
    engine::audio::AudioListener::SetVolume(0.001f);
    EXPECT_FALSE(Director::Muted());
    Director::SetMuted(true);
    EXPECT_TRUE(Director::Muted());
    Director::SetMuted(false);
    EXPECT_FLOAT_EQ(engine::audio::AudioListener::Volume(), 1.0f);
}

// Entries marked as persistent belong to the registry's object and stay, while the fader lives on
// the director's object and dies with it. The music must therefore hold the volume it had reached,
// neither finishing the fade nor jumping back.
TEST_F(DirectorTest, MusicOutlivesTheDirectorsSceneAndItsRunningFade) {
    director->StartMusic();
    director->StartAmbiance();
    engine::GameObject* car = e.CreateObject("PoliceCar");
    director->OnPoliceCarMove(*car->AddComponent<engine::audio::AudioSource>());
    GameSounds* music = MusicOf(director->Music);
    GameSounds* ambiance = MusicOf(director->AmbianceMusic);
    // A 4 s fade from 0.6 to 0.1 stands near 0.475 after the 1 s that follows, so the scene change
    // falls well inside it.
    director->FadeOutMusic(4, false);
    driver.RunFor(1);

    ChangeScene();  // the director, its faders and the car go with the scene
    director = nullptr;
    // The entry pointers remain usable after the change because both entries persist. The siren's
    // entry does not, which is why none is kept for it.
    const float reached = music->Volume();
    EXPECT_LT(reached, 0.6f);
    EXPECT_EQ(Director::Instance(), nullptr);
    driver.RunFor(2);
    EXPECT_FLOAT_EQ(music->Volume(), reached);
    EXPECT_TRUE(Playing(music));
    EXPECT_TRUE(Playing(ambiance));
    EXPECT_TRUE(Registry().SoundEntries().empty());

    // The next scene's director takes the slots over; a full slot needs no clip of its own.
    Director* next = MakeDirector();
    next->Music = nullptr;
    next->OnEndScreen();
    // Long enough for the end screen to bring the music from the volume where the broken fade left
    // it back to 0.6, and to finish fading the ambiance.
    driver.RunFor(3.2);
    EXPECT_FLOAT_EQ(music->Volume(), 0.6f);
    EXPECT_TRUE(Playing(music));
    EXPECT_FALSE(next->IsMusicPaused());
    log.Clear();
    next->StopAmbiance();  // emptied by the end screen's fade-out-and-stop
    EXPECT_TRUE(log.Contains(kPauseText));
}

}  // namespace
