// Draw-list building and a full software-rendered frame for a busy level-sized scene:
// 500 sprites (cars, icons, road pieces) and 200 projected shadow quads.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/render/render.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;

namespace {

// Builds one fixed scene in its constructor and exposes the renderer, so that each benchmark
// measures a different part of the work on the same content. The two draw-list benchmarks pass a
// null backend and call only BuildDrawList, once with a still scene and once with sprites moved
// between builds. The frame benchmark passes a headless backend and calls Render. The engine
// member owns the objects, and the renderer pointer refers to a system inside it.
struct BusyScene {
    Engine e;
    explicit BusyScene(std::unique_ptr<RenderBackend> backend) {
        Log::SetStderr(false);
        renderer = &e.AddSystem<Renderer>(std::move(backend));
        Screen::SetSize(1280, 720);
        GameObject* cam = e.CreateObject("camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>()->orthographicSize = 10;
        // The fixed seed repeats the same scene in each benchmark, so the order of the draws below
        // is part of the workload.
        RandomGenerator rng(7);
        SpritePtr car = SpriteLibrary::Get().Load("Sprites/car_red");
        SpritePtr light = SpriteLibrary::Get().Load("Sprites/traffic_light");
        SpritePtr white = SpriteLibrary::Get().WhiteSquare();
        SpritePtr gradient = SpriteLibrary::Get().Load("Sprites/shadow_gradient");
        for (int i = 0; i < 500; ++i) {
            GameObject* o = e.CreateObject("sprite");
            // Braces guarantee that x is drawn before y; with parentheses the order would be up to
            // the compiler.
            o->SetPosition(Vec2{rng.Range(-17, 17), rng.Range(-9.5f, 9.5f)});
            o->SetRotation(rng.Range(0, 360));
            SpritePtr s = i % 3 == 0 ? car : i % 3 == 1 ? light : white;
            auto* sr = o->AddComponent<SpriteRenderer>(s, rng.RangeInclusive(0, 20));
            sr->color = {rng.Value(), rng.Value(), rng.Value(), 1};
            // The first 200 sprites get a shadow as a child object, so moving a sprite moves its
            // shadow too.
            if (i < 200) {
                GameObject* so = e.CreateObject("shadow", o);
                auto* m = so->AddComponent<MeshRenderer>();
                m->vertices = {{-0.8f, 0}, {0.8f, 0}, {-0.8f, 3}, {0.8f, 3}};
                m->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                // Two triangles share the edge between vertices 1 and 2 and together cover the
                // quad.
                m->triangles = {0, 2, 1, 2, 3, 1};
                // One below its own sprite: a sprite at order 0 has its shadow at -1.
                m->sortingOrder = sr->sortingOrder - 1;
                m->GetMaterial().color = {1, 1, 1, 0.3f};
                m->GetMaterial().texture = gradient;
            }
        }
    }
    Renderer* renderer;
};

void BM_BuildAndSortDrawList(benchmark::State& state) {
    BusyScene scene(nullptr);
    for (auto _ : state) {
        const DrawList& list = scene.renderer->BuildDrawList();
        benchmark::DoNotOptimize(list.Batches().data());
    }
    state.counters["commands"] =
        static_cast<double>(scene.renderer->LastDrawList().Commands().size());
}
BENCHMARK(BM_BuildAndSortDrawList)->Unit(benchmark::kMicrosecond);

// The same with every third sprite (the cars, shadows included) moved before each build, as in
// a running level; the move itself is outside the timing.
void BM_BuildAndSortDrawListCarsMoving(benchmark::State& state) {
    BusyScene scene(nullptr);
    std::vector<GameObject*> cars;
    // Shadows are children and do not appear among the roots; the name test leaves out the camera.
    for (GameObject* o : scene.e.Roots())
        if (o->Name() == "sprite" && cars.size() < 500) cars.push_back(o);
    float t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t += 0.01f;
        // With roots in creation order, indices 0, 3, ... 498 are the 167 sprites that use the car
        // image.
        for (size_t i = 0; i < cars.size(); i += 3) {
            Vec3 p = cars[i]->LocalPosition();
            cars[i]->SetLocalPosition({p.x + 0.01f, p.y, p.z});
            // The growing t gives a new angle in each iteration, so no build sees an unchanged
            // transform. It replaces the random starting rotation.
            cars[i]->SetLocalRotation(t);
        }
        state.ResumeTiming();
        const DrawList& list = scene.renderer->BuildDrawList();
        benchmark::DoNotOptimize(list.Batches().data());
    }
}
BENCHMARK(BM_BuildAndSortDrawListCarsMoving)->Unit(benchmark::kMicrosecond);

void BM_HeadlessSoftwareFrame1280x720(benchmark::State& state) {
    // The backend has the same size as the one BusyScene gives to Screen.
    BusyScene scene(CreateHeadlessBackend(1280, 720));
    for (auto _ : state) scene.renderer->Render();
}
BENCHMARK(BM_HeadlessSoftwareFrame1280x720)->Unit(benchmark::kMillisecond);

// Laying out a new end-screen line: bidirectional runs, font fallback and shaping (Arabic
// with numbers, Chinese with digits), painted as it would be drawn.
void BM_LayoutNewMixedScriptLine(benchmark::State& state) {
    Log::SetStderr(false);
    Engine e;  // keeps the opened fonts and the laid-out lines
    TextStyle style;
    style.sizePixels = 30;
    int n = 0;
    for (auto _ : state) {
        ++n;
        TextLayout a = LayoutText(fmt::format("السيارات الواصلة : {} / 20", n), style);
        TextLayout b = LayoutText(fmt::format("送达车辆 : {} / 20", n), style);
        benchmark::DoNotOptimize(a.image->Pixels().data());
        benchmark::DoNotOptimize(b.image->Pixels().data());
    }
}
BENCHMARK(BM_LayoutNewMixedScriptLine)->Unit(benchmark::kMicrosecond);

// A label that does not change, asked for its layout every frame (the fitting case).
void BM_UnchangedFittedLabelPerFrame(benchmark::State& state) {
    Log::SetStderr(false);
    Engine e;
    auto* label = e.CreateObject("label")->AddComponent<Text>();
    label->text = "JOGAR OUTRA VEZ";
    label->fit = true;
    label->fontSize = 35;
    for (auto _ : state) benchmark::DoNotOptimize(&label->Layout(1, {170, 64}));
}
BENCHMARK(BM_UnchangedFittedLabelPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
