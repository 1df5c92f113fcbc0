#pragma once
// Small level scenes for the car and lane scenarios: an engine with physics, tweens, animation
// and the object pool; a level controller with its level data; car templates built in code;
// straight and spline lanes with their probes, end areas and finish areas.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "Game/Level/RandomiseCarType.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/PathGroup.h"
#include "ViruVeveva/Sound/SoundManager.h"
#include "car_template.h"
#include "engine/anim/anim.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/pool/pool.h"
#include "engine/render/render.h"
#include "engine/spline/spline.h"
#include "engine/tween/tween.h"

namespace traffic_test {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using Veloran::Cars;
using Veloran::CarStatus;
using Veloran::GameManager;
using Veloran::Path;

/// The audio director with one distinct clip per car event; Plays(clip) counts how often the
/// director played it (one-shots on the registry, looped sounds on the cars).
class AudioProbe {
  public:
    engine::audio::ClipRef WaitTimer = Make("wait"), Angry = Make("angry"), Crash = Make("crash"),
                           PoliceHit = Make("police_hit"), Police = Make("police"),
                           ReachedEnd = Make("reached_end"), WhiteEnter = Make("white_enter"),
                           WhitePass = Make("white_pass"), CrashClean = Make("crash_clean");

    void Install(engine::Engine& e) {
        GameObject* o = e.CreateObject("SoundManager", nullptr, false);
        Veloran::SoundManager* sm = o->AddComponent<Veloran::SoundManager>();
        sm->Status_Timer = WaitTimer;
        sm->Status_Angry = {Angry};
        sm->Status_Crash = {Crash};
        sm->Car_Police_Crash = PoliceHit;
        sm->Car_Police = Police;
        sm->Status_Complete = ReachedEnd;
        sm->Car_White_Enter = WhiteEnter;
        sm->Car_White_Move = WhitePass;
        sm->Status_Crash_Clean = CrashClean;
        o->SetActive(true);
    }
    /// One-shots of `clip` so far (the clips are long enough to keep sounding).
    static size_t Plays(const engine::audio::ClipRef& clip) {
        size_t n = 0;
        for (const auto& [id, entry] : ViruVeveva::Sound::SoundManager::Instance().SoundEntries())
            if (entry.Clip == clip)
                if (engine::audio::AudioSource* src = entry.AudioSource.Get())
                    n += src->OneShotCount();
        return n;
    }
    /// Whether `clip` sounds in a loop on `host`.
    static bool LoopsOn(const engine::audio::ClipRef& clip, const GameObject& host) {
        for (const auto& [id, entry] : ViruVeveva::Sound::SoundManager::Instance().SoundEntries())
            if (entry.Clip == clip && entry.AttachedTo() == &host && entry.Loop())
                if (engine::audio::AudioSource* src = entry.AudioSource.Get())
                    if (src->IsPlaying()) return true;
        return false;
    }

