/*
 * Checks the audio engine by computing what a mix should contain and comparing samples, positions
 * and log entries with it. The playback tests take a fresh fixture whose source plays
 * constant-valued clips, so levels can be added by hand and frames mixed stand for seconds passed.
 * Time moves when a test calls Mix or steps the engine, so the order of play, mix and check
 * matters in each test. The later tests build clips from WAV files, JSON recipes and the clip
 * registry, and need no source. Failures there are judged by an empty clip reference together with
 * the captured log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "temp_folder.h"

using namespace engine;
using namespace engine::audio;

namespace {

constexpr int kRate = AudioSystem::kOutputRate;

/// A mono clip holding one constant value: the mix of n of them shows as n × value.
ClipRef Constant(float value, double seconds, int rate = kRate) {
    // The sample count drops any fraction: 0.1 s at 48000 gives 4800 samples, 0.01 s at 22050
    // gives 220 rather than 220.5.
    return AudioClip::FromSamples(
        "constant", std::vector<float>(static_cast<size_t>(seconds * rate), value), rate, 1);
}

/// An engine with the null audio backend and one source on one object.
struct AudioFixture : ::testing::Test {
    // Declared first because the members below are initialised from it in declaration order. They
    // point into this engine, so they are of no use beyond its lifetime.
    Engine e;
    AudioSystem& audio = e.AddSystem<AudioSystem>(AudioBackend::Null);
    GameObject* speaker = e.CreateObject("Speaker");
    AudioSource* source = speaker->AddComponent<AudioSource>();
    std::vector<float> buffer;

    /// Mixes `frames` frames; answers the left sample of the last one.
    float MixLast(int frames) {
        // The buffer holds interleaved left and right samples, two per frame. Filling it with 99
        // first makes a sample that Mix leaves unwritten stand out, even where silence is
        // expected. `frames` must be at least 1, or the index below would wrap around.
        buffer.assign(static_cast<size_t>(frames) * 2, 99.0f);
        audio.Mix(buffer.data(), frames);
        return buffer[buffer.size() - 2];
    }
    // Largest magnitude in either channel of the last MixLast block. A direct Mix(nullptr, ...)
    // leaves the buffer alone, so it does not change this answer.
    float Peak() const {
        float p = 0;
        for (float v : buffer) p = std::max(p, std::abs(v));
        return p;
    }
};

}  // namespace

TEST_F(AudioFixture, OneShotsOverlapAndEndOnTheirOwn) {
    ClipRef shot = Constant(0.2f, 0.1);
    source->PlayOneShot(shot);
    MixLast(2400);  // half way through the first
    source->PlayOneShot(shot);
    EXPECT_NEAR(MixLast(100), 0.4f, 1e-4);  // both sound at once
    EXPECT_EQ(source->OneShotCount(), 2u);
    EXPECT_TRUE(source->IsPlaying());

    // The shot is 4800 frames long. The first has been mixed for 2400 + 100 frames and runs out
    // during these 2400; the second started 2400 later and stands at 2500.
    MixLast(2400);  // the first has ended, the second goes on
    EXPECT_EQ(source->OneShotCount(), 1u);
    EXPECT_NEAR(MixLast(10), 0.2f, 1e-4);
    MixLast(4800);
    EXPECT_EQ(source->OneShotCount(), 0u);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(MixLast(10), 0.0f);
    EXPECT_EQ(audio.ActiveSourceCount(), 0u);
}

TEST_F(AudioFixture, OneShotsFollowSourceVolumeAndScaleButNotTheMainClip) {
    source->SetClip(Constant(0.5f, 1.0));
    source->SetVolume(0.5f);
    source->PlayOneShot(Constant(0.4f, 1.0), 0.5f);
    // Clip value × one-shot scale × source volume: 0.4 × 0.5 × 0.5 = 0.1. The main clip adds
    // nothing because Play has not been called yet.
    EXPECT_NEAR(MixLast(10), 0.4f * 0.5f * 0.5f, 1e-5);
    source->Play();
    // The one-shot goes on at 0.1 and the main voice adds 0.5 × 0.5 = 0.25; the one-shot scale
    // does not touch it.
    EXPECT_NEAR(MixLast(10), 0.1f + 0.25f, 1e-5);
    source->SetClip(Constant(0.1f, 1.0));  // stops the main voice only
    // Had the new clip gone on playing, it would add 0.1 × 0.5 = 0.05 and the mix would read 0.15.
    EXPECT_NEAR(MixLast(10), 0.1f, 1e-5);
    source->Stop();
    EXPECT_EQ(source->OneShotCount(), 0u);
}

TEST_F(AudioFixture, PauseHoldsThePositionAndResumeGoesOn) {
    source->SetClip(Constant(0.3f, 1.0));
    source->Play();
    // A null buffer moves playback on without producing samples; a quarter of the output rate is
    // 0.25 s.
    audio.Mix(nullptr, kRate / 4);
    EXPECT_NEAR(source->Time(), 0.25, 1e-6);

    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    // A further 0.25 s of mixing while paused must give silence and leave the position alone, so
    // the next check still expects 0.25.
    EXPECT_EQ(MixLast(kRate / 4), 0.0f);
    EXPECT_NEAR(source->Time(), 0.25, 1e-6);

    source->UnPause();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(MixLast(kRate / 4), 0.3f, 1e-5);
    EXPECT_NEAR(source->Time(), 0.5, 1e-6);

    // Play after a pause goes on from the held position; Play while sounding starts over.
    source->Pause();
    source->Play();
    EXPECT_NEAR(source->Time(), 0.5, 1e-6);
    source->Play();
    EXPECT_NEAR(source->Time(), 0.0, 1e-6);

    // Restart as the sound registry does it: position 0, then play.
    audio.Mix(nullptr, kRate / 10);
    // Pausing first matters: Play on a sounding source starts over by itself, which would hide
    // whether SetTime moved the held position.
    source->Pause();
    source->SetTime(0);
    source->Play();
    EXPECT_NEAR(source->Time(), 0.0, 1e-6);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioFixture, LoopWrapsAndAnEndedClipStopsAtZero) {
    source->SetClip(Constant(0.3f, 0.1));
    source->SetLoop(true);
    source->Play();
    audio.Mix(nullptr, kRate / 4);  // 2.5 lengths
    EXPECT_TRUE(source->IsPlaying());
    // 0.25 s into a 0.1 s loop is two full passes plus 0.05 s. The next mix of 0.2 s is two more
    // passes, so it ends at 0.05 again.
    EXPECT_NEAR(source->Time(), 0.05, 1e-6);
    EXPECT_NEAR(MixLast(kRate / 5), 0.3f, 1e-5);  // sounds across the wrap

    source->SetLoop(false);
    // Only 0.05 s of the pass is left once looping is off, so a 0.2 s mix runs past the end; the
    // position then returns to exactly 0.
    audio.Mix(nullptr, kRate / 5);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioFixture, PositionIsInSecondsAtTheClipsOwnRate) {
    source->SetClip(Constant(0.3f, 2.0, 22050));
    source->SetTime(0.5);
    EXPECT_NEAR(source->Time(), 0.5, 1e-6);
    source->Play();
    EXPECT_NEAR(source->Time(), 0.5, 1e-6);  // Play from a stopped source keeps a set position
    // One second of output must use up 22050 clip samples, not kRate of them. Counting output
    // frames as clip samples would run past the 2 s end instead of landing on 1.5.
    audio.Mix(nullptr, kRate);
    EXPECT_NEAR(source->Time(), 1.5, 1e-4);
    source->SetTime(99);  // clamped into the clip
    EXPECT_LT(source->Time(), 2.0);
    source->SetTime(-1);
    EXPECT_EQ(source->Time(), 0.0);
}

TEST_F(AudioFixture, MasterVolumeZeroSilencesButTimeGoesOn) {
    source->SetClip(Constant(0.5f, 1.0));
    source->PlayOneShot(Constant(0.5f, 1.0));
    source->Play();
    AudioListener::SetVolume(0);
    MixLast(kRate / 2);
    // Peak looks at the whole half second, where the value returned by MixLast would show just its
    // last frame.
    EXPECT_EQ(Peak(), 0.0f);
    EXPECT_NEAR(source->Time(), 0.5, 1e-6);
    EXPECT_EQ(AudioListener::Volume(), 0.0f);

    AudioListener::SetVolume(-3);  // stored as given, heard as silence
    EXPECT_EQ(AudioListener::Volume(), -3.0f);
    // Used as a plain factor, -3 would turn the two 0.5 voices into -3.0, and Peak would see that
    // because it takes magnitudes.
    MixLast(100);
    EXPECT_EQ(Peak(), 0.0f);

    AudioListener::SetVolume(0.5f);
    // Both clips are still sounding, about 0.504 s in, so the sum is (0.5 + 0.5) × 0.5 = 0.5.
    EXPECT_NEAR(MixLast(100), 0.5f * 0.5f * 2, 1e-5);
}

TEST_F(AudioFixture, FullLoadIsLimitedInsteadOfClipping) {
    ClipRef loud = Constant(1.0f, 1.0);
    // Each of the 12 objects asks for one looping voice and ten one-shots at 1.0, 132 voices in
    // all. Added up without limiting, they would reach 132, far beyond full scale.
    for (int i = 0; i < 12; ++i) {
        auto* s = e.CreateObject("car")->AddComponent<AudioSource>();
        s->SetClip(loud);
        s->SetLoop(true);
        s->Play();
        for (int k = 0; k < 10; ++k) s->PlayOneShot(loud);
    }
    MixLast(kRate / 10);
    EXPECT_LE(Peak(), 1.0f);
    EXPECT_GT(Peak(), 0.5f);  // limited, not muted
    // Peak cannot notice a NaN: std::max(p, NaN) compares false and keeps p. This loop is what
    // catches one.
    for (float v : buffer) ASSERT_TRUE(std::isfinite(v));
    // After the load stops, the limiter recovers: a single quiet voice comes through whole.
    for (auto* s : e.FindAll<AudioSource>()) s->Stop();
    source->SetClip(Constant(0.25f, 2.0));
    source->Play();
    // The check reads the end of a one-second mix, which gives the limiter time to let go. The
    // clip lasts 2 s so that it is still sounding there.
    EXPECT_NEAR(MixLast(kRate), 0.25f, 1e-3);
}

TEST_F(AudioFixture, NullBackendAdvancesOnRealTimeEvenWhenTheGameIsPaused) {
    source->SetClip(Constant(0.3f, 5.0));
    source->Play();
    HeadlessDriver d(e, 60);
    // 30 steps at 60 per second make 0.5 s. The test never calls Mix, so the position can move
    // only through the driver's steps; the tolerance is one output frame.
    d.Step(30);
    EXPECT_NEAR(source->Time(), 0.5, 1.0 / kRate);
    e.SetTimeScale(0);
    d.Step(30);
    EXPECT_NEAR(source->Time(), 1.0, 1.0 / kRate);
    source->Pause();
    d.Step(30);
    EXPECT_NEAR(source->Time(), 1.0, 1.0 / kRate);
}

TEST_F(AudioFixture, DeactivatingOrDestroyingTheObjectStopsItsSound) {
    source->SetClip(Constant(0.3f, 5.0));
    source->Play();
    source->PlayOneShot(Constant(0.3f, 5.0));
    speaker->SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->OneShotCount(), 0u);
    {
        // The inner block gives the capture a life of its own, so the count covers the refused
        // Play alone.
        LogCapture log;
        source->Play();  // refused on an inactive object
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    }
    speaker->SetActive(true);
    source->Play();
    e.Destroy(speaker);
    // The checks follow a full frame, so they do not claim that Destroy alone silences the source.
    // They ask `audio`, since `source` must not be used once its object is gone.
    e.Frame(1.0f / 60);
    EXPECT_EQ(MixLast(10), 0.0f);
    EXPECT_EQ(audio.ActiveSourceCount(), 0u);
}

TEST_F(AudioFixture, PlayOnCreateStartsWhenEnabled) {
    // Created inactive, which leaves room to set the clip and the flag before the object is first
    // enabled.
    auto* s = e.CreateObject("Ambience", nullptr, false)->AddComponent<AudioSource>();
    s->SetClip(Constant(0.3f, 1.0));
    s->SetPlayOnCreate(true);
    EXPECT_FALSE(s->IsPlaying());
    s->Object().SetActive(true);
    EXPECT_TRUE(s->IsPlaying());
}

TEST(AudioClip, IdsAreUniqueAndNeverMeetObjectIds) {
    // Made before any engine exists, to show that clip ids need none. Clips take negative ids and
    // objects positive ones, so the two ranges cannot overlap.
    ClipRef before = Constant(0, 0.01);
    Engine e;
    GameObject* o = e.CreateObject("o");
    ClipRef after = Constant(0, 0.01);
    EXPECT_NE(before->InstanceId(), after->InstanceId());
    EXPECT_LT(before->InstanceId(), 0);
    EXPECT_LT(after->InstanceId(), 0);
    EXPECT_GT(o->InstanceId(), 0);
}

namespace {

// Writes a 16-bit PCM WAV file: a 44-byte header, then the samples as they lie in memory.
// `samples` holds the channels interleaved, so its size is frames × channels. Numbers go out in
// the host's byte order, which has to be little-endian to match the format.
void WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int rate,
                int channels) {
    auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
    auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
    // Binary mode keeps the stream from translating bytes that happen to equal a newline.
    std::ofstream f(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 + bytes - 8 = 36 + bytes.
    u32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(f, 16);
    u16(f, 1);
    u16(f, static_cast<uint16_t>(channels));
    u32(f, static_cast<uint32_t>(rate));
    u32(f, static_cast<uint32_t>(rate * channels * 2));
    u16(f, static_cast<uint16_t>(channels * 2));
    u16(f, 16);
    f.write("data", 4);
    u32(f, bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

TEST(AudioClip, LoadsWavFilesAsFloatAtTheirOwnRate) {
    Engine engine;  // the clips are kept by the engine
    services_test::TempFolder dir;
    std::vector<int16_t> stereo(22050 * 2);
    // Opposite signs tell the channels apart: 16384 / 32768 is 0.5 on the left and -0.5 on the
    // right.
    for (size_t i = 0; i < stereo.size(); i += 2) stereo[i] = 16384, stereo[i + 1] = -16384;
    WriteWav16(dir / "pair.wav", stereo, 22050, 2);
    ClipRef c = AudioClip::LoadWav(dir / "pair.wav");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Channels(), 2);
    EXPECT_EQ(c->SampleRate(), 22050);
    // Length counts frames, not samples: 44100 samples over 2 channels at 22050 make 1 s, not 2.
    EXPECT_NEAR(c->Length(), 1.0, 1e-9);
    EXPECT_NEAR(c->Samples()[0], 0.5f, 1e-3);
    EXPECT_NEAR(c->Samples()[1], -0.5f, 1e-3);

    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadWav opens the file.
    std::ofstream(dir / "broken.wav") << "RIFF not really";
    LogCapture log;
    EXPECT_FALSE(AudioClip::LoadWav(dir / "broken.wav"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST(AudioRecipe, LengthComesFromTheRecipe) {
    Engine engine;  // the clips are kept by the engine
    // The explicit length of 0.3 wins over a layer lasting 1 s. Without one, the latest layer end
    // counts: 0.2 + 0.15 = 0.35, not the 0.1 of the first layer. In the sequence, "-" and null
    // take up a step like any note.
    const struct {
        const char* what;
        const char* json;
        double seconds;
        int channels;
    } cases[] = {
        {"explicit length", R"({"length": 0.3, "layers": [{"duration": 1}]})", 0.3, 1},
        {"end of the last layer",
         R"({"layers": [{"duration": 0.1}, {"start": 0.2, "duration": 0.15}]})", 0.35, 1},
        // 6 notes × 0.5 beat at 120 bpm, twice: 3 s; a panned layer makes it stereo
        {"sequence", R"({"layers": [{"notes": ["C4", "-", "E4", null, 392, "Bb3"], "repeat": 2,
                          "pan": -0.5}]})",
         3.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClipRef clip = AudioClip::Synthesize(c.json, "test");
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->Length(), c.seconds, 1.0 / kRate);
        EXPECT_EQ(clip->Channels(), c.channels);
        float peak = 0;
        for (float v : clip->Samples()) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.05f);
        EXPECT_LE(peak, 1.0f);
    }
}

TEST(AudioRecipe, ShapesTheSound) {
    Engine engine;  // the clips are kept by the engine
    // A 1 kHz sine with a 0.1 s attack: quiet at the start, full by the middle.
    ClipRef c = AudioClip::Synthesize(
        R"({"layers": [{"freq": 1000, "duration": 0.5, "envelope": {"attack": 0.1, "release": 0}}]})",
        "sine");
    ASSERT_TRUE(c);
    // Turns seconds straight into sample indices, which holds only for a mono clip at kRate;
    // interleaved stereo would need twice the index.
    auto peakIn = [&](double from, double to) {
        float p = 0;
        for (auto i = static_cast<size_t>(from * kRate); i < static_cast<size_t>(to * kRate); ++i)
            p = std::max(p, std::abs(c->Samples()[i]));
        return p;
    };
    // A linear attack has reached 0.01 / 0.1 = 0.1 of full level by then, just under the bound.
    EXPECT_LT(peakIn(0, 0.01), 0.11f);
    EXPECT_NEAR(peakIn(0.2, 0.3), 1.0f, 0.01f);
    // normalize sets the peak; a lowpass well below the tone takes most of it away.
    ClipRef n = AudioClip::Synthesize(
        R"({"normalize": 0.5, "layers": [{"wave": "saw", "freq": 220, "duration": 0.2}]})", "n");
    ASSERT_TRUE(n);
    float p = 0;
    for (float v : n->Samples()) p = std::max(p, std::abs(v));
    EXPECT_NEAR(p, 0.5f, 1e-3);
    ClipRef f = AudioClip::Synthesize(
        R"({"layers": [{"freq": 8000, "duration": 0.2, "filter": {"cutoff": 200}}]})", "f");
    ASSERT_TRUE(f);
    float q = 0;
    // Skips the first 0.1 s, so the filter's start-up does not count. The tone lies 40 times above
    // the cutoff, where even a gentle first-order lowpass would leave only about 1/40 = 0.025.
    for (size_t i = kRate / 10; i < f->Samples().size(); ++i)
        q = std::max(q, std::abs(f->Samples()[i]));
    EXPECT_LT(q, 0.05f);
}

TEST(AudioRecipe, BrokenRecipesNameTheProblemAndGiveNoClip) {
    Engine engine;  // the clips are kept by the engine
    // `fragment` is the part of the message that leads to the mistake: a text position for
    // malformed JSON, otherwise the path of the field. In the second case the number fills columns
    // 2 to 6 of its line, and the reported column is its last character.
    const struct {
        const char* json;
        const char* fragment;
    } cases[] = {
        {"{\"layers\": [", "malformed JSON at line 1"},
        {"{\"layers\": [{\"freq\":\n 1e999}]}", "line 2, column 6: number overflow"},
        {R"({"layers": []})", "layers"},
        {R"({"layers": [{"freq": -5}]})", "layers[0].freq"},
        {R"({"layers": [{"wave": "organ"}]})", "layers[0].wave"},
        {R"({"layers": [{"notes": ["H4"]}]})", "layers[0].notes[0]"},
        {R"({"layers": [{"duration": 1, "envelope": {"sustain": 2}}]})", "envelope.sustain"},
        {R"({"length": 1000, "layers": [{}]})", "recipe.length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        EXPECT_FALSE(AudioClip::Synthesize(c.json, "x", "Audio/Recipes/x.json"));
        // Must stop the test on failure, because the message below reads the last log line and
        // there has to be one.
        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.fragment)) << log.Lines().back().text;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Audio/Recipes/x.json"));
    }
    LogCapture log;
    // An unknown key is no error: the clip is still made, and the warning names the key.
    EXPECT_TRUE(AudioClip::Synthesize(R"({"layers": [{"frq": 440}]})", "typo"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "frq"));
}

TEST(AudioClips, RegistryLoadsShippedRecipesOnceAndReportsMissingOnce) {
    Engine engine;  // the clips are kept by the engine
    platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
    const struct {
        const char* path;
        double seconds;
    } shipped[] = {{"Audio/click", 0.05}, {"Audio/tone", 1.0}, {"Audio/loop", 2.0}};
    for (const auto& s : shipped) {
        SCOPED_TRACE(s.path);
        LogCapture log;
        ClipRef c = AudioClips::Get(s.path);
        ASSERT_TRUE(c);
        // No entry of any level is allowed, so a shipped recipe with an unknown key would fail
        // here too.
        EXPECT_EQ(log.Lines().size(), 0u);
        EXPECT_NEAR(c->Length(), s.seconds, 1.0 / kRate);
        EXPECT_EQ(c->Name(), s.path);
        // A second Get must hand back the same clip, not an equal one built again.
        EXPECT_EQ(AudioClips::Get(s.path), c);
    }
    LogCapture log;
    EXPECT_FALSE(AudioClips::Get("Audio/no_such_sound"));
    // The miss is remembered: the second request also gives no clip but adds no second error.
    EXPECT_FALSE(AudioClips::Get("Audio/no_such_sound"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);

    ClipRef mine = Constant(0.1f, 0.2);
    // Put must override the remembered miss, or Get would go on answering with no clip.
    AudioClips::Put("Audio/no_such_sound", mine);
    EXPECT_EQ(AudioClips::Get("Audio/no_such_sound"), mine);
    platform::Resources::SetContentRoot("");
}
