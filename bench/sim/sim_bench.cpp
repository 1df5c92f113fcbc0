// veloran-sim throughput. For every scene of the build: the bot plays for a number of game
// seconds without rendering, and the benchmark reports the simulator's own wall time (from its
// summary line, start-up excluded) with the ratio game seconds / wall seconds. A second case
// takes a PNG every 10 game seconds and reports the extra cost per screenshot.
//
// A third case replays the first level hundreds of times and reports the memory each replay
// adds. The last scene measured is the crossing level of tests/sim/fixtures.
// VELORAN_SIM_BENCH_SECONDS sets the game seconds (default 300; ctest's short run uses the
// default too, about a second per scene at the target speed).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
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

/// The real content plus, after the build's scenes, the crossing level of the simulator tests
/// (so that a level is measured even before the build has level scenes of its own).
struct BenchContent {
    std::string root;
    int scenes = 0;
    BenchContent() {
        namespace fs = std::filesystem;
        const fs::path real = VELORAN_CONTENT_DIR;
        std::string pattern = (fs::temp_directory_path() / "sim-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        const fs::path r = fs::path(pattern) / "content";
        fs::create_directories(r / "Scenes");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.is_directory() && entry.path().filename() != "Scenes")
                fs::create_directory_symlink(entry.path(), r / entry.path().filename());
        std::ifstream in(real / "build.json");
        auto build = nlohmann::json::parse(in, nullptr, false);
        if (build.is_discarded() || !build.contains("scenes")) return;
        for (const auto& path : build["scenes"])
            fs::create_symlink(real / path.get<std::string>(), r / path.get<std::string>());
        const std::string file = fmt::format("Scenes/{}.scene.json", build["scenes"].size());
        fs::copy_file(fs::path(VELORAN_TEST_DIR) / "sim/fixtures/crossing.scene.json", r / file);
        build["scenes"].push_back(file);
        std::ofstream(r / "build.json") << build.dump();
        root = r.string();
        scenes = static_cast<int>(build["scenes"].size());
    }
    ~BenchContent() {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(std::filesystem::path(root).parent_path(), ec);
    }
};

const BenchContent& Content() {
    static BenchContent c;
    return c;
}

int SceneCount() {
    return Content().scenes;
}

/// Runs the simulator and answers its summary line (null on failure).
nlohmann::json Run(const std::string& args) {
    const std::string cmd =
        fmt::format("'{}' run --content-dir '{}' {}", VELORAN_SIM_BINARY, Content().root, args);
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
    double wall = 0, game = 0, load = 0;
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
        load += s["load_seconds"].get<double>();
    }
    state.counters["game_s"] = game / static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
    state.counters["ratio"] = wall > 0 ? game / wall : 0;
    // Start-up and the scene load (clip synthesis, sprite building) apart from the play.
    state.counters["load_s"] = load / static_cast<double>(state.iterations());
    state.counters["play_ratio"] = wall > load ? game / (wall - load) : 0;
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

/// Runs the simulator with --events; answers the peak resident size in KB (-1 on failure) and
/// counts the scenes made active.
long RunForPeak(const std::string& args, int& scenes) {
    const std::string out =
        (std::filesystem::temp_directory_path() / fmt::format("sim-bench-{}.jsonl", getpid()))
            .string();
    const std::string cmd = fmt::format("exec '{}' run --content-dir '{}' {} --events > '{}'",
                                        VELORAN_SIM_BINARY, Content().root, args, out);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    scenes = 0;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line))
        scenes += line.find(R"("kind":"scene","name":"active")") != std::string::npos;
    std::filesystem::remove(out);
    return usage.ru_maxrss;
}

/// Memory over many replays of the first level: the bot plays, a script presses "PlayAgain"
/// every 5 s (only the end screen's button answers). The same script drives a short and a long
/// run; the difference of their peaks per extra replay should stay near zero.
void BM_SimReplays(benchmark::State& state) {
    const std::string script =
        (std::filesystem::temp_directory_path() / "sim-bench-replays.txt").string();
    const int shortReplays = 40, longReplays = static_cast<int>(state.range(0));
    {
        std::ofstream s(script);
        for (int i = 0; i < longReplays * 10; ++i) s << (i * 5 + 3) << " click PlayAgain\n";
    }
    const std::string common = fmt::format("--scene 3 --bot basic --input '{}'", script);
    for (auto _ : state) {
        int a = 0, b = 0;
        const long small = RunForPeak(common + fmt::format(" --seconds {}", shortReplays * 50), a);
        const long large = RunForPeak(common + fmt::format(" --seconds {}", longReplays * 50), b);
        if (small < 0 || large < 0 || b <= a) {
            state.SkipWithError("veloran-sim run failed");
            return;
        }
        state.counters["replays"] = b - 1;
        state.counters["peak_kb"] = static_cast<double>(large);
        state.counters["bytes_per_replay"] = 1024.0 * static_cast<double>(large - small) / (b - a);
    }
    std::filesystem::remove(script);
}

void Scenes(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < SceneCount(); ++i) b->Arg(i);
}

BENCHMARK(BM_SimBotLevel)
    ->Apply(Scenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SimReplays)->Arg(200)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SimScreenshots)
    ->Apply(Scenes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
