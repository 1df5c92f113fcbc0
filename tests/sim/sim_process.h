#pragma once
// Runs veloran-sim (or another program) as a child process and collects its exit code, stdout
// and stderr.
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace simtest {

struct Result {
    int code = -1;
    std::string out, err;

    /// The stdout lines parsed as JSON (lines that do not parse are skipped).
    std::vector<nlohmann::json> Lines() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            // With exceptions off, a bad line gives a discarded value instead of throwing.
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) lines.push_back(std::move(j));
        }
        return lines;
    }
    // Null JSON when no line parsed.
    nlohmann::json Summary() const {
        auto lines = Lines();
        return lines.empty() ? nlohmann::json() : lines.back();
    }
};

/// A folder deleted with its contents when the object goes.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sim-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable buffer. An empty path marks
        // failure.
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    // Creates the file only when there are contents; otherwise it just names one.
    std::string File(const std::string& name, const std::string& contents = "") const {
        std::string p = path + "/" + name;
        if (!contents.empty()) std::ofstream(p) << contents;
        return p;
    }
    std::string path;
};

// An inner quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// Runs `program` with `args` through the shell and collects what it wrote; `env` holds
/// arguments for env(1) in front of it ("NAME=value", "-u", "NAME").
inline Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}) {
    static TempDir scratch;
    static int counter = 0;
    const std::string out = scratch.File(fmt::format("out{}.txt", counter));
    const std::string err = scratch.File(fmt::format("err{}.txt", counter++));
    std::string cmd = env.empty() ? "" : "env ";
    for (const std::string& e : env) cmd += Quote(e) + " ";
    cmd += Quote(program);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
    Result r;
    const int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(out), e(err);
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    r.out = so.str();
    r.err = se.str();
    return r;
}

#ifdef VELORAN_SIM_BINARY
inline Result RunSim(const std::vector<std::string>& args) {
    return RunProgram(VELORAN_SIM_BINARY, args);
}
#endif

}  // namespace simtest
