// Every city can be won: its recorded solution (tests/solutions/scene-<n>.txt, for the first ten
// cities also scene-<n>-3star.txt) replays to the result it was recorded for, at the pace of a
// person; a city left alone is always lost; and the player-like bot plays as a person does.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sim_process.h"

namespace simtest {
namespace {

using nlohmann::json;

constexpr int FirstCity = 3;
constexpr int ThreeStarCities = 10;  // the first ten cities have a three-star solution too

int SceneCount() {
    std::ifstream in(std::string(VELORAN_CONTENT_DIR) + "/build.json");
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("scenes")) return FirstCity + 1;
    return static_cast<int>(doc["scenes"].size());
}

struct Action {
    double time = 0;
    std::string kind;
    double x = 0, y = 0;
};

struct Script {
    std::string seed = "1";
    std::vector<Action> actions;
};

/// The actions of a recorded script and the game seed named in its header
/// ("# scene N seed K ...").
Script ReadScript(const std::string& path) {
    Script s;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (line.rfind("#", 0) == 0) {
            std::string w;
            while (words >> w)
                if (w == "seed" && (words >> s.seed)) break;
            continue;
        }
        Action a;
        if (words >> a.time >> a.kind >> a.x >> a.y) s.actions.push_back(a);
    }
    return s;
}

/// No two actions closer than 0.3 s, except the two taps of a double tap (presses on about the
/// same spot within half a second).
void ExpectHumanPace(const std::vector<Action>& actions) {
    for (size_t i = 1; i < actions.size(); ++i) {
        const Action &a = actions[i - 1], &b = actions[i];
        ASSERT_GE(b.time, a.time) << "line " << i + 1;
        if (b.time - a.time >= 0.3 - 1e-6) continue;
        const bool doubleTap = a.kind == "press" && b.kind == "press" && b.time - a.time <= 0.5 &&
                               std::hypot(b.x - a.x, b.y - a.y) < 1.0;
        EXPECT_TRUE(doubleTap) << "actions at " << a.time << " and " << b.time
                               << " come faster than a person acts";
    }
}

class City : public ::testing::TestWithParam<int> {};

TEST_P(City, RecordedSolutionsWinAtAPersonsPace) {
    const int scene = GetParam();
    struct Case {
        std::string suffix;
        int minStars, maxStars;
    };
    std::vector<Case> cases = {{"", 1, 3}};
    if (scene < FirstCity + ThreeStarCities) cases.push_back({"-3star", 3, 3});
    for (const Case& c : cases) {
        const std::string path =
            fmt::format("{}/solutions/scene-{}{}.txt", VELORAN_TEST_DIR, scene, c.suffix);
        SCOPED_TRACE(path);
        ASSERT_TRUE(std::filesystem::exists(path)) << "the city has no recorded solution";
        const Script script = ReadScript(path);
        ASSERT_FALSE(script.actions.empty());
        ExpectHumanPace(script.actions);
        Result r = RunSim({"run", "--scene", std::to_string(scene), "--seed", script.seed,
                           "--input", path, "--until-end"});
        ASSERT_EQ(r.code, 0) << r.err;
        const json s = r.Summary();
        EXPECT_EQ(s["status"], "Success") << s.dump();
        EXPECT_GE(s["stars"].get<int>(), c.minStars) << s.dump();
        EXPECT_LE(s["stars"].get<int>(), c.maxStars) << s.dump();
    }
}

TEST_P(City, IsLostWithoutInput) {
    Result r = RunSim({"run", "--scene", std::to_string(GetParam()), "--until-end"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Summary()["status"], "Failure") << r.Summary().dump();
}

std::vector<int> Cities() {
    std::vector<int> out;
    for (int i = FirstCity; i < SceneCount(); ++i) out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Build, City, ::testing::ValuesIn(Cities()),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Scene" + std::to_string(p.param);
                         });

// The player-like bot, watched on a city with double-tap lights and one with a train: it waits
// a reaction time before its first tap, never acts faster than a person, taps near the light
// but not on its centre, and what it did replays as a script to the same end.
TEST(HumanBot, PlaysAtAPersonsPaceAndItsRecordingReplays) {
    for (const int scene : {7, 11, 25}) {
        SCOPED_TRACE(scene);
        TempDir dir;
        const std::string rec = dir.File("rec.txt");
        Result r = RunSim({"run", "--scene", std::to_string(scene), "--bot", "human", "--seed", "3",
                           "--until-end", "--events", "--record", rec});
        ASSERT_EQ(r.code, 0) << r.err;
        const Script script = ReadScript(rec);
        ASSERT_FALSE(script.actions.empty());
        EXPECT_EQ(script.seed, "3");
        ExpectHumanPace(script.actions);

        double started = -1, firstCue = -1;
        std::map<std::string, std::pair<double, double>> lights;  // name -> position
        for (const json& l : r.Lines()) {
            if (l.value("kind", "") == "game" && l.value("name", "") == "GameStarted")
                started = l["t"].get<double>();
            if (firstCue < 0 && l.value("kind", "") == "car" && l.value("name", "") == "spawn")
                firstCue = l["t"].get<double>();
        }
        ASSERT_GE(started, 0);
        // No car stands at a light before it has driven there: the first tap is seconds late.
        EXPECT_GE(script.actions.front().time, std::max(started, firstCue) + 0.6);

        Result list = RunSim({"list", "--scene", std::to_string(scene)});
        for (const json& o : list.Lines())
            if (o.value("path", "").rfind("Light ", 0) == 0 &&
                o.value("path", "").find('/') == std::string::npos)
                lights[o["path"]] = {o["position"][0], o["position"][1]};
        ASSERT_FALSE(lights.empty());
        int exact = 0, near = 0;
        for (const Action& a : script.actions) {
            if (a.kind != "press") continue;
            double best = 1e9;
            for (const auto& [name, p] : lights)
                best = std::min(best, std::hypot(a.x - p.first, a.y - p.second));
            if (best < 1e-3) ++exact;
            if (best < 0.6) ++near;
        }
        EXPECT_EQ(exact, 0) << "a person's taps are a little off";
        EXPECT_GT(near, 0);

        Result replay = RunSim({"run", "--scene", std::to_string(scene), "--seed", "3", "--input",
                                rec, "--until-end"});
        ASSERT_EQ(replay.code, 0) << replay.err;
        EXPECT_EQ(replay.Summary()["status"], r.Summary()["status"]);
        EXPECT_EQ(replay.Summary()["score"], r.Summary()["score"]);
        EXPECT_EQ(replay.Summary()["stars"], r.Summary()["stars"]);
    }
}

// The player-like bot looks after police cars: in these games of the police cities a player who
// let a light go across a police car's way, or sent cars on into one standing in a junction,
// crashed it and lost the level on the spot.
TEST(HumanBot, LetsPoliceCarsThrough) {
    const std::pair<int, int> games[] = {{23, 3}, {23, 5}, {25, 2}, {25, 4}, {27, 6}, {27, 7}};
    for (const auto& [scene, seed] : games) {
        SCOPED_TRACE(fmt::format("scene {} seed {}", scene, seed));
        Result r = RunSim({"run", "--scene", std::to_string(scene), "--bot", "human", "--seed",
                           std::to_string(seed), "--until-end"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.Summary()["status"], "VIPCrashed") << r.Summary().dump();
    }
}

}  // namespace
}  // namespace simtest
