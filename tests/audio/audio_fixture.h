#pragma once
// An engine with the null audio backend, a two-scene build list with empty scenes, and clips
// made from samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViruVeveva/Sound/SoundManager.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"

namespace audio_test {

inline engine::audio::ClipRef MakeClip(const std::string& name, double seconds = 1.0) {
    std::vector<float> samples(static_cast<size_t>(seconds * 48000), 0.25f);
    return engine::audio::AudioClip::FromSamples(name, std::move(samples), 48000, 1);
}

class AudioFixture : public ::testing::Test {
  protected:
    engine::Engine e;
    engine::audio::AudioSystem& audio =
        e.AddSystem<engine::audio::AudioSystem>(engine::audio::AudioBackend::Null);
    engine::HeadlessDriver driver{e, 60};

    AudioFixture() {
        engine::Log::SetStderr(false);
        e.SetBuildList({"Scenes/0.scene.json", "Scenes/1.scene.json"});
        e.SetSceneLoader([](engine::Engine&, int, const std::string&) { return true; });
        e.LoadSceneNow(0);
    }

    ViruVeveva::Sound::SoundManager& Registry() {
        return ViruVeveva::Sound::SoundManager::Instance();
    }
    /// Switches to the other scene and runs the frame in which the switch happens.
    void ChangeScene() {
        e.LoadScene(e.ActiveSceneIndex() == 0 ? 1 : 0);
        driver.Step();
    }
    static size_t SourceCount(const engine::GameObject& o) {
        return o.GetComponents<engine::audio::AudioSource>().size();
    }
};

}  // namespace audio_test
