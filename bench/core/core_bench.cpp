// Per-frame dispatch cost and template spawn/destroy cost of the engine core.
#include <benchmark/benchmark.h>

#include "engine/core/core.h"

using namespace engine;

namespace {

struct Ticker : Component {
    float acc = 0;
    void Update() override { acc += 1.0f; }
};

// One frame with N updating behaviours; the figure per behaviour is time / N.
void BM_UpdateDispatch(benchmark::State& state) {
    Log::SetStderr(false);
    Engine e;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) e.CreateObject("t")->AddComponent<Ticker>();
    e.Frame(1.0f / 60);
    for (auto _ : state) e.Frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_callback"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000);

struct CarLike : Component {
    int lane = 0;
    void OnCreate() override { lane = 1; }
};
struct Icon : Component {};

// A car-shaped template: a root with two components and one child with one.
struct CarTemplate : Template {
    std::string name = "Car";
    GameObject* Build(Engine& e, GameObject* parent) const override {
        GameObject* root = e.CreateObject("Car", parent);
        root->SetTag("Vehicle");
        root->AddComponent<CarLike>();
        root->AddComponent<Ticker>();
        GameObject* icon = e.CreateObject("Icon", root);
        icon->AddComponent<Icon>();
        return root;
    }
    const std::string& Name() const override { return name; }
};

// Spawns N copies, then destroys them and ends the frame.
void BM_SpawnDestroy(benchmark::State& state) {
    Log::SetStderr(false);
    Engine e;
    CarTemplate t;
    const int n = static_cast<int>(state.range(0));
    std::vector<GameObject*> spawned(n);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) spawned[i] = e.Instantiate(t, Vec3(float(i), 0, 0), 0.0f);
        for (int i = 0; i < n; ++i) e.Destroy(spawned[i]);
        e.Frame(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SpawnDestroy)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
