// Long play under whatever build this is (the sanitizer preset in CI): the bot plays levels
// over and over, a person pressing "PlayAgain" whenever the end screen shows, and the
// simulator must finish every run cleanly with no sanitizer report.
//
// VELORAN_SOAK_SECONDS: game seconds per level (default 120, a smoke); VELORAN_SOAK_SCENES:
// build indices separated by commas, or "all" for every level (default: three levels).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim_process.h"

namespace simtest {
namespace {

double SoakSeconds() {
    const char* v = std::getenv("VELORAN_SOAK_SECONDS");
    const double s = v ? std::atof(v) : 0;
    return s > 0 ? s : 120;
}

std::vector<int> SoakScenes() {
    std::string v = std::getenv("VELORAN_SOAK_SCENES") ? std::getenv("VELORAN_SOAK_SCENES") : "";
    std::vector<int> scenes;
    if (v == "all") {
        std::ifstream in(std::string(VELORAN_CONTENT_DIR) + "/build.json");
        const auto build = nlohmann::json::parse(in, nullptr, false);
        const int count = build.is_object() && build.contains("scenes")
                              ? static_cast<int>(build["scenes"].size())
                              : 0;
        for (int i = 3; i < count; ++i) scenes.push_back(i);  // the levels follow three menus
        return scenes;
    }
    if (v.empty()) v = "3,7,12";
    std::istringstream in(v);
    std::string part;
    while (std::getline(in, part, ',')) scenes.push_back(std::atoi(part.c_str()));
    return scenes;
}

struct Measured {
    int code = -1;
    long peakKb = 0;
    std::string out, err;
};

/// Runs the simulator with `args`; stdout and stderr to files, the peak resident size from
/// the kernel.
Measured RunSimMeasured(const std::vector<std::string>& args, const TempDir& dir) {
    const std::string out = dir.path + "/out.txt", err = dir.path + "/err.txt";
    std::string cmd = "exec " + Quote(VELORAN_SIM_BINARY);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
    Measured r;
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = usage.ru_maxrss;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

TEST(SimSoak, TheBotReplaysLevelsWithoutAReport) {
    const double seconds = SoakSeconds();
    for (int scene : SoakScenes()) {
        SCOPED_TRACE(scene);
        TempDir dir;
        std::string script;
        for (double t = 3; t < seconds; t += 5) script += fmt::format("{} click PlayAgain\n", t);
        const std::string file = dir.File("replay.txt", script);
        const Measured r =
            RunSimMeasured({"run", "--scene", std::to_string(scene), "--bot", "basic", "--input",
                            file, "--seconds", fmt::format("{}", seconds)},
                           dir);
        EXPECT_EQ(r.code, 0) << r.err;
        for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
            EXPECT_EQ(r.err.find(report), std::string::npos) << r.err;
        Result parsed;
        parsed.out = r.out;
        const nlohmann::json s = parsed.Summary();
        ASSERT_TRUE(s.is_object()) << r.out;
        EXPECT_DOUBLE_EQ(s["sim_seconds"].get<double>(), seconds);
        std::printf("scene %d: %.0f game s, peak %ld KB\n", scene, seconds, r.peakKb);
    }
}

}  // namespace
}  // namespace simtest
