// The sound registry: one entry per clip and host, overlapping one-shots, the volume
// arithmetic, the per-id failures and the cleanup at a scene change.
#include <fmt/format.h>

#include <functional>

#include "audio_fixture.h"

namespace {

using audio_test::AudioFixture;
using audio_test::MakeClip;
using ViruVeveva::Sound::GameSoundType;
using ViruVeveva::Sound::SoundManager;
using ViruVeveva::Sound::SoundNotFound;

using RegistryTest = AudioFixture;

// An entry is identified by its clip, its host and the map it is in. Registering the same
// combination again returns the old id and overwrites volume and loop instead of adding a source.
TEST_F(RegistryTest, SameClipOnOneHostIsOneEntryWithTheLatestVolumeAndLoop) {
    auto clip = MakeClip("horn");
    engine::GameObject* car = e.CreateObject("Car");
    SoundManager& r = Registry();

    int first = r.RegisterSound(*car, clip, 0.3f, false);
    int second = r.RegisterSound(*car, clip, 0.7f, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(r.SoundEntries().size(), 1u);
    EXPECT_EQ(SourceCount(*car), 1u);
    EXPECT_FLOAT_EQ(r.GetVolume(first, GameSoundType::Sound), 0.7f);
    EXPECT_TRUE(r.GetAudioSource(first, GameSoundType::Sound)->Loop());
    EXPECT_EQ(r.GetGameSound(first, GameSoundType::Sound).AttachedTo(), car);

    // The persist flag of a repeated registration is ignored.
    auto song = MakeClip("song");
    int m = r.RegisterMusic(song, 0.5f, true, false);
    // Asks for persistence on an entry made without it. The same id comes back and the entry stays
    // non-persistent, so the first registration decides whether music survives a scene change.
    EXPECT_EQ(r.RegisterMusic(song, 0.5f, true, true), m);
    EXPECT_FALSE(r.GetGameSound(m, GameSoundType::Music).Persist);

    // Another host, or the other map, is another entry.
    engine::GameObject* other = e.CreateObject("Other");
    EXPECT_NE(r.RegisterSound(*other, clip, 1, false), first);
    r.RegisterMusic(clip, 1, false, false);
    // The sounds are the horn on the car and on the other host; the music entries are the song and
    // the horn again, since a clip may be present in both maps.
    EXPECT_EQ(r.SoundEntries().size(), 2u);
    EXPECT_EQ(r.MusicEntries().size(), 2u);
}

// Playing a clip again does not cut off the earlier shot. Both run on the same source under the
// same id, here on the registry's own object because no host is given.
TEST_F(RegistryTest, OneShotsOfOneClipOverlapOnOneSource) {
    auto clip = MakeClip("click", 1);
    SoundManager& r = Registry();
    int a = r.PlaySound(clip, 1);
    driver.RunFor(0.5);
    int b = r.PlaySound(clip, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SourceCount(r.Object()), 1u);
    engine::audio::AudioSource* s = r.GetAudioSource(a, GameSoundType::Sound);
    EXPECT_EQ(s->OneShotCount(), 2u);
    EXPECT_TRUE(s->IsPlaying());
    // At 1.2 s the first shot, which ended at 1.0 s, is gone, and the second lasts until 1.5 s.
    // The entry counts as playing as long as one shot is left.
    driver.RunFor(0.7);  // the first has ended, the second still sounds
    EXPECT_EQ(s->OneShotCount(), 1u);
    EXPECT_FALSE(r.IsPaused(a, GameSoundType::Sound));
}

// What a source receives is the entry's clamped volume times the volume of its category. The
// master volume is applied later, at the listener, and does not show in either value.
TEST_F(RegistryTest, VolumesClampPerEntryAndMultiplyByCategoryAndMaster) {
    SoundManager& r = Registry();
    int id = r.PlayMusic(MakeClip("song"), 0.8f, true, false);
    engine::audio::AudioSource* s = r.GetAudioSource(id, GameSoundType::Music);

    struct Case {
        float set;
        float stored;
    };
    for (Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.8f, 0.8f}}) {
        r.SetVolume(c.set, id, GameSoundType::Music);
        EXPECT_FLOAT_EQ(r.GetVolume(id, GameSoundType::Music), c.stored) << c.set;
        // Source and entry agree here because the music category has not been lowered yet.
        EXPECT_FLOAT_EQ(s->Volume(), c.stored) << c.set;
    }

    r.SetGlobalMusicVolume(0.5f);
    // The entry's 0.8 times the category's 0.5 gives 0.4 at the source, while the entry keeps
    // reporting 0.8.
    EXPECT_FLOAT_EQ(s->Volume(), 0.4f);
    EXPECT_FLOAT_EQ(r.GetVolume(id, GameSoundType::Music), 0.8f);
    // The sound category leaves music alone; category values are stored as given.
    r.SetGlobalSoundVolume(0.1f);
    EXPECT_FLOAT_EQ(s->Volume(), 0.4f);
    r.SetGlobalMusicVolume(2.0f);
    EXPECT_FLOAT_EQ(r.GlobalMusicVolume(), 2.0f);
    // Undoes the 2.0, so that the checks at the end again expect 0.4 at the source.
    r.SetGlobalMusicVolume(0.5f);

