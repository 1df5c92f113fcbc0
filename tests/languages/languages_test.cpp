// Every label of the main menu, the level select, the tutorial (its tips and end message) and
// the level screens (goal screen, chaos page, HUD, pause menu, end screens, game-complete page),
// in each of the 17 languages, in landscape 1280 x 720 and portrait 720 x 1280, drawn by the
// headless renderer: each label's ink lies inside its rect, and the shaper found a glyph for every
// character. Set VELORAN_UPDATE_SCREENSHOTS=1 to refresh docs/screenshots/languages/,
// VELORAN_SCREENSHOT_DIR to keep every checked frame.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Level/MenuRequests.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/GameSettings.h"
#include "Localization/LocalizationManager.h"
#include "Process/ProcessState.h"
#include "Tutorial/TutorialManager.h"
#include "Tutorial/TutorialTips.h"
#include "UI/EndGameInfo.h"
#include "UI/GoalScreen.h"
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#include "UI/MainMenu/MainMenu.h"
#include "UI/MainMenu/TitleAnimator.h"
#include "boot.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using Veloran::EndGameInfo;

/// One booted game in a language and a screen size, drawing headless.
class Screens {
  public:
    // The data folder, the locale override and the reset of process state come before Boot, so the
    // game starts from them and not from what an earlier instance left. The renderer and driver
    // come last because they need the booted engine.
    Screens(const std::string& language, int width, int height)
        : lang(language), w(width), h(height) {
        // The process id keeps parallel test processes apart, the counter keeps the instances
        // within one process apart.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              fmt::format("veloran-languages-{}-{}", static_cast<long>(::getpid()), counter++);
        // A process id can come round again, so a folder left by an earlier process is cleared
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::platform::SetDataFolder(dir.string());
        engine::platform::Locale::SetOverride(language);
        Veloran::ProcessState::Reset();
        veloran_boot::BootOptions options;
        options.contentRoot = VELORAN_CONTENT_DIR;
        // Frames run without drawing; a renderer of the test's own draws the checked ones.
        options.display = veloran_boot::Display::None;
        options.audioDevice = false;
        options.width = width;
        options.height = height;
        game = veloran_boot::Boot(options);
        std::vector<std::string> build;
        // Thirteen scenes, 0 to 12, in order, so a scene's place in the list equals the number in
        // its file name.
        for (int i = 0; i <= 12; ++i) build.push_back(fmt::format("Scenes/{}.scene.json", i));
        game->engine->SetBuildList(build);
        // The tutorial and a few levels played: the menu's play opens the level select.
        using Veloran::SavedData::LevelState;
        std::vector<LevelState> states(11, LevelState::Locked);
        states[0] = states[1] = LevelState::ThreeStar;
        states[2] = LevelState::OneStar;
        states[3] = LevelState::ZeroStar;
        Veloran::SavedData::GameProgress::StarsReceived = states;
        Veloran::SavedData::GameProgress::Save(false);
        // Once saved, the list in memory is dropped, which leaves the saved progress as the only
        // copy.
        Veloran::SavedData::GameProgress::StarsReceived.reset();
        // The same size goes to the boot options, the screen and the renderer's backend; ink and
        // boxes are compared in pixels, so they have to agree.
        engine::render::Screen::SetSize(width, height);
        camera = std::make_unique<engine::render::Renderer>(
            engine::render::CreateHeadlessBackend(width, height));
        if (auto* ui = game->engine->FindSystem<engine::ui::UISystem>()) camera->AddDrawSource(ui);
        driver = std::make_unique<engine::HeadlessDriver>(*game->engine, 10);
    }
    // Takes things down in reverse: the UI leaves the renderer while both still exist, then the
    // renderer and the driver go, and the game they refer to goes last. The data folder, locale
    // and process state belong to the whole process, so they are put back for the next language.
    ~Screens() {
        Veloran::MainMenu::MenuRequests::RegisterLiveLevelSelect({}, {});
        if (auto* ui = game->engine->FindSystem<engine::ui::UISystem>())
            camera->RemoveDrawSource(ui);
        camera.reset();
        driver.reset();
        game.reset();
        engine::platform::SetDataFolder("");
        engine::platform::Locale::ClearOverride();
        Veloran::ProcessState::Reset();
        std::error_code ec;
        // The error_code form doesn't throw on a file system error, which matters in a destructor.
        fs::remove_all(dir, ec);
    }
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;

    engine::Engine& E() { return *game->engine; }

