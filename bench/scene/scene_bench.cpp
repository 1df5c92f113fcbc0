// Template copies on the car spawn path: spawn N copies of a three-component template from a
// file, destroy them and end the frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

using namespace engine;

namespace {

// The names given to f.Field are the keys used in kCar, so a rename has to be made in both places.
// kCar sets speed and icon but gives no lane.
struct Car : Component {
    float speed = 3;
    int lane = 0;
    ObjectRef icon;
    static void Describe(scene::FieldList<Car>& f) {
        f.Field("speed", &Car::speed);
        f.Field("lane", &Car::lane);
        f.Field("icon", &Car::icon);
    }
};
ENGINE_COMPONENT(Car);

struct Shadow : Component {
    Color color;
    static void Describe(scene::FieldList<Shadow>& f) { f.Field("color", &Shadow::color); }
};
ENGINE_COMPONENT(Shadow);

struct Icon : Component {
    // Points back at the car while Car::icon points at the icon's object, so the two refer to each
    // other. kCar writes this one as an object id, {"ref": 1}, though the field holds a component.
    Ref<Car> car;
    Vec2 offset;
    static void Describe(scene::FieldList<Icon>& f) {
        f.Field("car", &Icon::car);
        f.Field("offset", &Icon::offset);
    }
};
ENGINE_COMPONENT(Icon);

// Object 1 refers to id 2 before that object is listed. HandBuiltCar::Build repeats these values
// in code, so a change here needs the same change there or the two benchmarks stop matching.
const char* kCar = R"({"name": "Car", "objects": [
  {"id": 1, "name": "Car", "tag": "Vehicle", "layer": "Default",
   "components": [{"type": "Car", "enabled": false, "speed": 3.5, "icon": {"ref": 2}},
                  {"type": "Shadow", "color": "#00000080"}]},
  {"id": 2, "name": "Icon", "parent": 1, "transform": {"position": [0, 0.5, 0]},
   "components": [{"type": "Icon", "car": {"ref": 1}, "offset": [0, 1]}]}]})";

std::shared_ptr<scene::Content> MakeContent() {
    auto dir = std::filesystem::temp_directory_path() / "veloran-scene-bench";
    std::filesystem::create_directories(dir / "Templates");
    std::filesystem::create_directories(dir / "ProjectSettings");
    // Each stream is a temporary that closes at the end of its statement, so the files are written
    // out before Content is created. The folder name is fixed, and every call overwrites the
    // files.
    std::ofstream(dir / "Templates/Car.json") << kCar;
    std::ofstream(dir / "ProjectSettings/tags.json") << R"({"tags": ["Untagged", "Vehicle"]})";
    std::ofstream(dir / "ProjectSettings/physics.json") << R"({"layers": ["Default"]})";
    return std::make_shared<scene::Content>(dir.string());
}

void BM_TemplateSpawnDestroy(benchmark::State& state) {
    Log::SetStderr(false);
    auto content = MakeContent();
    Engine e;
    // Loaded once before the loop, so reading and parsing the file stay out of the spawn figure;
    // BM_ParseTemplate measures them.
    auto t = content->LoadTemplate("Templates/Car");
    if (!t) {
        state.SkipWithError("template did not load");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<GameObject*> spawned(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) spawned[i] = e.Instantiate(*t, Vec3(float(i), 0, 0), 0.0f);
        for (int i = 0; i < n; ++i) e.Destroy(spawned[i]);
        e.Frame(1.0f / 60);
    }
    // Counts copies, not objects: with n = 10000 one iteration makes 20000 objects and 30000
    // components.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TemplateSpawnDestroy)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same copy written by hand in code: the engine core's share of the figure above.
struct HandBuiltCar : Template {
    std::string name = "Car";
    GameObject* Build(Engine& e, GameObject* parent) const override {
        GameObject* root = e.CreateObject("Car", parent);
        root->SetTag("Vehicle");
        Car* car = root->AddComponent<Car>();
        car->SetEnabled(false);
        car->speed = 3.5f;
        // The same alpha as the 80 at the end of "#00000080" in kCar: hexadecimal 80 is 128, and
        // 128 / 255 is about 0.502.
        root->AddComponent<Shadow>()->color = Color(0, 0, 0, 128 / 255.0f);
        GameObject* icon = e.CreateObject("Icon", root);
        icon->SetLocalPosition(Vec3(0, 0.5f, 0));
        Icon* i = icon->AddComponent<Icon>();
        // The links are set last because each needs the other side to exist already.
        i->car = car;
        i->offset = Vec2(0, 1);
        car->icon = icon;
        return root;
    }
    const std::string& Name() const override { return name; }
};

void BM_HandBuiltSpawnDestroy(benchmark::State& state) {
    Log::SetStderr(false);
    Engine e;
    HandBuiltCar t;
    const int n = static_cast<int>(state.range(0));
    std::vector<GameObject*> spawned(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) spawned[i] = e.Instantiate(t, Vec3(float(i), 0, 0), 0.0f);
        for (int i = 0; i < n; ++i) e.Destroy(spawned[i]);
        e.Frame(1.0f / 60);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HandBuiltSpawnDestroy)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseTemplate(benchmark::State& state) {
    Log::SetStderr(false);
    auto dir = MakeContent()->Root();
    for (auto _ : state) {
        // A new Content in every iteration keeps a template loaded earlier by another one from
        // being reused. Its construction and destruction are part of the measured time.
        scene::Content c(dir);
        benchmark::DoNotOptimize(c.LoadTemplate("Templates/Car"));
    }
}
BENCHMARK(BM_ParseTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
