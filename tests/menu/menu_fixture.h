#pragma once
// A booted game (every engine system, the packaged content, headless rendering, the null
// mixer) with a fresh data folder, the menu's cross-scene requests and saved stores emptied as
// at a new start of the app, and a recorder of the menu's game events.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Game/Level/MenuRequests.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "UI/MainMenu/LevelSelectScreen.h"
#include "UI/MainMenu/MainMenu.h"
#include "UI/MainMenu/TitleAnimator.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "boot.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"

namespace menu_test {

namespace fs = std::filesystem;
using Veloran::MainMenu::LevelButton;
using Veloran::MainMenu::LevelSelectScreen;
using Veloran::MainMenu::MenuRequests;
using Veloran::SavedData::GameProgress;
using Veloran::SavedData::LevelState;
using States = std::vector<LevelState>;

class MenuTest : public ::testing::Test {
  protected:
    fs::path dir;
    std::unique_ptr<veloran_boot::Game> game;
    std::unique_ptr<engine::HeadlessDriver> driver;
    std::vector<std::string> sounds;  // the menu clips asked for, in order

    /// `draw`: render frames (software, into memory) for screenshots; else nothing is drawn.
    /// `levels` regular scenes after the tutorial: a build of 3 + levels scenes, numbered by
    /// their build index, each with its level data in a resource folder of the test's own.
    void Boot(int levels = 0, bool draw = false, int width = 1280, int height = 720) {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              fmt::format("veloran-menu-{}-{}", static_cast<long>(::getpid()), counter++);
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        engine::platform::SetDataFolder((dir / "data").string());
        engine::platform::ClearQuitRequest();
        engine::platform::Locale::SetOverride("en_US");
        Veloran::ProcessState::Reset();

        veloran_boot::BootOptions options;
        options.contentRoot = VELORAN_CONTENT_DIR;
        options.display = draw ? veloran_boot::Display::Headless : veloran_boot::Display::None;
        options.audioDevice = false;
        options.width = width;
        options.height = height;
        game = veloran_boot::Boot(options);
        ASSERT_TRUE(game);
        engine::Engine& e = *game->engine;
        std::vector<std::string> build{"Scenes/0.scene.json", "Scenes/1.scene.json",
                                       "Scenes/2.scene.json"};
        if (levels > 0) {
            // Level data lives in the packaged resources: give the levels a resource root of
            // their own that sees everything else of the real content.
            fs::path res = dir / "res";
            fs::create_directories(res / "Data" / "LevelData");
            for (const auto& entry : fs::directory_iterator(VELORAN_CONTENT_DIR))
                if (entry.path().filename() != "Data")
                    fs::create_symlink(entry.path(), res / entry.path().filename());
            for (int k = 1; k <= levels; ++k) {
                const int number = k + 2;
                build.push_back(fmt::format("Scenes/{}.scene.json", number));
                std::ofstream(res / "Data" / "LevelData" / fmt::format("Level{}.json", number))
                    << fmt::format(R"({{"Location": "City_{:02}", "CarNeeded": 5}})", k);
            }
            engine::platform::Resources::SetContentRoot(res.string());
        }
        e.SetBuildList(build);
        driver = std::make_unique<engine::HeadlessDriver>(e, 60);
        ViruVeveva::GameEvents::SetListener([this](const ViruVeveva::GameEvent& ev) {
            if (ev.kind != "menu" || ev.name != "Sound") return;
            if (const auto* v = ev.Find("clip"))
                if (const auto* s = std::get_if<std::string>(v)) sounds.push_back(*s);
        });
    }

    void TearDown() override {
        ViruVeveva::GameEvents::SetListener({});
        MenuRequests::RegisterLiveLevelSelect({}, {});
        driver.reset();
        game.reset();
        engine::platform::Resources::SetContentRoot("");
        engine::platform::SetDataFolder("");
        engine::platform::ClearQuitRequest();
        engine::platform::Locale::ClearOverride();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    engine::Engine& E() { return *game->engine; }
    void Step(int frames = 1) { driver->Step(frames); }
    void RunFor(double s) { driver->RunFor(s); }

    /// Saved progress as the local file holds it before the app starts.
    void SaveStates(const States& states) {
        GameProgress::StarsReceived = states;
        ASSERT_TRUE(GameProgress::Save(false));
        GameProgress::StarsReceived.reset();
    }

    void OpenMenu() {
        E().LoadSceneNow(1);
        Step();
    }

    LevelSelectScreen* Select() { return LevelSelectScreen::Instance(); }
    engine::GameObject* Obj(const std::string& path) { return E().Find(path); }

    /// Taps the centre of a UI object.
    void TapUI(const engine::GameObject* o) {
        ASSERT_TRUE(o);
        const auto* rt = o->GetComponent<engine::ui::RectTransform>();
        ASSERT_TRUE(rt);
        engine::ui::UIRect r;
        ASSERT_TRUE(rt->ScreenRect(r)) << o->Name();
        driver->Tap(r.Center());
        Step(2);
    }

    int Count(const std::string& clip) const {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), clip));
    }
};

}  // namespace menu_test