    // Searches all canvases depth first with a stack and answers the first active object of that
    // name, or null. The stack takes the last pushed first, so among several active matches a
    // later canvas or a later child wins.
    engine::GameObject* Named(const std::string& name) {
        std::vector<engine::GameObject*> stack;
        for (auto* c : E().FindAll<engine::ui::Canvas>()) stack.push_back(&c->Object());
        while (!stack.empty()) {
            engine::GameObject* o = stack.back();
            stack.pop_back();
            // An inactive match doesn't end the search; its children and the rest of the stack are
            // still looked at.
            if (o->Name() == name && o->ActiveInHierarchy()) return o;
            for (auto* c : o->Children()) stack.push_back(c);
        }
        return nullptr;
    }
    void Tap(const std::string& name) { Tap(Named(name), name); }
    // Fails the test when the object is null or has no screen rect. The assertion returns only
    // from this function, so the caller carries on with its next step.
    void Tap(engine::GameObject* o, const std::string& name) {
        engine::ui::UIRect r;
        ASSERT_TRUE(o && o->GetComponent<engine::ui::RectTransform>()->ScreenRect(r)) << name;
        driver->Tap(r.Center());
        driver->Step(2);
    }

    /// Draws a frame and checks every label drawn in it; answers the frame.
    std::shared_ptr<engine::render::TextureData> Check(const std::string& screen) {
        // The capture has to come first: it draws the labels, and the loop below reads the ink
        // that drawing recorded.
        auto frame = camera->CaptureFrame();
        const uint64_t now = E().Time().frameCount;
        int checked = 0;
        for (engine::ui::Text* t : E().FindAll<engine::ui::Text>()) {
            engine::ui::UIRect ink, box;
            uint64_t at = 0;
            // Ink stamped with an older frame number belongs to a label that is no longer drawn,
            // such as one on a closed page, and is passed over.
            if (!t->DrawnInk(ink, &at) || at != now) continue;
            if (!t->Object().GetComponent<engine::ui::RectTransform>()->ScreenRect(box)) continue;
            ++checked;
            const std::string where = fmt::format("{} {}x{} {}: {} \"{}\"", lang, w, h, screen,
                                                  t->Object().Name(), t->text);
            // One pixel of slack: with a box from x 100, ink from 99.2 passes and ink from 98.5 is
            // a fault.
            const float tol = 1.0f;
            if (ink.min.x < box.min.x - tol || ink.max.x > box.max.x + tol ||
                ink.min.y < box.min.y - tol || ink.max.y > box.max.y + tol)
                failures.push_back(fmt::format(
                    "{}: ink x {:.0f}..{:.0f} y {:.0f}..{:.0f} outside its box x {:.0f}..{:.0f} y "
                    "{:.0f}..{:.0f}",
                    where, ink.min.x, ink.max.x, ink.min.y, ink.max.y, box.min.x, box.max.x,
                    box.min.y, box.max.y));
            for (const std::string& m : t->LastLayout().missing)
                failures.push_back(fmt::format("{}: no glyph for \"{}\"", where, m));
        }
        labels += checked;
        if (const char* dir = std::getenv("VELORAN_SCREENSHOT_DIR")) {
            std::string name = fmt::format("{}_{}x{}_{}", lang, w, h, screen);
            // Comma and space are each replaced, so "end screen, failure" becomes
            // "end_screen__failure" with two underscores.
            for (char& c : name)
                if (c == ' ' || c == ',') c = '_';
            engine::render::SavePng(*frame, fmt::format("{}/{}.png", dir, name));
        }
        // Without this a blank screen would pass, since no label means no fault.
        EXPECT_GT(checked, 0) << lang << " " << screen << ": no label drawn";
        return frame;
    }

    std::string lang;
    int w, h;
    fs::path dir;
    std::unique_ptr<veloran_boot::Game> game;
    std::unique_ptr<engine::HeadlessDriver> driver;
    std::unique_ptr<engine::render::Renderer> camera;
    // Faults are collected here instead of failing at once, so the test can report those of all
    // screens together at its end.
    std::vector<std::string> failures;
    // Adds up the labels of every check, so a label that stays on screen counts once for each
    // frame checked.
    int labels = 0;
};