    // Master volume 0: nothing is heard, and every entry keeps its own volume.
    std::vector<float> out(2 * 480);
    // Mixes 480 stereo frames, hence 960 floats. This first pass proves that the music is audible,
    // so the silence of the second can be put down to the master volume.
    audio.Mix(out.data(), 480);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.0f);
    SoundManager::SetGlobalVolume(0);
    EXPECT_FLOAT_EQ(engine::audio::AudioListener::Volume(), 0.0f);
    audio.Mix(out.data(), 480);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_FLOAT_EQ(r.GetVolume(id, GameSoundType::Music), 0.8f);
    EXPECT_FLOAT_EQ(s->Volume(), 0.4f);
}

// There is no separate paused state: an entry reports paused whenever it does not sound, be it
// never started, paused or stopped. Callers cannot tell these three apart through this query.
TEST_F(RegistryTest, IsPausedMeansNotPlaying) {
    SoundManager& r = Registry();
    // Registering creates the entry but does not start it, unlike PlayMusic, so Play has to be
    // called on the entry itself.
    int id = r.RegisterMusic(MakeClip("song"), 1, true, true);
    EXPECT_TRUE(r.IsPaused(id, GameSoundType::Music));  // never started
    r.GetGameSound(id, GameSoundType::Music).Play();
    EXPECT_FALSE(r.IsPaused(id, GameSoundType::Music));
    r.PauseMusic(id);
    EXPECT_TRUE(r.IsPaused(id, GameSoundType::Music));
    r.ResumeMusic(id);
    EXPECT_FALSE(r.IsPaused(id, GameSoundType::Music));
    r.StopMusic(id);
    EXPECT_TRUE(r.IsPaused(id, GameSoundType::Music));
}

TEST_F(RegistryTest, RestartGoesBackToTheBeginningAndPlays) {
    SoundManager& r = Registry();
    int id = r.PlayMusic(MakeClip("song", 4), 1, true, true);
    driver.RunFor(1.5);
    engine::audio::AudioSource* s = r.GetAudioSource(id, GameSoundType::Music);
    EXPECT_GT(s->Time(), 1.0);
    r.PauseMusic(id);
    // Called on paused music on purpose: a restart has to set the position back to 0 and also get
    // it playing again.
    r.RestartMusic(id);
    EXPECT_LT(s->Time(), 0.01);
    EXPECT_TRUE(s->IsPlaying());
}

// The two maps are looked up separately, so a valid id used with the wrong map fails like one that
// never existed. The failure has to come before any change to an entry.
TEST_F(RegistryTest, UnknownIdsFailWithNotFoundAndChangeNothing) {
    SoundManager& r = Registry();
    int music = r.PlayMusic(MakeClip("song"), 0.5f, true, true);
    int sound = r.PlaySound(MakeClip("click"), 1);
    // A music id is not a sound id and the other way round.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"PauseMusic", [&] { r.PauseMusic(sound); }},
        {"ResumeMusic", [&] { r.ResumeMusic(sound); }},
        {"RestartMusic", [&] { r.RestartMusic(sound); }},
        {"StopMusic", [&] { r.StopMusic(sound); }},
        {"PauseSound", [&] { r.PauseSound(music); }},
        {"ResumeSound", [&] { r.ResumeSound(music); }},
        {"StopSound", [&] { r.StopSound(music); }},
        {"GetVolume", [&] { r.GetVolume(sound, GameSoundType::Music); }},
        {"SetVolume", [&] { r.SetVolume(1, music, GameSoundType::Sound); }},
        {"IsPaused", [&] { r.IsPaused(-1, GameSoundType::Music); }},
        {"GetAudioSource", [&] { r.GetAudioSource(12345, GameSoundType::Sound); }},
        {"GetGameSound", [&] { r.GetGameSound(12345, GameSoundType::Music); }},
        {"DeleteGameSound", [&] { SoundManager::DeleteGameSound(r.MusicEntries(), sound); }},
    };
    for (const auto& [name, call] : calls) EXPECT_THROW(call(), SoundNotFound) << name;
    EXPECT_EQ(r.MusicEntries().size(), 1u);
    EXPECT_EQ(r.SoundEntries().size(), 1u);
    // The calls above would have left marks had they reached the music entry: SetVolume would have
    // raised 0.5 to 1, and the pause or stop calls would have silenced it.
    EXPECT_FLOAT_EQ(r.GetVolume(music, GameSoundType::Music), 0.5f);
    EXPECT_FALSE(r.IsPaused(music, GameSoundType::Music));
}

