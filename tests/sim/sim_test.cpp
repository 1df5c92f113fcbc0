// veloran-sim from outside: argument errors, scripted taps on a light, the bot playing a level,
// the goal screen's start modes, screenshots and a repeatable event log on every scene.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <fmt/ranges.h>

#include "sim_process.h"

namespace simtest {
namespace {

using nlohmann::json;

// Runs the simulator through RunSim and judges it by its exit code, its stderr text and the JSON
// lines on its stdout. Tests either name a scene of the real build by its index or take Level(), a
// Fixture shared by the whole process, whose Args() puts the command, the content folder and the
// scene in front of a test's own options. Events() then picks lines of one kind out of the log,
// while Summary() gives the closing totals. Tests that write scripts, screenshots or progress do
// so in a TempDir of their own, so they do not depend on each other's order.
int SceneCount() {
    std::ifstream in(std::string(VELORAN_CONTENT_DIR) + "/build.json");
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw,
    // and the count is then 0.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("scenes")) return 0;
    return static_cast<int>(doc["scenes"].size());
}

/// A content folder with the real content and, after the build's scenes, a small level of two
/// crossing one-way streets with a light on each (tests/sim/fixtures/crossing.scene.json).
struct Fixture {
    // Holds the tree that `content` points into, so the fixture must outlive every run that is
    // given its arguments.
    TempDir dir;
    std::string content;
    // Build index of the added level. It equals the number of real scenes, so with 20 scenes (0 to
    // 19) the level is 20.
    int scene = -1;
    // Object name in the crossing level. Scripts aim at it with press-object and light events
    // carry it as their name, so it must match the scene file.
    const std::string light = "Light East";

