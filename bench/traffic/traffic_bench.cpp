// Cost of the traffic simulation of a busy level.
//   BM_Traffic/N       N scoring cars on a grid of straight lanes (about 12 square units of road
//                      per car); on every other lane the front car stands waiting, so queues
//                      form behind it; with the traffic lights built in, one red light per lane
//                      at two thirds of its length. One iteration is an episode of kSteps frames
//                      of exactly one fixed step each, from a freshly built scene (built outside
//                      the timing): everything of a physics step (each car's heading, look-ahead
//                      query, speed and velocity, the simulation, the trigger and contact
//                      callbacks) plus the frame around it. The "step" counter is the time of one.
//   BM_TrafficFrame/N  the per-frame work of N waiting cars (anger timers, icon kept upright):
//                      every car's Update once per iteration; the "frame" counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/systems/systems.h"
#include "tests/traffic_cars/car_template.h"
#ifdef VELORAN_BENCH_LIGHTS
#include "Game/Traffic/TrafficLight.h"
#endif

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
using Veloran::Cars;

constexpr int kSteps = 100;
constexpr float kDt = 0.02f;

struct Scene {
    std::unique_ptr<engine::Engine> e;
    std::vector<Cars*> cars;
};

Scene Build(int n, const std::shared_ptr<traffic_test::CarTemplate>& tmpl, bool allWaiting) {
    Scene s;
    s.e = std::make_unique<engine::Engine>();
    engine::Engine& e = *s.e;
    engine::AddSystems(e);
    engine::physics::PhysicsSettings::Load(std::string(VELORAN_CONTENT_DIR) +
                                           "/ProjectSettings/physics.json");
    e.Random().Seed(3);

    auto data = std::make_shared<Veloran::LevelData>();
    data->CarNeeded = 1000000;
    data->SpawnData.Main = tmpl;
    GameObject* gmObj = e.CreateObject("GameManager", nullptr, false);
    auto* gm = gmObj->AddComponent<Veloran::GameManager>();
    gm->levelData = data;
    gm->VehicleMask =
        engine::physics::LayerMaskFromNames({"CarCollisionLayer1", "CarCollisionLayer2"});
    gm->TrafficLightMask = engine::physics::LayerMaskFromNames({"TrafficLight"});
    gmObj->SetActive(true);

    const float side = std::sqrt(12.0f * static_cast<float>(n));
    const int rows = std::max(1, static_cast<int>(side / 2.0f));
    const int perRow = (n + rows - 1) / rows;
    const float spacing = side / static_cast<float>(perRow);
    int made = 0;
    for (int r = 0; r < rows && made < n; ++r) {
        const float y = 2.0f * static_cast<float>(r);
        GameObject* laneObj = e.CreateObject("Lane", nullptr, false);
        laneObj->SetPosition({0, y, 0});
        e.CreateObject("Direction", laneObj)->SetPosition({1, y, 0});
        auto* lane = laneObj->AddComponent<Veloran::Path>();
        lane->Mode = Veloran::Path::FollowMode::Child;
        lane->SetIsControlled(true);
        laneObj->SetActive(true);
#ifdef VELORAN_BENCH_LIGHTS
        GameObject* light = e.CreateObject("Light", nullptr, false);
        light->SetTag("TrafficLight");
        light->SetPosition({side * 0.66f, y, 0});
        light->AddComponent<Veloran::TrafficLight>();
        GameObject* detector = e.CreateObject("Detector", light);
        engine::physics::SetLayerByName(*detector, "TrafficLight");
        detector->AddComponent<engine::physics::BoxCollider2D>(Vec2(0.4f, 1.5f))
            ->SetIsTrigger(true);
        GameObject* stop = e.CreateObject("Stop", light);
        stop->SetLocalPosition({-0.6f, 0, 0});
        light->GetComponent<Veloran::TrafficLight>()->StopPosition = stop;
        light->SetActive(true);
#endif
        e.Frame(0);  // the lane's first frame
        for (int i = 0; i < perRow && made < n; ++i, ++made) {
            Cars* car = gm->CreateCar(*lane, laneObj->Position());
            car->Body()->SetPosition({side - spacing * (static_cast<float>(i) + 0.5f), y});
            if (allWaiting) {
                car->StartWaiting();
            } else if (i == 0 && r % 2 == 0) {
                car->StartWaiting();  // the head of a queue
                car->SetEnabled(false);
            }
            s.cars.push_back(car);
        }
    }
    e.Frame(0);
    return s;
}

std::shared_ptr<traffic_test::CarTemplate> Template() {
    static auto t = [] {
        auto dir = std::filesystem::temp_directory_path() / "veloran_traffic_bench";
        std::filesystem::create_directories(dir);
        engine::platform::SetDataFolder(dir.string());
        engine::Log::SetStderr(false);
        // The cars of the car scenarios, with a slightly smaller box.
        return std::make_shared<traffic_test::CarTemplate>("Car", Vec2(0.9f, 0.45f));
    }();
    return t;
}

void BM_Traffic(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto tmpl = Template();
    for (auto _ : state) {
        state.PauseTiming();
        Scene s = Build(n, tmpl, false);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) s.e->Frame(kDt);
        state.PauseTiming();
        s = Scene();
        state.ResumeTiming();
    }
    state.counters["step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrafficFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Scene s = Build(n, Template(), true);
    s.e->Time().deltaTime = 1.0f / 60.0f;
    int64_t frames = 0;
    for (auto _ : state) {
        for (Cars* c : s.cars) c->Update();
        // Keep the timers running (the first fires after 600 frames): restart the waiting
        // every 500 frames, outside the timing.
        if (++frames % 500 == 0) {
            state.PauseTiming();
            for (Cars* c : s.cars) {
                c->SetEnabled(false);
                c->SetEnabled(true);
                c->StartWaiting();
            }
            state.ResumeTiming();
        }
    }
    state.counters["frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Traffic)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrafficFrame)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
