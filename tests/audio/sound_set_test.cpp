// The shipped sound set: every recipe synthesizes cleanly within the loudness limits, loops
// wrap seamlessly, and the director's template binds every clip field.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Audio/SoundManager.h"
#include "Process/ProcessState.h"
#include "audio_fixture.h"
#include "engine/platform/platform.h"
#include "engine/scene/scene.h"

namespace {

using audio_test::AudioFixture;
using Director = Veloran::SoundManager;

const std::string kContent = VELORAN_CONTENT_DIR;

// Works through the recipe folder itself, so a newly added recipe is tested without being listed
// here. The log capture spans the whole loop, and one warning from any recipe fails the test.
TEST(SoundSet, EveryRecipeSynthesizesWithoutWarningsAndPeaksBelowMinusOneDecibel) {
    engine::LogCapture log;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kContent + "/Audio/Recipes")) {
        if (entry.path().extension() != ".json") continue;
        ++count;
        const std::string name = entry.path().stem().string();
        auto text = engine::platform::ReadFile(entry.path().string());
        ASSERT_TRUE(text) << name;
        auto clip = engine::audio::AudioClip::Synthesize(*text, name, name);
        ASSERT_TRUE(clip) << name;
        float peak = 0;
        for (float v : clip->Samples()) peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 0.8913f) << name;  // -1 dBFS
        // The lower bound of 0.1 is -20 dBFS and catches a recipe that renders to near silence,
        // which the upper limit alone would accept.
        EXPECT_GT(peak, 0.1f) << name;
        // The setting is looked up as literal text, spacing included, so a recipe has to write it
        // in just this form to have its loop seam checked.
        if (text->find("\"wrapTail\": true") != std::string::npos) {
            // Seamless: the jump from the last frame to the first is no bigger than the
            // largest step inside the clip.
            const auto& s = clip->Samples();
            // Samples of the channels are interleaved, so the previous value of the same channel
            // lies c places back. In stereo, sample 2 is compared with sample 0 and sample 3 with
            // sample 1.
            const size_t c = static_cast<size_t>(clip->Channels());
            float inside = 0;
            for (size_t i = c; i < s.size(); ++i)
                inside = std::max(inside, std::fabs(s[i] - s[i - c]));
            for (size_t k = 0; k < c; ++k)
                EXPECT_LE(std::fabs(s[k] - s[s.size() - c + k]), inside) << name;
        }
    }
    // Keeps the test from passing on an empty or mostly missing folder, where the loop would have
    // nothing to check.
    EXPECT_GE(count, 40);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

using SoundSetTemplate = AudioFixture;

TEST_F(SoundSetTemplate, BindsEveryClipOfTheDirector) {
    engine::scene::Content content(kContent);
    engine::scene::ProblemList problems;
    auto t = content.LoadTemplate("Templates/SoundManager", &problems);
    ASSERT_TRUE(t);
    for (const auto& p : problems) ADD_FAILURE() << p.ToString();
    engine::GameObject* root = e.Instantiate(*t);
    auto* d = root->GetComponent<Director>();
    ASSERT_NE(d, nullptr);
    engine::scene::ProblemList checks;
    engine::scene::ValidationContext ctx(e, *root, "Templates/SoundManager.json", "SoundManager",
                                         "SoundManager", checks);
    // Loading problems and unbound fields are separate kinds of error: the first list is filled
    // while the template is read, this one by the director looking over its own fields.
    d->Validate(ctx);
    for (const auto& p : checks) ADD_FAILURE() << p.ToString();
    EXPECT_EQ(d->Status_Crash.size(), 4u);
    EXPECT_EQ(d->Status_Angry.size(), 4u);
    EXPECT_LE(d->MusicVolume.Minimum, d->MusicVolume.Maximum);
    ASSERT_TRUE(d->Music);
    EXPECT_GE(d->Music->Length(), 16.0);
    EXPECT_LE(d->Music->Length(), 30.0);

    // And it plays: the menu start brings the music in.
    Veloran::ProcessState::Reset();
    d->OnMainMenuStart();
    // Slightly longer than the menu's fade of about 4 s, so the volume has arrived at the maximum.
    driver.RunFor(4.2);
    EXPECT_TRUE(d->IsMusicPlaying());
    EXPECT_FLOAT_EQ(d->GetMusicVolume(), d->MusicVolume.Maximum);
    // This fixture does not reset the process state by itself, so the test must not leave its menu
    // start behind.
    Veloran::ProcessState::Reset();
}

// A director without clips must stay harmless in play: each event logs one error and registers
// nothing.
TEST_F(SoundSetTemplate, AnUnsetClipIsReportedAndPlaysNothing) {
    auto* d = e.CreateObject("Director")->AddComponent<Director>();
    engine::scene::ProblemList checks;
    engine::scene::ValidationContext ctx(e, d->Object(), "x.json", "Director", "SoundManager",
                                         checks);
    d->Validate(ctx);
    EXPECT_FALSE(checks.empty());
    // Starts capturing after the validation, so the two errors counted below come from the two
    // events alone.
    engine::LogCapture log;
    d->OnGreenLight();
    d->OnCarCrash();
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_TRUE(ViruVeveva::Sound::SoundManager::Instance().SoundEntries().empty());
}

}  // namespace
