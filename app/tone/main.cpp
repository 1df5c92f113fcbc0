// veloran-tone: plays the synthesized "Audio/tone" clip once through the audio device and
// exits. Under SDL_AUDIODRIVER=dummy (or without a device) it runs the same loop silently.
// Flags: the platform's (--content-dir, --data-dir, --locale).
#include <chrono>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/systems/systems.h"

int main(int argc, char** argv) {
    engine::platform::ParseCommandLine(argc, argv);
    engine::Engine e;
    engine::SystemOptions systems;
    systems.audio = engine::audio::AudioBackend::Device;
    engine::AddSystems(e, std::move(systems));
    auto& audio = *e.FindSystem<engine::audio::AudioSystem>();
    engine::audio::ClipRef clip = engine::audio::AudioClips::Get("Audio/tone");
    if (!clip) return 1;
    engine::Log::Infof("veloran-tone: {:.2f} s tone, {} Hz, {} channel(s), {}", clip->Length(),
                       clip->SampleRate(), clip->Channels(),
                       audio.HasDevice() ? "audio device" : "no audio device");

    engine::GameObject* speaker = e.CreateObject("Speaker");
    auto* source = speaker->AddComponent<engine::audio::AudioSource>();
    source->SetClip(clip);
    source->Play();

    engine::RealtimeClock clock;
    double tail = 0;
    // Run frames until the tone has ended and the device has had time to play what it holds.
    while (tail < 0.2 && !engine::platform::QuitRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        float dt = clock.Tick();
        e.Frame(dt);
        if (!source->IsPlaying()) tail += dt;
    }
    return 0;
}
