// The game as a player installs it. `cmake --install` puts this build into a prefix in the
// system's temp folder, outside the source and build trees, and the installed programs run from
// there with no content folder named: they must find the content under the prefix by their own
// place, and say so in one line when it is gone (the source tree stays on disk, so a lookup that
// fell back to it would otherwise pass). The Debian package is built from the same tree and
// checked with the Debian tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "sim_process.h"

namespace {

namespace fs = std::filesystem;
using simtest::Result;
using simtest::RunProgram;
using simtest::TempDir;

// The programs run without the variables that would name their folders for them.
const std::vector<std::string> kPlainEnv = {"-u",
                                            "VELORAN_CONTENT_DIR",
                                            "-u",
                                            "VELORAN_DATA_DIR",
                                            "SDL_VIDEODRIVER=offscreen",
                                            "SDL_AUDIODRIVER=dummy"};

bool Inside(const fs::path& file, const fs::path& folder) {
    const fs::path rel =
        fs::weakly_canonical(file).lexically_relative(fs::weakly_canonical(folder));
    return !rel.empty() && *rel.begin() != "..";
}

long Lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

/// This build installed under <temp>/usr.
struct Install {
    TempDir dir;
    std::string prefix = dir.path + "/usr";
    std::string content = prefix + "/share/veloran";
    std::string sim = prefix + "/bin/veloran-sim";
    std::string game = prefix + "/games/veloran";
    Result result = RunProgram(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix});
};

void ExpectInstalled(const Install& i) {
    ASSERT_EQ(i.result.code, 0) << i.result.out << i.result.err;
    ASSERT_FALSE(Inside(i.prefix, SOURCE_DIR));
    ASSERT_FALSE(Inside(i.prefix, BUILD_DIR));
}

/// The relative paths of the files under `root`, leaving out git's own files.
std::set<std::string> Files(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename().string().rfind(".git", 0) != 0)
            out.insert(e.path().lexically_relative(root).string());
    return out;
}

TEST(InstallTree, InstalledProgramsReadTheContentUnderThePrefix) {
    Install i;
    ExpectInstalled(i);
    EXPECT_EQ(Files(i.content), Files(SOURCE_DIR "/content"));

    TempDir data;
    // From inside the source tree a lookup relative to the working folder would find content.
    const fs::path before = fs::current_path();
    fs::current_path(SOURCE_DIR);
    Result validate = RunProgram(i.sim, {"validate"}, kPlainEnv);
    EXPECT_EQ(validate.code, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out.rfind(i.content + ": ", 0), 0u) << validate.out;
    EXPECT_NE(validate.out.find("no problems"), std::string::npos) << validate.out;

    Result run = RunProgram(i.sim, {"run", "--seconds", "3", "--bot", "basic"}, kPlainEnv);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Summary().value("content", ""), i.content) << run.out;
    EXPECT_GT(run.Summary().value("cars_spawned", 0), 0) << run.out;

    Result list = RunProgram(i.sim, {"list", "--scene", "1"}, kPlainEnv);
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_FALSE(list.Lines().empty());

    // The game in a window on SDL's offscreen driver: it starts, draws the logo scene and
    // writes its log into the data folder.
    // In a sanitizer build the driver modules SDL loads and unloads for the offscreen window
    // show up as leaks of unknown modules at exit; leaks are the in-process tests' business.
    const std::string shot = data.path + "/logo.png";
    std::vector<std::string> gameEnv = kPlainEnv;
    gameEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
    Result game = RunProgram(
        i.game, {"--data-dir", data.path, "--frames", "20", "--screenshot", shot}, gameEnv);
    EXPECT_EQ(game.code, 0) << game.err;
    EXPECT_EQ(game.err.find("content folder"), std::string::npos) << game.err;
    EXPECT_TRUE(fs::is_regular_file(shot));
    EXPECT_TRUE(fs::is_regular_file(data.path + "/veloran.log"));
    fs::current_path(before);
}

