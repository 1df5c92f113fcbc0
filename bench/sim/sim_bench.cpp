// veloran-sim throughput. For every scene of the build: the bot plays for a number of game
// seconds without rendering, and the benchmark reports the simulator's own wall time (from its
// summary line, start-up excluded) with the ratio game seconds / wall seconds. A second case
// takes a PNG every 10 game seconds and reports the extra cost per screenshot.
//
// VELORAN_SIM_BENCH_SECONDS sets the game seconds (default 300; ctest's short run uses the
// default too, about a second per scene at the target speed).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

double GameSeconds() {
    const char* v = std::getenv("VELORAN_SIM_BENCH_SECONDS");
    const double s = v ? std::atof(v) : 300.0;
    return s > 0 ? s : 300.0;
}

int SceneCount() {
    std::ifstream in(std::string(VELORAN_CONTENT_DIR) + "/build.json");
    auto doc = nlohmann::json::parse(in, nullptr, false);
    return doc.is_discarded() || !doc.contains("scenes") ? 0
                                                         : static_cast<int>(doc["scenes"].size());
}

/// Runs the simulator and answers its summary line (null on failure).
nlohmann::json Run(const std::string& args) {
    const std::string cmd = fmt::format("'{}' run {}", VELORAN_SIM_BINARY, args);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return nullptr;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) return nullptr;
    const size_t last = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
    auto j = nlohmann::json::parse(last == std::string::npos ? out : out.substr(last + 1), nullptr,
                                   false);
    return j.is_discarded() ? nlohmann::json() : j;
}

void BM_SimBotLevel(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const double seconds = GameSeconds();
    double wall = 0, game = 0;
    for (auto _ : state) {
        nlohmann::json s =
            Run(fmt::format("--scene {} --bot basic --seconds {} --seed 1", scene, seconds));
        if (s.is_null()) {
            state.SkipWithError("veloran-sim run failed");
            return;
        }
        state.SetIterationTime(s["wall_seconds"].get<double>());
        wall += s["wall_seconds"].get<double>();
        game += s["sim_seconds"].get<double>();
    }
    state.counters["game_s"] = game / static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["ratio"] = wall > 0 ? game / wall : 0;
}

void BM_SimScreenshots(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const double seconds = GameSeconds();
    const std::string dir = (std::filesystem::temp_directory_path() / "sim-bench-shots").string();
    std::filesystem::create_directories(dir);
    std::string shots;
    int count = 0;
    for (double t = 10; t <= seconds; t += 10, ++count)
        shots += fmt::format(" --screenshot {}:'{}/{}.png'", t, dir, count);
    const std::string common = fmt::format("--scene {} --bot basic --seconds {}", scene, seconds);
    double perShot = 0, withShots = 0;
    for (auto _ : state) {
        nlohmann::json plain = Run(common);
        nlohmann::json drawn = Run(common + shots);
        if (plain.is_null() || drawn.is_null()) {
            state.SkipWithError("veloran-sim run failed");
            return;
        }
        const double a = plain["wall_seconds"].get<double>();
        const double b = drawn["wall_seconds"].get<double>();
        withShots += b;
        perShot += count > 0 ? (b - a) / count : 0;
        state.SetIterationTime(b);
    }
    std::filesystem::remove_all(dir);
    state.counters["screenshots"] = count;
    state.counters["ms_per_screenshot"] = 1000 * perShot / static_cast<double>(state.iterations());
    state.counters["wall_s_rendered"] = withShots / static_cast<double>(state.iterations());
}

void Scenes(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < SceneCount(); ++i) b->Arg(i);
}

BENCHMARK(BM_SimBotLevel)
    ->Apply(Scenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SimScreenshots)
    ->Apply(Scenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