// Five entries cover the ways to be removed or kept: a hosted loop, a sound whose host is already
// gone, a one-shot, persistent music and music without the persist flag. Just the persistent song
// may remain.
TEST_F(RegistryTest, SceneChangeDeletesEveryEntryButPersistentMusic) {
    SoundManager& r = Registry();
    engine::GameObject* car = e.CreateObject("Car");
    engine::GameObject* gone = e.CreateObject("Gone");
    int siren = r.PlaySound(*car, MakeClip("siren"), 1, true);
    int early = r.PlaySound(*gone, MakeClip("horn"), 1, false);
    int oneShot = r.PlaySound(MakeClip("click"), 1);
    int song = r.PlayMusic(MakeClip("song", 10), 0.6f, true, true);
    int jingle = r.PlayMusic(MakeClip("jingle", 10), 0.6f, true, false);
    e.Destroy(gone);  // a host gone before the change takes its source along
    // Lets the destroyed host really disappear and moves the song off its start, so that a restart
    // during the scene change would show up as a smaller position.
    driver.RunFor(1);
    engine::audio::AudioSource* songSource = r.GetAudioSource(song, GameSoundType::Music);
    const double before = songSource->Time();

    ChangeScene();
    EXPECT_TRUE(r.SoundEntries().empty());
    for (int id : {siren, early, oneShot}) EXPECT_THROW(r.PauseSound(id), SoundNotFound) << id;
    EXPECT_THROW(r.PauseMusic(jingle), SoundNotFound);
    ASSERT_EQ(r.MusicEntries().size(), 1u);

    // The persistent music goes on without a break and at the same volume.
    driver.Step();  // the deleted sources are freed at the end of a frame
    // The click and the jingle had sources on this object as well; the one left is the song's, and
    // the next check confirms that it is the same source as before and not a new one.
    EXPECT_EQ(SourceCount(r.Object()), 1u);
    EXPECT_EQ(r.GetAudioSource(song, GameSoundType::Music), songSource);
    EXPECT_TRUE(songSource->IsPlaying());
    EXPECT_GT(songSource->Time(), before);
    EXPECT_FLOAT_EQ(songSource->Volume(), 0.6f);
}

// Guards against identifying an entry by the joined text of its two ids alone. Two different pairs
// are built whose texts match, and each must still get an entry of its own.
TEST_F(RegistryTest, PairsWhoseIdTextsCoincideGetTheirOwnEntries) {
    // "{clip}{host}": clip -b on host "1x" and clip -(10b+1) on host x give the same text.
    auto b = MakeClip("b");
    // Clip ids are negative and host ids positive. The sign is dropped here so the search below
    // can work with plain magnitudes.
    const int32_t bId = -b->InstanceId();
    engine::audio::ClipRef a;
    std::vector<engine::audio::ClipRef> spare;
    // Creates clips until the wanted id comes up, keeping each alive in the spare list. If b has
    // id -7, the clip needed is -71.
    while (!a || -a->InstanceId() < bId * 10 + 1) {
        a = MakeClip("a", 0.01);
        spare.push_back(a);
    }
    ASSERT_EQ(-a->InstanceId(), bId * 10 + 1);
    engine::GameObject* hostA = e.CreateObject("A");
    // Continuing the example, host A with id 42 requires host B to have id 142: -71 followed by 42
    // and -7 followed by 142 both read -7142.
    const int32_t target = std::stoi(fmt::format("1{}", hostA->InstanceId()));
    engine::GameObject* hostB = nullptr;
    while (!hostB || hostB->InstanceId() < target) hostB = e.CreateObject("B");
    ASSERT_EQ(hostB->InstanceId(), target);
    // Confirms that the texts really coincide; without that the rest would pass without testing
    // anything.
    ASSERT_EQ(fmt::format("{}{}", a->InstanceId(), hostA->InstanceId()),
              fmt::format("{}{}", b->InstanceId(), hostB->InstanceId()));

    SoundManager& r = Registry();
    int idA = r.RegisterSound(*hostA, a, 0.2f, false);
    int idB = r.RegisterSound(*hostB, b, 0.9f, false);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(r.GetGameSound(idA, GameSoundType::Sound).Clip, a);
    EXPECT_EQ(r.GetGameSound(idB, GameSoundType::Sound).Clip, b);
    EXPECT_FLOAT_EQ(r.GetVolume(idA, GameSoundType::Sound), 0.2f);
    // Registering either pair again finds its own entry, also after the other is gone.
    EXPECT_EQ(r.RegisterSound(*hostB, b, 0.5f, false), idB);
    // Removing one entry of the clashing pair must not make the other unreachable, or the next
    // registration would add a second entry for the same clip and host.
    SoundManager::DeleteGameSound(r.SoundEntries(), idA);
    EXPECT_EQ(r.RegisterSound(*hostB, b, 0.5f, false), idB);
    EXPECT_EQ(r.SoundEntries().size(), 1u);
}

// The registry's object is created on demand and not tied to a scene, so references to it stay
// valid across scene changes.
TEST_F(RegistryTest, TheRegistryIsMadeOnceAndSurvivesSceneLoads) {
    SoundManager& r = Registry();
    EXPECT_EQ(r.Object().Name(), "ViruVeveva.SoundManager");
    EXPECT_EQ(&Registry(), &r);
    ChangeScene();
    EXPECT_EQ(&Registry(), &r);
    EXPECT_FALSE(r.Object().IsDestroyed());
}

}  // namespace