TEST(InstallTree, WithoutItsContentAnInstalledCopySaysSoInOneLine) {
    Install i;
    ExpectInstalled(i);
    const std::string moved = i.dir.path + "/elsewhere";
    fs::rename(i.content, moved);

    TempDir data;
    struct Case {
        std::string program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {i.sim, {"validate"}},
        {i.sim, {"run", "--seconds", "1"}},
        {i.sim, {"list", "--scene", "0"}},
        {i.game, {"--data-dir", data.path, "--frames", "5"}},
    };
    std::vector<std::string> env = kPlainEnv;
    env.push_back("ASAN_OPTIONS=detect_leaks=0");  // as above, for the game
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args[0]);
        Result r = RunProgram(c.program, c.args, env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("\"" + i.content + "\" does not exist"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }

    // A folder named on the command line or in the environment is still read.
    env.push_back("VELORAN_CONTENT_DIR=" + moved);
    Result fromEnv = RunProgram(i.sim, {"validate"}, env);
    EXPECT_EQ(fromEnv.code, 0) << fromEnv.out << fromEnv.err;
    EXPECT_EQ(fromEnv.out.rfind(moved + ": ", 0), 0u) << fromEnv.out;
    Result fromFlag =
        RunProgram(i.sim, {"run", "--seconds", "1", "--content-dir", moved}, kPlainEnv);
    EXPECT_EQ(fromFlag.code, 0) << fromFlag.err;
    EXPECT_EQ(fromFlag.Summary().value("content", ""), moved);
}

void RequireTool(const std::string& path, const char* package) {
    ASSERT_FALSE(path.empty() || path.find("NOTFOUND") != std::string::npos)
        << "the Debian checks need " << package << " (bash setup.sh installs it)";
}

TEST(DebianPackage, HoldsTheGameAndPassesTheDebianChecks) {
    RequireTool(TOOL_DPKG_DEB, "dpkg-dev");
    RequireTool(TOOL_DESKTOP_FILE_VALIDATE, "desktop-file-utils");
    RequireTool(TOOL_APPSTREAMCLI, "appstream");
    RequireTool(TOOL_LINTIAN, "lintian");

    TempDir out;
    Result pack = RunProgram(
        CPACK_PROGRAM, {"--config", BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", out.path});
    ASSERT_EQ(pack.code, 0) << pack.out << pack.err;
    std::string deb;
    for (const auto& e : fs::directory_iterator(out.path))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_EQ(fs::path(deb).filename().string().rfind("veloran_", 0), 0u) << deb;

    Result listing = RunProgram(TOOL_DPKG_DEB, {"-c", deb});
    ASSERT_EQ(listing.code, 0) << listing.err;
    for (const char* path :
         {"./usr/games/veloran", "./usr/bin/veloran-sim", "./usr/share/veloran/build.json",
          "./usr/share/veloran/Scenes/", "./usr/share/veloran/Localization/ja.txt",
          "./usr/share/applications/org.veloran.Veloran.desktop",
          "./usr/share/metainfo/org.veloran.Veloran.metainfo.xml",
          "./usr/share/icons/hicolor/scalable/apps/org.veloran.Veloran.svg",
          "./usr/share/icons/hicolor/48x48/apps/org.veloran.Veloran.png",
          "./usr/share/icons/hicolor/256x256/apps/org.veloran.Veloran.png",
          "./usr/share/man/man6/veloran.6.gz", "./usr/share/man/man6/veloran-sim.6.gz",
          "./usr/share/doc/veloran/copyright"})
        EXPECT_NE(listing.out.find(std::string(" ") + path + "\n"), std::string::npos) << path;

    // What a fresh machine needs besides the C and C++ runtimes.
    Result depends = RunProgram(TOOL_DPKG_DEB, {"-f", deb, "Depends"});
    ASSERT_EQ(depends.code, 0) << depends.err;
    for (const char* package :
         {"libsdl2-2.0-0", "libfreetype6", "libharfbuzz0b", "libbox2d", "libfmt", "fonts-noto-core",
          "fonts-noto-cjk", "libfontconfig1", "libfribidi0"})
        EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;

    // The desktop entry and the metadata as installed, out of the package itself.
    TempDir tree;
    ASSERT_EQ(RunProgram(TOOL_DPKG_DEB, {"-x", deb, tree.path}).code, 0);
    Result desktop =
        RunProgram(TOOL_DESKTOP_FILE_VALIDATE,
                   {tree.path + "/usr/share/applications/org.veloran.Veloran.desktop"});
    EXPECT_EQ(desktop.code, 0) << desktop.out << desktop.err;
    EXPECT_TRUE(desktop.out.empty() && desktop.err.empty()) << desktop.out << desktop.err;
    Result metainfo = RunProgram(
        TOOL_APPSTREAMCLI, {"validate", "--no-net",
                            tree.path + "/usr/share/metainfo/org.veloran.Veloran.metainfo.xml"});
    EXPECT_EQ(metainfo.code, 0) << metainfo.out << metainfo.err;

    Result lintian = RunProgram(TOOL_LINTIAN, {deb});
    EXPECT_EQ(lintian.code, 0) << lintian.out << lintian.err;
    std::istringstream lines(lintian.out);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E:", 0), 0u) << line;
}

}  // namespace
