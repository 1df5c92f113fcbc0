// veloran-sim run [options]: plays a level without a window on the headless clock, with
// scripted input or the built-in bot, and writes what happened as an event log (JSON Lines).
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "Game/Level/GameManager.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/LevelState.h"
#include "Game/Level/SceneLoader.h"
#include "Game/Traffic/CarStatus.h"
#include "Game/Traffic/Cars.h"
#include "ViruVeveva/FileUtils/Nrbf.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "boot.h"
#include "commands.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "event_json.h"
#include "sim_bot.h"
#include "sim_events.h"
#include "sim_human.h"
#include "sim_input.h"
#include "sim_options.h"

#if __has_include("UI/GoalScreen.h")
#include "UI/GoalScreen.h"
// Without that header Starter still compiles, but its BeforeFrame presses nothing and logs
// nothing.
#define VELORAN_SIM_GOALSCREEN 1
#endif

namespace sim {

namespace {

int BadArguments(const std::string& message) {
    std::fputs(fmt::format("veloran-sim run: {}\n", message).c_str(), stderr);
    return 2;
}

/// A fresh empty folder under the system's temp folder; empty on failure.
std::string MakeTempFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // Falls back to a fixed folder when the system cannot name its own.
    if (ec) base = "/tmp";
    std::string pattern = (base / "veloran-sim-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern holds the real path once
    // the call succeeds.
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

const char* StatusName(Veloran::EndGameInfo::EndGameStatus s) {
    switch (s) {
        case Veloran::EndGameInfo::EndGameStatus::Success:
            return "Success";
        case Veloran::EndGameInfo::EndGameStatus::VIPCrashed:
            return "VIPCrashed";
        case Veloran::EndGameInfo::EndGameStatus::Failure:
            return "Failure";
    }
    // Reached only by a value outside the enumerators, which is reported as a failure.
    return "Failure";
}

/// The state the progress file on disk holds for the current level, by name ("" when the file
/// is missing, unreadable or holds nothing for it). Read from the file, not from memory, so a
/// save that failed shows as such.
std::string StoredLevelState() {
    const int level = Veloran::SceneLoader::CurrentLevelIndex();
    const std::optional<std::string> bytes = engine::platform::ReadFile(
        engine::platform::DataPath(std::string(Veloran::SavedData::GameProgress::FileName)));
    if (!bytes || level < 0) return "";
    const auto decoded = ViruVeveva::FileUtils::Nrbf::ReadSaveGraph(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                      bytes->size()),
        Veloran::SavedData::SaveFileNames);
    const auto* values = decoded.Ok()
                             ? std::get_if<ViruVeveva::FileUtils::Nrbf::EnumValues>(&*decoded.graph)
                             : nullptr;
    if (!values || level >= static_cast<int>(values->size())) return "";
    return Veloran::SavedData::LevelStateToText(
        static_cast<Veloran::SavedData::LevelState>((*values)[static_cast<size_t>(level)]));
}

/// Everything one run keeps while it plays.
struct Run {
    const RunOptions& options;
    engine::Engine& engine;
    EventLog& log;
    // Cars seen spawning: lane and template by the car object's instance id.
    struct CarInfo {
        std::string lane, templateName;
    };
    std::map<int64_t, CarInfo> cars;
    int carsSpawned = 0;
    std::optional<double> endedAt;
    int stars = 0;
    std::string lastError;     // the last error logged, the reason a scene did not load
    std::string sceneFailure;  // set when a scene the game switched to did not load
    bool screenshotFailed = false;

    /// A new scene is a new level: the summary reports the last one played.
    void NewScene() {
        cars.clear();
        carsSpawned = 0;
        endedAt.reset();
        stars = 0;
    }

    // The game's clock is stamped on each line here, since an event can come at any point within a
    // frame; the run's own clock is set once per frame by Play.
    void Write(std::string_view kind, std::string_view name, const EventLog::Fields& f) {
        log.SetGameTime(engine.Time().time);
        log.Write(kind, name, f);
    }

    void OnGameEvent(const ViruVeveva::GameEvent& e) {
        EventLog::Fields f = veloran_boot::EventFieldsJson(e);
        if (e.kind == "car") Car(e, f);
        if (e.kind == "game" && e.name == "LevelCompleted") LevelCompleted(f);
        Write(e.kind, e.name, f);
    }

