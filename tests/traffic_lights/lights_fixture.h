#pragma once
// Level scenes for the light, input and road-level scenarios: the car scenes' engine, level
// controller and lanes, plus an audio director whose light clips are told apart by the registry
// entries they play on, a main camera for screen taps, and lights built in code or from the
// light template.
#include <memory>
#include <string>
#include <vector>

#include "../traffic_cars/traffic_fixture.h"
#include "Audio/SoundManager.h"
#include "Game/Traffic/TrafficLight.h"
#include "Process/ProcessState.h"
#include "ViruVeveva/Sound/SoundManager.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace lights_test {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using Veloran::Cars;
using Veloran::CarStatus;
using Veloran::GameManager;
using Veloran::Path;
using Veloran::TrafficLight;
using State = Veloran::TrafficLight::State;

/// A silent clip long enough that its one-shots are still counted at the end of a test.
inline engine::audio::ClipRef LongClip(const char* name) {
    return engine::audio::AudioClip::FromSamples(name, std::vector<float>(30000, 0.0f), 1000, 1);
}

class LightScene : public traffic_test::TrafficScene {
  protected:
    void SetUp() override {
        TrafficScene::SetUp();
        engine::scene::RegisterBuiltinComponents();
        EnterLevel(3);
        MakeManager();
        GameObject* cam = e.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<engine::render::Camera>()->orthographicSize = 5;
        GameObject* audio = e.CreateObject("SoundManager", nullptr, false);
        sound = audio->AddComponent<Veloran::SoundManager>();
        sound->TrafficLight_Red = red;
        sound->TrafficLight_Yellow = yellow;
        sound->TrafficLight_Green = green;
        audio->SetActive(true);
    }
    void TearDown() override {
        Veloran::ProcessState::Reset();
        TrafficScene::TearDown();
    }

    /// How many times the clip was played as a one-shot.
    size_t Plays(const engine::audio::ClipRef& clip) {
        size_t n = 0;
        for (const auto& [id, gs] : ViruVeveva::Sound::SoundManager::Instance().SoundEntries())
            if (gs.Clip == clip)
                if (engine::audio::AudioSource* src = gs.AudioSource.Get())
                    n += src->OneShotCount();
        return n;
    }

    /// A light at `at` for a lane along +x: tap collider on its own object (layer
    /// "TrafficLight"), picture animator and active wave as children, detector/centre area on
    /// the lane, stop marker 0.6 before it, leave area 1.5 past it.
    TrafficLight& Light(Vec2 at, float tapRadius = 0.4f) {
        GameObject* light = e.CreateObject("Light", nullptr, false);
        light->SetTag("TrafficLight");
        engine::physics::SetLayerByName(*light, "TrafficLight");
        light->SetPosition(Vec3(at));
        light->AddComponent<engine::physics::CircleCollider2D>(tapRadius)->SetIsTrigger(true);
        auto* tl = light->AddComponent<TrafficLight>();
        GameObject* picture = e.CreateObject("Picture", light);
        picture->AddComponent<engine::render::SpriteRenderer>();
        tl->Light = picture->AddComponent<engine::anim::Animator>(
            engine::anim::LoadController("Animations/TrafficLight.json"));
        GameObject* wave = e.CreateObject("Wave", light);
        tl->ActiveWave = wave->AddComponent<engine::anim::Animator>();
        GameObject* center = e.CreateObject("Center", light);
        center->SetTag("TrafficLight_Center");
        engine::physics::SetLayerByName(*center, "TrafficLight");
        center->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.2f, 1.5f))->SetIsTrigger(true);
        GameObject* stop = e.CreateObject("Stop", light);
        stop->SetLocalPosition({-0.6f, 0, 0});
        tl->StopPosition = stop;
        GameObject* leave = e.CreateObject("Leave", light);
        leave->SetTag("TrafficLight_Leave");
        leave->SetLocalPosition({1.5f, 0, 0});
        leave->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.2f, 1.5f))->SetIsTrigger(true);
        light->SetActive(true);
        return *tl;
    }

    /// A copy of the light template at `at`.
    TrafficLight& TemplateLight(Vec2 at) {
        static std::shared_ptr<engine::scene::Content> content =
            std::make_shared<engine::scene::Content>(VELORAN_CONTENT_DIR);
        auto t = content->LoadTemplate("Templates/TrafficLight");
        EXPECT_TRUE(t) << "the light template loads";
        GameObject* o = e.Instantiate(*t, Vec3(at), 0.0f);
        TrafficLight* tl = o->GetComponent<TrafficLight>();
        EXPECT_TRUE(tl);
        return *tl;
    }

    Vec2 Screen(Vec2 world) { return engine::render::Camera::Main()->WorldToScreen(world); }
    /// Pointer down over a world point for one frame, up the next.
    void TapAt(Vec2 world) {
        driver.Tap(Screen(world));
        Step();
    }
    /// Starts the level as the goal screen's start does and waits out the input delay.
    void StartPlaying() {
        gm->GameStarted();
        RunFor(0.6);
        ASSERT_TRUE(gm->ProcessInput());
    }

    Veloran::SoundManager* sound = nullptr;
    engine::audio::ClipRef red = LongClip("red"), yellow = LongClip("yellow"),
                           green = LongClip("green");
};

}  // namespace lights_test