/// Saves a frame at half size under docs/screenshots/languages when asked to.
void Keep(const engine::render::TextureData& frame, const std::string& name) {
    // Only the exact value 1 turns saving on; unset or any other value leaves the docs untouched.
    const char* update = std::getenv("VELORAN_UPDATE_SCREENSHOTS");
    if (!update || std::string(update) != "1") return;
    // Halving drops an odd last row or column, so the 2 x 2 blocks read below stay inside the
    // frame; 720 x 1280 becomes 360 x 640.
    engine::render::TextureData half(frame.Width() / 2, frame.Height() / 2);
    for (int y = 0; y < half.Height(); ++y)
        for (int x = 0; x < half.Width(); ++x)
            for (int k = 0; k < 4; ++k) {
                // Each of the four channels is averaged on its own over a 2 x 2 block. A pixel's
                // bytes start at (row * width + column) * 4.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += frame.Pixels()[(static_cast<size_t>(2 * y + dy) * frame.Width() +
                                               (2 * x + dx)) *
                                                  4 +
                                              k];
                // Adding 2 rounds to the nearest value: 10, 10, 11 and 11 sum to 42 and give 11,
                // where plain division gives 10. Four times 255 still gives 255, so the cast loses
                // nothing.
                half.Pixels()[(static_cast<size_t>(y) * half.Width() + x) * 4 + k] =
                    static_cast<uint8_t>((sum + 2) / 4);
            }
    half.MarkChanged();
    const fs::path dir = fs::path(VELORAN_DOCS_DIR) / "screenshots" / "languages";
    fs::create_directories(dir);
    EXPECT_TRUE(engine::render::SavePng(half, (dir / (name + ".png")).string()));
}

/// The keys of every city name in the tables.
std::vector<std::string> Cities() {
    std::vector<std::string> keys;
    // The number is padded to two digits, so the keys run from City_01 to City_26.
    for (int i = 1; i <= 26; ++i) keys.push_back(fmt::format("City_{:02}", i));
    return keys;
}