    void Car(const ViruVeveva::GameEvent& e, EventLog::Fields& f) {
        const auto* id = e.Find("car");
        if (!id || !std::holds_alternative<int64_t>(*id)) return;
        const int64_t car = std::get<int64_t>(*id);
        if (e.name == "spawn") {
            ++carsSpawned;
            cars[car] = {f.value("lane", std::string()), f.value("template", std::string())};
        }
        auto it = cars.find(car);
        EventLog::Fields out = EventLog::Fields::object();

        out["car"] = car;
        out["lane"] = it != cars.end() ? it->second.lane : f.value("lane", std::string());
        out["template"] =
            it != cars.end() ? it->second.templateName : f.value("template", std::string());
        out["status"] = f.value("status", std::string());
        for (auto i = f.begin(); i != f.end(); ++i)
            if (!out.contains(i.key())) out[i.key()] = i.value();
        f = std::move(out);
        // A car that leaves is forgotten; a pooled car that comes back spawns again.
        if (e.name == "despawn" && it != cars.end()) cars.erase(it);
    }

    void LevelCompleted(EventLog::Fields& f) {
        Veloran::GameManager* gm = Veloran::GameManager::Instance();
        EventLog::Fields out = EventLog::Fields::object();
        const Veloran::EndGameInfo info =
            gm && gm->LastResult() ? *gm->LastResult() : Veloran::EndGameInfo();
        out["status"] = StatusName(info.Status);
        out["crossed"] = info.TotalCarsCrossed;
        out["needed"] = info.CarNeeded;
        out["angry"] = info.TotalAngryDriver;
        out["accident"] = info.TotalAccident;
        out["vipCrashed"] = info.VIPCrashed;
        out["chaosUnlocked"] = info.ChaosModeUnlocked;
        stars = f.value("stars", 0);
        out["stars"] = stars;
        out["saved"] = StoredLevelState();
        for (auto i = f.begin(); i != f.end(); ++i)
            if (!out.contains(i.key())) out[i.key()] = i.value();
        f = std::move(out);
        if (!endedAt) endedAt = log.Time();
    }
};

/// Presses the goal screen's button once the screen has had its first frame.
class Starter {
  public:
    Starter(engine::Engine& e, EventLog& log, StartMode mode) : engine(e), log(log), mode(mode) {}

    /// Call on every scene change, a replay of the same level included.
    void SceneChanged() {
        pending = true;
        framesSeen = 0;
    }
    /// Call before each frame (after at least one frame of the scene has run).
    void BeforeFrame() {
        if (mode == StartMode::None || !pending) return;
        if (framesSeen++ == 0) return;  // the screen's first frame has not run yet
        pending = false;
#ifdef VELORAN_SIM_GOALSCREEN
        for (Veloran::GoalScreen* goal : engine.FindAll<Veloran::GoalScreen>()) {
            EventLog::Fields f = EventLog::Fields::object();
            f["source"] = "start";
            f["target"] = ObjectPath(goal->Object());
            log.Write("input", mode == StartMode::Chaos ? "start-chaos" : "start", f);
            if (mode == StartMode::Chaos) {
                // The press goes to the button as a player's would: on a closed variant the
                // goal screen shows its chaos page and the level waits there.
                const engine::ui::Button* chaos = goal->chaosModeButton.Get();
                if (!chaos || !chaos->interactable)
                    std::fputs(fmt::format("veloran-sim run: --start chaos: chaos mode is not "
                                           "open on scene {} (it needs three stars on the level); "
                                           "the goal screen shows the chaos page\n",
                                           engine.ActiveSceneIndex())
                                   .c_str(),
                               stderr);
                goal->StartRushMode();
            } else {
                goal->StartGame();
            }
            break;
        }
#endif
    }