    /// `sceneText`: the level's scene file (by default the crossing level).
    explicit Fixture(const std::string& sceneText = "") {
        namespace fs = std::filesystem;
        const fs::path real = VELORAN_CONTENT_DIR;
        const fs::path root = fs::path(dir.path) / "content";
        // Scenes is a real folder, not a link, because the extra level is written into it; through
        // a link the file would land in the real content.
        fs::create_directories(root / "Scenes");
        // The other folders are only read, so a link to each is enough. Loose files at the top
        // level are not carried over.
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.is_directory() && entry.path().filename() != "Scenes")
                fs::create_directory_symlink(entry.path(), root / entry.path().filename());
        std::ifstream in(real / "build.json");
        // Unlike SceneCount(), this parse throws on bad JSON: without a scene list there is no
        // fixture to build.
        json build = json::parse(in);
        // Each scene keeps its relative path and its place in the list, so a build index means the
        // same scene here as in the real content.
        for (const json& path : build["scenes"])
            fs::create_symlink(real / path.get<std::string>(), root / path.get<std::string>());
        // Taken before the new entry is pushed, when the size is still the index that entry will
        // get.
        scene = static_cast<int>(build["scenes"].size());
        const std::string file = fmt::format("Scenes/{}.scene.json", scene);
        if (sceneText.empty())
            fs::copy_file(fs::path(VELORAN_TEST_DIR) / "sim/fixtures/crossing.scene.json",
                          root / file);
        else
            std::ofstream(root / file) << sceneText;
        build["scenes"].push_back(file);
        // Written as a new file under the temporary root, leaving the real build.json as it was.
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // run reads it.
        std::ofstream(root / "build.json") << build.dump();
        content = root.string();
    }
    // The command comes first and `more` last: {"--seconds", "2"} becomes run --content-dir
    // <content> --scene <n> --seconds 2. A caller may replace element 0 to use another command
    // with the same scene.
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> a = {"run", "--content-dir", content, "--scene",
                                      std::to_string(scene)};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

// Built on the first call and then reused, so the links are made once per process. Callers get a
// const reference and must not write into its content folder.
const Fixture& Level() {
    static Fixture f;
    return f;
}

// Keeps log order and returns copies, so the result stays valid after the parsed lines are gone. A
// line without a kind reads as "" and does not match a named kind.
std::vector<json> Events(const Result& r, const std::string& kind) {
    std::vector<json> out;
    for (const json& l : r.Lines())
        if (l.value("kind", "") == kind) out.push_back(l);
    return out;
}

// Every case must end with code 2, a single line on stderr that names the problem, and nothing on
// stdout.
TEST(SimArguments, BadArgumentsExitTwoWithAOneLineMessage) {
    TempDir dir;
    const std::string badScript = dir.File("bad.txt", "# taps\n1.0 press 1 2\n2.0 jump 3 4\n");
    const std::string badHold = dir.File("hold.txt", "1.0 hold 1 2\n");
    // The C library's strtod reads 0x10 as 16, so a plain conversion would accept it. The
    // simulator has to refuse hexadecimal in times, points and option values alike.
    const std::string hexTime = dir.File("hex.txt", "0x10 press 1 2\n");
    const std::string hexPoint = dir.File("hexpoint.txt", "1.0 press 0x1 2\n");
    // A regular file used below as if it were a folder, so the screenshot path under it cannot be
    // opened.
    const std::string notAFolder = dir.File("file.txt", "x");
    struct Case {
        std::vector<std::string> args;
        std::string fragment;  // the message must name the problem
    };
    const Case cases[] = {
        {{"run", "--scene", "x"}, "--scene"},
        {{"run", "--scene", "9999"}, "--scene 9999"},
        {{"run", "--seconds", "-1"}, "--seconds"},
        {{"run", "--seconds"}, "--seconds needs a value"},
        {{"run", "--fps", "0"}, "--fps"},
        {{"run", "--seed", "-3"}, "--seed"},
        {{"run", "--start", "fast"}, "--start"},
        {{"run", "--bot", "smart"}, "--bot"},
        {{"run", "--locale", "!!"}, "--locale"},
        {{"run", "--screenshot", "5"}, "--screenshot"},
        {{"run", "--size", "12x5"}, "--size"},
        {{"run", "--size", "wide"}, "--size"},
        {{"run", "--until-end=yes"}, "--until-end"},
        {{"run", "--frobnicate"}, "--frobnicate"},
        {{"run", "--input", dir.path + "/missing.txt"}, "missing.txt"},
        {{"run", "--input", badScript}, "bad.txt:3: unknown action \"jump\""},
        {{"run", "--input", badHold}, "hold.txt:1: hold wants"},
        {{"run", "--input", hexTime}, "hex.txt:1: \"0x10\" is not a time in seconds"},
        {{"run", "--input", hexPoint}, "hexpoint.txt:1:"},
        {{"run", "--seconds", "0x10"}, "--seconds wants a non-negative number, not \"0x10\""},
        {{"run", "--seconds", "inf"}, "--seconds"},
        {{"run", "--screenshot", "0x1:a.png"}, "--screenshot"},
        {{"run", "--screenshot", "1:" + dir.path + "/none/a.png"}, "cannot be written"},
        {{"run", "--screenshot", "1:" + notAFolder + "/a.png"}, "cannot be written"},
        {{"list", "--scene", "9999"}, "--scene 9999"},
        {{"list", "--what"}, "--what"},
        {{}, "no command given"},
        {{"jump"}, "unknown command \"jump\""},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"validate", "a", "b"}, "validate"},
    };
    for (const Case& c : cases) {
        Result r = RunSim(c.args);
        // back() on an empty vector is undefined, and one case has no arguments at all.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
        // One newline means the message is ended properly and does not spill onto a second line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(SimArguments, HelpGoesToStdoutAndExitsZero) {
    // The last case shows that --help wins over a command that could otherwise run: it prints the
    // usage and no event or summary lines.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"run", "--scene", "3", "--help"}}) {
        SCOPED_TRACE(args.back());
        Result r = RunSim(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.err.empty()) << r.err;
        // rfind with position 0 can only match at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind("usage: veloran-sim <command>", 0), 0u) << r.out;
        for (const char* word :
             {"run", "list", "validate", "--scene", "--seconds", "--until-end", "--fps", "--seed",
              "--start", "--input", "--bot", "--events", "--screenshot", "--data-dir", "--locale",
              "--content-dir", "--verbose", "--version"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    Result version = RunSim({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("veloran-sim ", 0), 0u) << version.out;
}

TEST(SimList, EveryObjectOnceWithItsPathAndComponents) {
    for (int i = 0; i < SceneCount(); ++i) {
        SCOPED_TRACE(i);
        Result r = RunSim({"list", "--scene", std::to_string(i)});
        ASSERT_EQ(r.code, 0) << r.err;
        std::map<std::string, int> seen;
        for (const json& o : r.Lines()) {
            for (const char* key :
                 {"path", "name", "tag", "layer", "active", "position", "components"})
                EXPECT_TRUE(o.contains(key)) << key << " in " << o.dump();
            const std::string path = o["path"], name = o["name"];
            EXPECT_EQ(path.substr(path.size() - name.size()), name);
            // A child's parent was printed before it.
            const size_t slash = path.rfind('/');
            // For "A/B/C" the text before the last slash is "A/B", which must already be in
            // `seen`. A root object has no slash and nothing to look up.
            if (slash != std::string::npos) {
                EXPECT_TRUE(seen.count(path.substr(0, slash))) << path;
            }
            ++seen[path];
            EXPECT_EQ(o["position"].size(), 2u);
            // Component names are printed bare, without a C++ namespace in front.
            for (const json& c : o["components"])
                EXPECT_EQ(c.get<std::string>().find("::"), std::string::npos) << c;
        }
    }
}

TEST(SimRun, LogIsStampedByTheHeadlessClockAndEndsWithTheSummary) {
    // 2 s at 50 frames a second make 100 frames, the number the summary must show. A line of frame
    // 25 must carry t = 0.5.
    Result r = RunSim({"run", "--scene", "0", "--seconds", "2", "--fps", "50", "--events"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    // Stops one short of the end, because the last line is the summary and is checked on its own.
    // The non-empty check above keeps lines.back() valid.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const json& l = lines[i];
        for (const char* key : {"t", "game_t", "frame", "kind", "name"})
            ASSERT_TRUE(l.contains(key)) << l.dump();
        EXPECT_DOUBLE_EQ(l["t"].get<double>(), l["frame"].get<double>() / 50.0) << l.dump();
        EXPECT_NE(l["kind"], "summary");
    }
    const json s = lines.back();
    EXPECT_EQ(s["kind"], "summary");
    EXPECT_EQ(s["status"], "running");
    EXPECT_DOUBLE_EQ(s["sim_seconds"].get<double>(), 2.0);
    EXPECT_EQ(s["frame"], 100);
    for (const char* key : {"score", "angry", "accidents", "stars", "saved", "cars_spawned",
                            "wall_seconds", "log_hash"})
        EXPECT_TRUE(s.contains(key)) << key;
    EXPECT_EQ(Events(r, "scene").front()["name"], "load");
}

TEST(SimRun, ScreenshotsArePngFilesOfTheRequestedFrames) {
    TempDir dir;
    const std::string a = dir.path + "/a.png", b = dir.path + "/b.png";
    Result r = RunSim({"run", "--scene", "1", "--seconds", "1.5", "--screenshot", "0.5:" + a,
                       "--screenshot", "1:" + b});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& f : {a, b}) {
        std::ifstream in(f, std::ios::binary);
        // Zeroed so that a missing or short file fails the comparison instead of comparing
        // leftover memory.
        char sig[8] = {};
        in.read(sig, 8);
        // A PNG signature starts with the byte 0x89 and then the letters PNG, hence the offset of
        // one.
        EXPECT_EQ(std::string(sig + 1, 3), "PNG") << f;
    }
}

TEST(SimRun, ShotsHaveTheAskedSizeAndShowTheGoalScreensBlur) {
    // The goal screen of level 1 in both orientations. Behind its card lies the blurred
    // playfield as in the game.
    struct Case {
        const char* size;
        int width, height;
    };
    for (const Case& c : {Case{"720x1280", 720, 1280}, Case{"1280x720", 1280, 720}}) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const std::string shot = dir.path + "/goal.png";
        // Start mode "none" leaves the level unstarted, so the goal screen is still up when the
        // shot is taken at 0.8 s.
        Result r = RunSim({"run", "--scene", "3", "--start", "none", "--seconds", "1", "--size",
                           c.size, "--screenshot", "0.8:" + shot});
        ASSERT_EQ(r.code, 0) << r.err;
        int w = 0, h = 0, n = 0;
        // The last argument asks for three channels whatever the file holds, so a pixel is 3 bytes
        // below; `n` only reports the file's own count.
        unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
        ASSERT_TRUE(px);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // A strip along the left edge, clear of the card: the blur leaves no sharp edge there
        // (a veil over the sharp map keeps every kerb and block), and no white wash.
        auto lum = [&](int x, int y) {
            const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
            // Plain mean of the three channels scaled to 0..1: white gives 765 / 765 = 1.
            return (p[0] + p[1] + p[2]) / (3.0 * 255);
        };
        double sum = 0, steepest = 0;
        int count = 0;
        // Every second row is enough. Stopping at y + 1 < h keeps the row below readable, and at
        // width 720 the strip is columns 0 to 35, so x + 1 stays inside too.
        for (int y = 0; y + 1 < h; y += 2)
            for (int x = 0; x < w / 20; ++x) {
                sum += lum(x, y);
                ++count;
                // Largest brightness step from a pixel to its right or lower neighbour, over the
                // whole strip.
                steepest = std::max({steepest, std::fabs(lum(x, y) - lum(x + 1, y)),
                                     std::fabs(lum(x, y) - lum(x, y + 1))});
            }
        // Freed before the limits are checked; nothing after this reads the pixels.
        stbi_image_free(px);
        EXPECT_LT(sum / count, 0.6);
        // 0.05 of full scale is about 13 of 255 levels between neighbouring pixels.
        EXPECT_LT(steepest, 0.05);
    }
}

TEST(SimLight, ScriptedTapsDriveTheLightThroughItsStates) {
    const Fixture& level = Level();
    struct Case {
        const char* script;
        std::vector<std::string> states;  // light changes after the first tap, in order
        std::vector<std::string> sounds;
    };
    // The level takes input half a second after the start; a second tap inside the double-tap
    // window (0.5 s) turns the light green, a later one closes it again.
    const Case cases[] = {
        {"1.0 press-object {0}\n2.0 press-object {0}\n",
         {"Yellow", "Red"},
         {"OnYellowLight", "OnRedLight"}},
        {"1.0 press-object {0}\n1.2 press-object {0}\n",
         {"Yellow", "Green"},
         {"OnYellowLight", "OnGreenLight"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // {0} in the case's text becomes the light's name. The format string is picked at run
        // time, so fmt needs runtime() to accept it.
        const std::string script =
            dir.File("taps.txt", fmt::format(fmt::runtime(c.script), level.light));
        SCOPED_TRACE(c.script);
        // 2.4 s leaves 0.4 s after the later of the second taps, at 2.0 s, for the light to change
        // and be logged.
        Result r = RunSim(level.Args({"--seconds", "2.4", "--input", script, "--events"}));
        ASSERT_EQ(r.code, 0) << r.err;
        double firstTap = -1;
        for (const json& in : Events(r, "input"))
            if (in.value("source", "") == "script" && firstTap < 0) {
                firstTap = in["t"];
                EXPECT_FALSE(in.contains("missing")) << in.dump();
            }
        // Also fails when no scripted tap was logged, since firstTap is then still -1.
        ASSERT_GE(firstTap, 1.0);
        std::vector<std::string> states, sounds;
        for (const json& l : Events(r, "light"))
            if (l["name"] == level.light && l["t"].get<double>() >= firstTap)
                states.push_back(l["state"]);
        for (const json& s : Events(r, "sound")) {
            const std::string n = s["name"];
            if (s["t"].get<double>() >= firstTap && n.find("Light") != std::string::npos)
                sounds.push_back(n);
        }
        // A car may close an armed yellow light before the second tap; the states still begin
        // with the tap's yellow and never skip it.
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), "Yellow");
        if (states.size() >= 2 && states[1] == c.states[1]) {
            EXPECT_EQ(states, c.states);
            EXPECT_EQ(sounds, c.sounds);
        } else {
            ADD_FAILURE() << "states after the taps: " << fmt::format("{}", fmt::join(states, ","));
        }
    }
}

TEST(SimRun, ActionsBeyondTheRunNeverCome) {
    // Times too late for the frame counter wait for ever: nothing happens early.
    const Fixture& level = Level();
    TempDir dir;
    // At even one frame a second, 1e30 s is far above the largest 64-bit integer (about 9.2e18),
    // so a careless conversion to a frame number could turn it into an early one.
    const std::string script = dir.File(
        "late.txt", fmt::format("1.0 press 0 0\n1e30 press-object {0}\n1e300 back\n", level.light));
    Result r = RunSim(level.Args({"--seconds", "2", "--input", script, "--events"}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<json> inputs;
    for (const json& in : Events(r, "input"))
        if (in.value("source", "") == "script") inputs.push_back(in);
    // Must stop the test on failure, because inputs[0] is read next.
    ASSERT_EQ(inputs.size(), 1u) << "only the press at 1 s comes";
    EXPECT_EQ(inputs[0]["name"], "press");
    // An action may fall on a frame after its time but not on one before it.
    EXPECT_GE(inputs[0]["t"].get<double>(), 1.0);
}

TEST(SimRun, StartModesOfTheGoalScreen) {
    const Fixture& level = Level();
    struct Case {
        const char* start;
        bool started, chaos;
    };
    // A fresh data folder has no stars, so the chaos button only shows its page.
    const Case cases[] = {{"normal", true, false}, {"none", false, false}, {"chaos", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Result r = RunSim(level.Args({"--seconds", "1", "--start", c.start, "--events"}));
        ASSERT_EQ(r.code, 0) << r.err;
        bool started = false, chaos = false;
        // The flags gather over all game events, so the order and number of these events do not
        // matter.
        for (const json& g : Events(r, "game")) {
            started |= g["name"] == "GameStarted";
            chaos |= g["name"] == "ActivateChaosMode";
        }
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(chaos, c.chaos);
        // Asking for a closed chaos mode says so on one line; the run goes on.
        if (std::string(c.start) == "chaos") {
            EXPECT_NE(r.err.find("chaos mode is not open"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // The refusal is only a notice: the exit code stays 0 and the full second is still
            // played.
            EXPECT_DOUBLE_EQ(r.Summary()["sim_seconds"].get<double>(), 1.0);
        } else {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
}

TEST(SimBot, PlaysALevelToItsEnd) {
    const Fixture& level = Level();
    TempDir data;
    // --until-end stops the run once the level is over; 900 s is only the ceiling for a bot that
    // gets stuck.
    Result r = RunSim(level.Args({"--bot", "basic", "--until-end", "--seconds", "900", "--events",
                                  "--data-dir", data.path}));
    ASSERT_EQ(r.code, 0) << r.err;
    const json s = r.Summary();
    // Tells a run that hit the ceiling apart from one that was lost, which the next check catches.
    ASSERT_NE(s["status"], "running") << s.dump();
    EXPECT_EQ(s["status"], "Success") << s.dump();
    std::optional<json> end;
    int botActions = 0;
    for (const json& l : r.Lines()) {
        if (l.value("kind", "") == "game" && l["name"] == "LevelCompleted") end = l;
        if (l.value("kind", "") == "input" && l.value("source", "") == "bot") ++botActions;
    }
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)["crossed"], (*end)["needed"]);
    EXPECT_GE(s["stars"].get<int>(), 1);
    EXPECT_GT(botActions, 0);
    // The run stopped 4 s after the end.
    EXPECT_NEAR(s["sim_seconds"].get<double>() - (*end)["t"].get<double>(), 4.0, 0.05);
    // The result was stored in the data folder given.
    EXPECT_EQ(s["saved"], (*end)["saved"]);
    EXPECT_FALSE(s["saved"].get<std::string>().empty());
    EXPECT_TRUE(std::filesystem::exists(data.path + "/progress.ank"));
}

TEST(SimBot, APlayerWhoReactsLateStillWinsTheCity) {
    // The late player acts a second and a half after it sees a car wait or a wreck stand; the
    // city must still be won, and its first tap comes that much after the prompt one's.
    for (const char* scene : {"3", "5"}) {
        SCOPED_TRACE(scene);
        // Time of the bot's first input, or -1 if it did nothing.
        auto firstPress = [](const Result& r) {
            for (const json& l : r.Lines())
                if (l.value("kind", "") == "input" && l.value("source", "") == "bot")
                    return l["t"].get<double>();
            return -1.0;
        };
        // Only the first tap of this run is used, so 20 s will do and the level need not end.
        Result prompt =
            RunSim({"run", "--scene", scene, "--bot", "basic", "--seconds", "20", "--events"});
        Result late = RunSim({"run", "--scene", scene, "--bot", "late", "--until-end", "--seconds",
                              "600", "--events"});
        ASSERT_EQ(late.code, 0) << late.err;
        const json s = late.Summary();
        EXPECT_EQ(s["status"], "Success") << s.dump();
        EXPECT_GE(s["stars"].get<int>(), 1);
        ASSERT_GT(firstPress(prompt), 0);
        // Leaves 0.1 s of slack on the 1.5 s delay: if the prompt bot taps at 6.0 s, the late one
        // may not tap before 7.4 s. A late bot that never taps gives -1 and fails here as well.
        EXPECT_GE(firstPress(late), firstPress(prompt) + 1.4);
    }
}

TEST(SimBot, PlaysEveryLevelOfTheBuildToAnEnd) {
    // Level scenes start at build index 3; whatever the result, the bot brings each to its end.
    for (int i = 3; i < SceneCount(); ++i) {
        SCOPED_TRACE(i);
        Result r = RunSim({"run", "--scene", std::to_string(i), "--bot", "basic", "--until-end",
                           "--seconds", "900"});
        ASSERT_EQ(r.code, 0) << r.err;
        const json s = r.Summary();
        // A lost level is accepted here; only one still undecided after 900 s is not.
        EXPECT_NE(s["status"], "running") << s.dump();
        EXPECT_GT(s["cars_spawned"].get<int>(), 0);
    }
}

TEST(SimDeterminism, SameInputsGiveTheSameLogOnEveryScene) {
    const Fixture& level = Level();
    // An index of 0 would mean the build listed no scenes, and the loop would then cover only the
    // crossing level.
    ASSERT_GT(level.scene, 0);
    // Every scene of the build, and the crossing level after them.
    for (int i = 0; i <= level.scene; ++i) {
        SCOPED_TRACE(i);
        TempDir data;
        const std::vector<std::string> args = {
            "run",   "--content-dir", level.content, "--scene", std::to_string(i),
            "--bot", "basic",         "--seconds",   "60",      "--seed",
            "7",     "--events"};
        // The second run differs from the first in its data folder alone, so any other difference
        // in the log comes from the simulator.
        std::vector<std::string> withData = args;
        withData.insert(withData.end(), {"--data-dir", data.path});
        Result a = RunSim(args), b = RunSim(withData);
        ASSERT_EQ(a.code, 0) << a.err;
        ASSERT_EQ(b.code, 0) << b.err;
        EXPECT_EQ(a.Summary()["log_hash"], b.Summary()["log_hash"]);
        // Everything before the summary is the same, line for line, apart from the data folder
        // named in log lines.
        auto la = a.Lines(), lb = b.Lines();
        // Equal lengths must hold before the loop indexes both lists with the same k.
        ASSERT_EQ(la.size(), lb.size());
        // The summary is left out because it holds wall_seconds, real time that differs from run
        // to run.
        for (size_t k = 0; k + 1 < la.size(); ++k) {
            if (la[k].value("kind", "") == "log") continue;
            ASSERT_EQ(la[k], lb[k]) << k;
        }
    }
    // The hash does see the play: another seed spawns other cars.
    Result x = RunSim(level.Args({"--bot", "basic", "--seconds", "60", "--seed", "7"}));
    Result y = RunSim(level.Args({"--bot", "basic", "--seconds", "60", "--seed", "8"}));
    EXPECT_NE(x.Summary()["log_hash"], y.Summary()["log_hash"]);
}

TEST(SimRun, SceneThatDoesNotLoadExitsOneWithTheReasonInRunAndList) {
    const Fixture broken("{\"objects\": [\n  {\"name\": \"A\", \"x\": 1e999}\n]}");
    std::vector<std::string> list = broken.Args({});
    // Swaps the command and keeps the content folder and scene, so both commands meet the same
    // broken file.
    list[0] = "list";
    for (const std::vector<std::string>& args : {broken.Args({"--seconds", "5"}), list}) {
        SCOPED_TRACE(args[0]);
        Result r = RunSim(args);
        // Code 1, not 2: the arguments are well formed and the failure lies in what they point to.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("did not load"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("line 2, column 26: number overflow"), std::string::npos) << r.err;
        // Not even a summary is printed when the scene fails to load.
        EXPECT_EQ(r.out, "");
    }
}

TEST(SimRun, ScreenshotThatCannotBeWrittenExitsOne) {
    TempDir dir;
    const std::string good = dir.path + "/a.png";
    // The folder exists, but the file name is taken by a folder.
    std::filesystem::create_directory(dir.path + "/b.png");
    Result r = RunSim({"run", "--scene", "1", "--seconds", "1", "--screenshot", "0.5:" + good,
                       "--screenshot", "0.5:" + dir.path + "/b.png"});
    // The parent folder exists, so the path passes the check on arguments that would give code 2;
    // the failure only appears when the file is written.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("b.png\" was not written"), std::string::npos) << r.err;
    // One failed shot must not cost the other one, asked for at the same moment, or the summary.
    EXPECT_TRUE(std::filesystem::is_regular_file(good));
    EXPECT_EQ(r.Summary()["kind"], "summary");
}

TEST(SimRun, SavedIsWhatTheFileHoldsWhenTheDiskIsFull) {
    // No file of the data folder can grow (a full disk); the run itself goes on.
    const Fixture& level = Level();
    TempDir data, scratch;
    // Passing the file size limit normally kills a process with SIGXFSZ. Ignoring the signal,
    // which lasts across exec, turns it into a failed write that the simulator can handle. After
    // sh -c the first word is $0, here the binary, and the rest are its arguments.
    std::string cmd = "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"";
    std::string line = "( sh -c " + Quote(cmd) + " " + Quote(VELORAN_SIM_BINARY);
    for (const std::string& a :
         level.Args({"--bot", "basic", "--until-end", "--seconds", "900", "--data-dir", data.path}))
        line += " " + Quote(a);
    const std::string out = scratch.path + "/out", err = scratch.path + "/err";
    // The limit would also stop output redirected to files, so both streams go through pipes to
    // cat processes outside it. The order matters: 2>&1 ties stderr to the inner pipe first, then
    // 1>&3 moves stdout to the outer one.
    line += " 2>&1 1>&3 3>&- | cat >" + Quote(err) + " ) 3>&1 | cat >" + Quote(out);
    // A pipeline reports its last command, so this is the status of cat. How the simulator fared
    // is read from its summary.
    ASSERT_EQ(std::system(line.c_str()), 0);
    Result r;
    std::ifstream o(out);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    const json s = r.Summary();
    ASSERT_EQ(s["status"], "Success") << r.out;
    EXPECT_GE(s["stars"].get<int>(), 1);
    // The level is won, but nothing reached the disk, so the summary must not claim a saved
    // result.
    EXPECT_EQ(s["saved"], "") << s.dump();
}

TEST(SimRun, AfterPlayNextOrPlayAgainTheSummaryIsTheLevelPlayedLast) {
    // The bot wins the first level (about 36 s); a person presses a button of the end screen a
    // little later, and the bot plays on in the level that follows.
    const struct {
        const char* button;
        int scene;
        const char* saved;  // what the progress file holds for that level
    } cases[] = {{"PlayNext", 4, "ZeroStar"}, {"PlayAgain", 3, "ThreeStar"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TempDir dir;
        // No --until-end here: the run has to go on past the win so that the click at 38.2 s finds
        // the end screen, with almost 12 s left for the level after it.
        const std::string script = dir.File("next.txt", fmt::format("38.2 click {}\n", c.button));
        Result r = RunSim({"run", "--scene", "3", "--bot", "basic", "--input", script, "--seconds",
                           "50", "--events"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::optional<json> first;
        int botActions = 0, spawnedInTheNext = 0, starts = 0;
        bool next = false;
        for (const json& l : r.Lines()) {
            const std::string kind = l.value("kind", "");
            // Keeps the first completion only, the win that comes before the button.
            if (kind == "game" && l["name"] == "LevelCompleted" && !first) first = l;
            if (kind == "game" && l["name"] == "GameStarted") ++starts;
            // The first level also logs an "active" scene, near the start; the 38 s bound singles
            // out the one that follows the click. From then on bot actions and spawned cars are
            // counted for the new level.
            if (kind == "scene" && l["name"] == "active" && l["t"].get<double>() > 38) next = true;
            if (next && kind == "input" && l.value("source", "") == "bot") ++botActions;
            if (next && kind == "car" && l["name"] == "spawn") ++spawnedInTheNext;
        }
        ASSERT_TRUE(first);
        EXPECT_EQ((*first)["status"], "Success");
        EXPECT_FALSE((*first)["saved"].get<std::string>().empty());
        ASSERT_TRUE(next);
        EXPECT_EQ(starts, 2);  // the level that follows is started as the first was
        const json s = r.Summary();
        // PlayNext leads from scene 3 to 4, PlayAgain back to 3.
        EXPECT_EQ(s["scene"], c.scene) << s.dump();
        EXPECT_EQ(s["status"], "running");
        EXPECT_EQ(s["stars"], 0);
        // Read for the current level, not the one won before: scene 4 has no result yet, while
        // scene 3 keeps the three stars of the first win even though this second game shows 0.
        EXPECT_EQ(s["saved"], c.saved);
        // The count starts afresh with the level, so cars of the first game must not be in it.
        EXPECT_EQ(s["cars_spawned"], spawnedInTheNext);
        EXPECT_GT(botActions, 0);
    }
}

}  // namespace
}  // namespace simtest
