// veloran's command line: --help lists the options and exits 0; a bad option stops the game with
// exit code 2 and one line that names it, before any window opens.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the real game binary through the shell and judges it by exit code, stdout and stderr.
// RunGame quotes each argument, gives the run a data folder of its own, reads stdout through a
// pipe and stderr from a temp file, and removes both temp paths before it returns an Outcome. The
// tests then compare that Outcome with what each option should give.
struct Outcome {
    // Stays -1 when popen fails, and is -1 too when the shell doesn't exit normally, so it can't
    // pass for an expected 0 or 2.
    int code = -1;
    std::string out, err;
};

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

/// Runs the game with `args`; stderr is folded into `err` through a temp file.
Outcome RunGame(const std::vector<std::string>& args) {
    char errFile[] = "/tmp/veloran-cli-XXXXXX";
    const int fd = mkstemp(errFile);
    // Only the unique name is needed; the shell opens the file again by that name.
    if (fd >= 0) close(fd);
    // The game never touches the player's own data folder from a test.
    char dataDir[] = "/tmp/veloran-cli-data-XXXXXX";
    const std::string data = mkdtemp(dataDir) ? dataDir : "/tmp";
    std::string cmd =
        "SDL_AUDIODRIVER=dummy VELORAN_DATA_DIR=" + Quote(data) + " " + Quote(VELORAN_GAME_BINARY);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>" + Quote(errFile);
    Outcome o;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
        const int status = pclose(p);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (FILE* e = std::fopen(errFile, "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, e)) > 0) o.err.append(buf, n);
        std::fclose(e);
    }
    std::remove(errFile);
    std::error_code ec;
    // When mkdtemp failed, data is /tmp itself, which must not be deleted.
    if (data != "/tmp") std::filesystem::remove_all(data, ec);
    return o;
}

TEST(GameCommandLine, HelpListsEveryOptionAndTheControls) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const Outcome o = RunGame({flag});
        EXPECT_EQ(o.code, 0);
        EXPECT_TRUE(o.err.empty()) << o.err;
        for (const char* option :
             {"--size", "--fullscreen", "--scene", "--locale", "--data-dir", "--content-dir",
              "--seed", "--frames", "--screenshot", "F11", "Alt+Enter", "Esc"})
            EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
}

TEST(GameCommandLine, BadOptionsExitTwoWithOneLineNamingThem) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // The cases cover an unknown option, values that are malformed or out of range, and values
    // that are absent or empty.
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},    {{"--size", "wide"}, "--size"},
        {{"--size", "10x10"}, "--size"},       {{"--scene", "-1"}, "--scene"},
        {{"--scene", "999"}, "--scene 999"},   {{"--seed", "x"}, "--seed"},
        {{"--frames", "0"}, "--frames"},       {{"--locale"}, "--locale"},
        {{"--locale", "!!"}, "--locale"},      {{"--data-dir"}, "--data-dir"},
        {{"--content-dir="}, "--content-dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome o = RunGame(c.args);
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        // Counting newlines also fails a message that lacks its final line break.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
}

}  // namespace