  private:
    static engine::audio::ClipRef Make(const char* name) {
        return engine::audio::AudioClip::FromSamples(name, std::vector<float>(8000 * 30, 0.0f),
                                                     8000, 1);
    }
};

struct LaneOptions {
    bool countPoint = true;
    bool probe = true;
    bool roadEnds = true;  // a "RoadEnd" area at both ends
    bool nearEnd = true;   // a "NearEnd" area 2 units before the far end
    float length = 12;
    ViruVeveva::Helper::Range delay{100, 100};  // self-spawns far apart unless asked
    bool controlled = false;
};

class TrafficScene : public ::testing::Test {
  protected:
    void SetUp() override {
        dataDir = std::filesystem::temp_directory_path() /
                  ("veloran_traffic_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dataDir);
        engine::platform::SetDataFolder(dataDir.string());
        engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
        engine::Log::SetStderr(false);
        // The systems of a level in their order, without the mixer: the probe counts one-shots
        // by the sources that hold them, which only a mixer would end.
        e.AddSystem<engine::physics::PhysicsWorld>(e);
        e.AddSystem<engine::anim::AnimationSystem>();
        e.AddSystem<engine::tween::TweenSystem>();
        e.AddSystem<engine::pool::ObjectPool>();
        e.Random().Seed(7);
        audio.Install(e);
        main = std::make_shared<CarTemplate>("CarMain");
        other = std::make_shared<CarTemplate>("CarOther");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    /// Makes the active scene the one of level `levelIndex` (an empty scene file).
    void EnterLevel(int levelIndex) {
        int scene = levelIndex + 2;
        std::vector<std::string> list;
        for (int i = 0; i <= scene; ++i)
            list.push_back("Scenes/" + std::to_string(i) + ".scene.json");
        e.SetBuildList(list);
        e.SetSceneLoader([](engine::Engine&, int, const std::string&) { return true; });
        e.LoadSceneNow(scene);
    }

    /// The level controller with a RandomiseCarType, `others` other templates of `probability`.
    GameManager& MakeManager(int others = 0, float probability = 0.5f, int carNeeded = 20) {
        auto data = std::make_shared<Veloran::LevelData>();
        data->Location = "City_Test";
        data->CarNeeded = carNeeded;
        data->SpawnData.Main = main;
        for (int i = 0; i < others; ++i) data->SpawnData.otherCars.push_back({other, probability});
        GameObject* o = e.CreateObject("GameManager", nullptr, false);
        gm = o->AddComponent<GameManager>();
        gm->levelData = data;
        gm->VehicleMask =
            engine::physics::LayerMaskFromNames({"CarCollisionLayer1", "CarCollisionLayer2"});
        gm->TrafficLightMask = engine::physics::LayerMaskFromNames({"TrafficLight"});
        gm->BlackCarsColor = engine::Color(0.2f, 0.2f, 0.2f, 1);
        randomiser = o->AddComponent<Veloran::RandomiseCarType>();
        o->SetActive(true);
        return *gm;
    }

    /// A straight lane from `start` along `dir` (unit) with its marker, probe and areas.
    Path& ChildLane(Vec2 start, Vec2 dir, LaneOptions opt = {}, GameObject* parent = nullptr) {
        GameObject* lane = e.CreateObject("Lane", parent, false);
        lane->SetPosition(Vec3(start));
        GameObject* marker = e.CreateObject("Direction", lane);
        marker->SetPosition(Vec3(start + dir));
        if (opt.probe) AddProbe(*lane, dir * 0.6f);
        Path* p = lane->AddComponent<Path>();
        p->Mode = Path::FollowMode::Child;
        p->CountPoint = opt.countPoint;
        p->SpawnDelay = opt.delay;
        if (opt.controlled) p->SetIsControlled(true);
        lane->SetActive(true);
        AddAreas(start, start + dir * opt.length, dir, opt);
        return *p;
    }

    /// A lane along a spline through `points` (world positions).
    Path& SplineLane(std::vector<Vec3> points, LaneOptions opt = {}) {
        GameObject* lane = e.CreateObject("SplineLane", nullptr, false);
        auto* s = lane->AddComponent<engine::spline::Spline>(points);
        Vec2 start = points.front().XY();
        Vec2 dir = (points[1].XY() - start).Normalized();
        if (opt.probe) AddProbe(*lane, dir * 0.6f + start);
        Path* p = lane->AddComponent<Path>();
        p->Mode = Path::FollowMode::Spline;
        p->CountPoint = opt.countPoint;
        p->SpawnDelay = opt.delay;
        if (opt.controlled) p->SetIsControlled(true);
        lane->SetActive(true);
        (void)s;
        Vec2 end = points.back().XY();
        Vec2 endDir = (end - points[points.size() - 2].XY()).Normalized();
        AddAreas(start, end + endDir * 1.5f, endDir, opt);
        return *p;
    }

    void AddProbe(GameObject& lane, Vec2 local) {
        GameObject* probe = e.CreateObject("Probe", &lane);
        probe->SetLocalPosition(Vec3(local));
        engine::physics::SetLayerByName(*probe, "LaneProbe");
        probe->AddComponent<engine::physics::CircleCollider2D>(0.4f)->SetIsTrigger(true);
    }

    GameObject* Area(const char* tag, Vec2 at, Vec2 size) {
        GameObject* a = e.CreateObject(tag);
        a->SetTag(tag);
        a->SetPosition(Vec3(at));
        a->AddComponent<engine::physics::BoxCollider2D>(size)->SetIsTrigger(true);
        return a;
    }

    void AddAreas(Vec2 start, Vec2 end, Vec2 dir, const LaneOptions& opt) {
        if (opt.roadEnds) {
            Area("RoadEnd", start, {2.5f, 2.5f});
            Area("RoadEnd", end, {2.5f, 2.5f});
        }
        if (opt.nearEnd) Area("NearEnd", end - dir * 2.0f, {0.5f, 2.0f});
    }

    /// A solid body tagged "Vehicle" standing still (a parked car that blocks a lane's probe).
    GameObject* ParkedVehicle(Vec2 at) {
        GameObject* o = e.CreateObject("Parked");
        o->SetTag("Vehicle");
        engine::physics::SetLayerByName(*o, "CarCollisionLayer1");
        o->SetPosition(Vec3(at));
        o->AddComponent<engine::physics::BoxCollider2D>(Vec2(1.0f, 0.5f))->SetIsTrigger(true);
        return o;
    }

    std::vector<Cars*> LiveCars() { return e.FindAll<Cars>(); }

    void Step(int frames = 1) { driver.Step(frames); }
    void RunFor(double seconds) { driver.RunFor(seconds); }

    std::filesystem::path dataDir;
    engine::Engine e;
    engine::HeadlessDriver driver{e, 60};
    std::shared_ptr<CarTemplate> main, other;
    AudioProbe audio;
    GameManager* gm = nullptr;
    Veloran::RandomiseCarType* randomiser = nullptr;
};

}  // namespace traffic_test