  private:
    engine::Engine& engine;
    EventLog& log;
    StartMode mode;
    bool pending = false;
    int framesSeen = 0;
};

int Play(const RunOptions& options, const std::vector<Action>& script,
         const std::string& dataFolder) {
    veloran_boot::BootOptions boot;
    boot.contentRoot = options.contentDir;
    // A run with screenshots draws through the game's own renderer (what the game draws, the
    // blur of the goal screen included), but only the frames it shoots; a run without draws
    // nothing.
    boot.display =
        options.screenshots.empty() ? veloran_boot::Display::None : veloran_boot::Display::Headless;
    boot.width = options.width;
    boot.height = options.height;
    boot.seed = options.seed;
    boot.audioDevice = false;

    const auto wallStart = std::chrono::steady_clock::now();
    EventLog log(options.events ? stdout : nullptr, dataFolder);
    std::string error;
    std::unique_ptr<veloran_boot::Game> game = veloran_boot::Boot(boot, &error);
    if (!game) {
        std::fputs(fmt::format("veloran-sim run: {}\n", error).c_str(), stderr);
        return 1;
    }
    engine::Engine& e = *game->engine;
    engine::render::Screen::SetSize(boot.width, boot.height);
    if (options.scene >= e.SceneCount())
        return BadArguments(fmt::format("--scene {}: the build has {} scenes (0 to {})",
                                        options.scene, e.SceneCount(), e.SceneCount() - 1));

    Run run{options, e, log};
    const int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) run.lastError = text;
        EventLog::Fields f = EventLog::Fields::object();
        f["text"] = text;
        run.Write("log", engine::LogLevelName(level), f);
    });
    ViruVeveva::GameEvents::SetListener(
        [&](const ViruVeveva::GameEvent& ev) { run.OnGameEvent(ev); });
    Pointer pointer(e, log, options.fps);
    for (const Action& a : script) pointer.Queue(a);
    std::optional<BasicBot> bot;
    if (options.bot == "basic") bot.emplace(e, pointer);
    if (options.bot == "late") bot.emplace(e, pointer, BasicBot::LateReaction);
    std::optional<HumanBot> human;
    if (options.bot == "human") human.emplace(e, pointer, options.botSeed.value_or(options.seed));
    std::ofstream recording;
    if (!options.recordFile.empty()) {
        recording.open(options.recordFile, std::ios::binary | std::ios::trunc);
        if (!recording) {
            std::fputs(fmt::format("veloran-sim run: cannot write the recording \"{}\"\n",
                                   options.recordFile)
                           .c_str(),
                       stderr);
            return 2;
        }
        recording << fmt::format("# scene {} seed {} bot seed {}\n", options.scene, options.seed,
                                 options.botSeed.value_or(options.seed));
        pointer.RecordTo(&recording);
    }
    Starter starter(e, log, options.start);
    bool firstScene = true;
    e.AddSceneChangedListener([&](int, int index) {
        starter.SceneChanged();
        if (bot) bot->SceneChanged();
        EventLog::Fields f = EventLog::Fields::object();
        f["index"] = index;
        f["path"] = e.ActiveScenePath();
        // The first load is written when it is asked for; later ones (the game's own scene
        // changes) when their objects have been built.
        if (!firstScene) run.Write("scene", "load", f);
        firstScene = false;
        run.NewScene();
        run.Write("scene", "active", f);
        if (!e.ActiveSceneLoaded() && run.sceneFailure.empty())
            run.sceneFailure = fmt::format("scene {} ({}) did not load: {}", index,
                                           e.ActiveScenePath(), run.lastError);
    });

    engine::render::Renderer* camera = e.FindSystem<engine::render::Renderer>();
    if (camera) camera->SetDrawEachFrame(false);
    auto shoot = [&](const Screenshot& shot) {
        std::shared_ptr<engine::render::TextureData> image = camera->CaptureFrame();
        if (image && engine::render::SavePng(*image, shot.file)) return;
        run.screenshotFailed = true;
        std::fputs(
            fmt::format("veloran-sim run: screenshot \"{}\" was not written\n", shot.file).c_str(),
            stderr);
    };

    const double limit = options.untilEnd && !options.secondsGiven ? 24 * 3600.0 : options.seconds;
    const uint64_t frames = static_cast<uint64_t>(std::ceil(limit * options.fps - 1e-6));
    std::vector<Screenshot> shots = options.screenshots;
    std::stable_sort(shots.begin(), shots.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.time < b.time; });
    size_t nextShot = 0;

    log.SetClock(0, e.Time().time, 0);
    {
        EventLog::Fields f = EventLog::Fields::object();
        f["index"] = options.scene;
        f["path"] = e.ScenePath(options.scene);
        run.Write("scene", "load", f);
    }
    e.LoadSceneNow(options.scene);
    if (!run.sceneFailure.empty()) {
        ViruVeveva::GameEvents::SetListener(nullptr);
        engine::Log::RemoveSink(sink);
        std::fputs(fmt::format("veloran-sim run: {}\n", run.sceneFailure).c_str(), stderr);
        return 1;
    }
    const double loadSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const float delta = static_cast<float>(1.0 / options.fps);
    uint64_t frame = 0;
    for (; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / options.fps;
        if (run.endedAt && t >= *run.endedAt + 4.0 && options.untilEnd) break;
        log.SetClock(t, e.Time().time, frame);
        starter.BeforeFrame();
        pointer.BeforeFrame(frame);
        e.Frame(delta);
        // A shot at T shows the first frame whose clock reading is T or later.
        while (camera && nextShot < shots.size() && shots[nextShot].time <= t + 1e-9)
            shoot(shots[nextShot++]);
        if (bot) bot->Think(static_cast<double>(frame + 1) / options.fps);
        if (human) human->Think(static_cast<double>(frame + 1) / options.fps);
        if (engine::platform::QuitRequested() || !run.sceneFailure.empty()) {
            ++frame;
            break;
        }
    }
    // A shot at the run's last moment shows the state it ended in; later ones cannot be taken.
    const double end = static_cast<double>(frame) / options.fps;
    for (; camera && nextShot < shots.size(); ++nextShot) {
        if (shots[nextShot].time <= end + 1e-9)
            shoot(shots[nextShot]);
        else
            std::fputs(
                fmt::format("veloran-sim run: no screenshot at {} s: the run ended at {} s\n",
                            shots[nextShot].time, end)
                    .c_str(),
                stderr);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    log.SetClock(static_cast<double>(frame) / options.fps, e.Time().time, frame);
    Veloran::GameManager* gm = Veloran::GameManager::Instance();
    EventLog::Fields s = EventLog::Fields::object();
    s["score"] = gm ? gm->CurrentScore() : 0;
    s["angry"] = gm ? gm->GetAngryCount() : 0;
    s["accidents"] = gm ? gm->GetAccidentCount() : 0;
    s["status"] = gm && gm->LastResult() ? StatusName(gm->LastResult()->Status) : "running";
    s["scene"] = e.ActiveSceneIndex();
    s["stars"] = run.stars;
    // What the progress file holds for the level now, read back from it.
    s["saved"] = StoredLevelState();
    s["cars_spawned"] = run.carsSpawned;
    s["sim_seconds"] = static_cast<double>(frame) / options.fps;
    s["wall_seconds"] = wall;
    // Start-up and the first scene's load (clip synthesis, sprite building), part of the above.
    s["load_seconds"] = loadSeconds;
    s["content"] = game->content->Root();

    ViruVeveva::GameEvents::SetListener(nullptr);
    engine::Log::RemoveSink(sink);
    log.WriteSummary(s, stdout);
    game.reset();
    if (!run.sceneFailure.empty()) {
        std::fputs(fmt::format("veloran-sim run: {}\n", run.sceneFailure).c_str(), stderr);
        return 1;
    }
    return run.screenshotFailed ? 1 : 0;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
    RunOptions options;
    std::string error;
    if (!ParseRunOptions(args, options, error)) return BadArguments(error);
    std::vector<Action> script;
    if (!options.inputFile.empty() && !ReadScript(options.inputFile, script, error))
        return BadArguments(error);
    if (!options.contentDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.contentDir, ec))
            return BadArguments(
                fmt::format("--content-dir \"{}\" is not a folder", options.contentDir));
    }

    for (const Screenshot& shot : options.screenshots) {
        std::filesystem::path folder = std::filesystem::path(shot.file).parent_path();
        if (folder.empty()) folder = ".";
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec) || ::access(folder.c_str(), W_OK) != 0)
            return BadArguments(
                fmt::format("--screenshot \"{}\": the folder \"{}\" cannot be written", shot.file,
                            folder.string()));
    }

    engine::Log::SetStderr(options.verbose);
    std::string dataFolder = options.dataDir;
    const bool temporary = dataFolder.empty();
    if (temporary) {
        dataFolder = MakeTempFolder();
        if (dataFolder.empty()) {
            std::fputs("veloran-sim run: cannot make a temporary data folder\n", stderr);
            return 1;
        }
    }
    engine::platform::SetDataFolder(dataFolder);
    engine::platform::Locale::SetOverride(options.locale);

    int code = 1;
    try {
        code = Play(options, script, dataFolder);
    } catch (const std::exception& ex) {
        std::fputs(fmt::format("veloran-sim run: internal failure: {}\n", ex.what()).c_str(),
                   stderr);
        code = 1;
    }
    if (temporary) {
        std::error_code ec;
        std::filesystem::remove_all(dataFolder, ec);
    }
    return code;
}

}  // namespace sim