// The parameter is a language code and a flag that is true for portrait.
class LanguageTable : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(LanguageTable, EveryLabelFitsItsBoxWithAGlyphForEveryCharacter) {
    const auto& [lang, portrait] = GetParam();
    // Only these languages have pictures in the docs, and only from the portrait run: one of the
    // goal screen and one of the successful end screen.
    const std::set<std::string> documented = {"ko", "ja", "zh", "ar", "ru", "de", "pt_PT"};
    {
        const int w = portrait ? 720 : 1280, h = portrait ? 1280 : 720;
        Screens s(lang, w, h);
        ASSERT_TRUE(s.game);
        LocalizationManager::Initialize();
        // If the manager had settled on another language, every check below would run on the wrong
        // texts, so the test stops here.
        ASSERT_EQ(LocalizationManager::userLanguage, lang);

        s.E().LoadSceneNow(1);
        s.driver->RunFor(4.0);
        s.Check("main menu");
        s.driver->Back();
        // A short wait, so that the toast raised by Back is still up when the frame is checked;
        // the longer run after it gives the toast time to go before the tap.
        s.driver->RunFor(0.4);
        s.Check("main menu with the toast");
        s.driver->RunFor(2.5);
        s.Tap(s.E().Find("MenuCanvas/MenuButtons/PlayButton"), "the menu's play button");
        s.driver->RunFor(3.0);
        s.Check("level select");
        // Right-to-left city names sit on the right of their start-aligned boxes.
        if (engine::render::IsRightToLeftLanguage(lang)) {
            // Counts the names compared, so the loop can't pass by skipping them all.
            int names = 0;
            for (engine::ui::Text* t : s.E().FindAll<engine::ui::Text>()) {
                engine::ui::UIRect ink, box;
                if (t->Object().Name() != "CityName" || !t->DrawnInk(ink) ||
                    !t->Object().GetComponent<engine::ui::RectTransform>()->ScreenRect(box))
                    continue;
                ++names;
                EXPECT_TRUE(t->LastLayout().rightToLeft) << t->text;
                EXPECT_NEAR(ink.max.x, box.max.x, 4.0f) << t->text;
                // Together with the check of the right edge this shows real right alignment: ink
                // that filled the whole box would touch both edges and prove nothing.
                EXPECT_GT(ink.min.x, box.min.x + 4.0f) << t->text;
            }
            EXPECT_GT(names, 3);
        }

        // The tutorial: every tip on its bubble, then the end-of-tutorial message.
        s.E().LoadSceneNow(2);
        s.driver->RunFor(1.5);  // past the first step, which shows its own tip
        auto* tutorial = s.E().FindAll<Veloran::Tutorial::TutorialManager>().front();
        ASSERT_TRUE(tutorial && tutorial->localizedTutorial && tutorial->TextRenderer);
        ::TutorialTips& tips = *tutorial->localizedTutorial;
        for (int i = 0; i < 7; ++i) {
            tips.SetMessage(i);
            // The tip is set directly instead of by playing the tutorial, so the label's alpha is
            // forced to 1 in case a fade has left it transparent.
            tutorial->TextRenderer->color.a = 1;
            s.driver->Step(1);
            s.Check(fmt::format("tutorial tip {}", i + 1));
        }
        tutorial->ShowEndMessage();
        s.driver->RunFor(1.0);
        s.Check("tutorial end message");

        // A level: the goal screen, the chaos page, the HUD and the pause menu.
        s.E().LoadSceneNow(3);
        s.driver->Step(2);
        auto goal = s.Check("goal screen");
        if (portrait && documented.count(lang)) Keep(*goal, lang + "_goal");
        // Every city's name on the goal card.
        engine::ui::Text* country = s.E().FindAll<Veloran::GoalScreen>().front()->CountryName.Get();
        ASSERT_TRUE(country);
        for (const std::string& city : Cities()) {
            // The text is swapped with no step in between; the capture inside Check has to lay out
            // and draw the new name by itself.
            country->text = LocalizationManager::GetMessage(city);
            s.Check("goal screen, " + city);
        }
        // The chaos page of a level short of three stars, with its note on what opens it.
        s.E().LoadSceneNow(4);
        s.driver->Step(2);
        Veloran::InGameMenu::Instance()->ShowChaosPage();
        s.driver->RunFor(1.2);
        s.Check("chaos page");

        // Loading the level again discards the goal card's replaced city name and the chaos page
        // before the HUD is checked.
        s.E().LoadSceneNow(3);
        s.driver->Step(2);
        s.Tap("NormalButton");
        s.driver->RunFor(0.8);
        s.Check("HUD");
        engine::ui::Text* name = Veloran::InGameUIManager::Instance()->CityName.Get();
        ASSERT_TRUE(name);
        for (const std::string& city : Cities()) {
            name->text = LocalizationManager::GetMessage(city);
            s.Check("HUD, " + city);
        }
        s.Tap("PauseButton");
        s.driver->Step(2);
        s.Check("pause menu");
        s.Tap("Continue");
        // The pause menu has to have let go of the game before the test moves on to the end
        // screens.
        ASSERT_FALSE(Veloran::GameManager::Instance()->GamePaused());

        // The name labels the faults and the screenshot file; chaos says whether chaos mode is
        // switched on before the end screen is shown.
        struct End {
            const char* name;
            EndGameInfo info;
            bool chaos;
        };
        const End ends[] = {
            {"end screen, success", EndGameInfo(20, 20, 0, 0, false, true), false},
            {"end screen, failure", EndGameInfo(12, 20, 4, 6, false, false), false},
            {"end screen, chaos success", EndGameInfo(20, 20, 0, 0, false, false), true},
            {"end screen, VIP crash", EndGameInfo(5, 20, 1, 0, true, false), true},
        };
        for (const End& end : ends) {
            // Each end screen gets a freshly loaded level, so nothing of the previous one is left
            // in its frame.
            s.E().LoadSceneNow(3);
            s.driver->Step(2);
            s.Tap("NormalButton");
            // Has to come before ShowEndScreen, so that the mode is already on when the screen is
            // shown.
            if (end.chaos) Veloran::GameManager::Instance()->ActivateChaosMode();
            Veloran::InGameMenu::Instance()->ShowEndScreen(end.info);
            s.driver->RunFor(3.8);
            auto frame = s.Check(end.name);
            // Compares addresses to pick the first entry, the success screen. This works because
            // the loop takes each entry by reference; a copy would never match.
            if (portrait && documented.count(lang) && &end == &ends[0]) Keep(*frame, lang + "_end");
        }
        // Shown in the level of the last end screen, without loading it again.
        Veloran::InGameMenu::Instance()->ShowGameCompletePage();
        s.driver->RunFor(1.2);
        s.Check("game-complete page");

        // Each fault becomes a failure of its own, so one run lists every label that needs
        // attention in this language and size.
        for (const std::string& f : s.failures) ADD_FAILURE() << f;
        std::printf("%s %dx%d: %d labels checked, %zu faults\n", lang.c_str(), w, h, s.labels,
                    s.failures.size());
    }
}

// Combines every valid language with both orientations: 17 languages give 34 tests, each with its
// own booted game.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageTable,
    ::testing::Combine(::testing::ValuesIn(LocalizationManager::validLanguages), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<std::string, bool>>& param) {
        // Gives names such as pt_PT_landscape. GoogleTest accepts only letters, digits and
        // underscores here, so a language code with a hyphen would need converting first.
        return std::get<0>(param.param) + (std::get<1>(param.param) ? "_portrait" : "_landscape");
    });

}  // namespace
