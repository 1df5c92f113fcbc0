// Screen fader timing and notifications, and the toast's timing.
#include <gtest/gtest.h>

#include "Game/Constant.h"
#include "ViruVeveva/ScreenFader.h"
#include "ViruVeveva/UI/Toast.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "level_fixture.h"

using namespace level_test;
using engine::LogCapture;
using ViruVeveva::ScreenFader;
using FadeType = ViruVeveva::ScreenFader::FadeType;
using ViruVeveva::UI::Toast;

namespace {

// Drives the screen fader and the toast in a headless engine by simulated time and reads the
// outcome from image and text colours. Two fixtures assemble their objects by hand and step one
// frame before the test body; the last test instantiates the packaged template instead. StartFade,
// FadeInOut and ShowNotification are static calls that reach whichever component exists, so the
// fixture's object has to be there first. The fader's completion callback is static as well, so
// FaderTest clears it on both sides of a test.
class FaderTest : public ::testing::Test {
  protected:
    FaderTest() {
        ScreenFader::OnCompleted = nullptr;
        engine::GameObject* canvas = world.engine.CreateObject("Overlay");
        canvas->AddComponent<engine::ui::Canvas>();
        engine::GameObject* o = world.engine.CreateObject("Fader", canvas);
        image = o->AddComponent<engine::ui::Image>();
        image->color = {0, 0, 0, 0};
        fader = o->AddComponent<ScreenFader>();
        for (int i = 0; i < 4; ++i) {
            auto sprite = std::make_shared<engine::render::Sprite>();
            sprite->name = fmt::format("cover{}", i);
            fader->FadeImages.push_back(sprite);
        }
        world.driver.Step();
    }
    ~FaderTest() override { ScreenFader::OnCompleted = nullptr; }

    /// Steps until `done` or `limit` frames; answers the frames stepped.
    int StepUntil(const std::function<bool()>& done, int limit = 500) {
        // The condition is tested before each step, so one that already holds gives 0, and one
        // that never holds gives `limit` instead of hanging. Callers multiply the count by Delta()
        // to get simulated seconds.
        int frames = 0;
        while (!done() && frames < limit) {
            world.driver.Step();
            ++frames;
        }
        return frames;
    }

    // Declared before the world, so the folder is set when the engine is built and is removed only
    // after the engine is gone.
    DataFolder data;
    World world;
    engine::ui::Image* image = nullptr;
    ScreenFader* fader = nullptr;
};

TEST_F(FaderTest, ShorterLaterFadeSendsTheReplacedNotification) {
    std::vector<std::string> calls;
    // No frame passes between the two requests, so the second has to replace a fade that has not
    // yet advanced, callback included.
    ScreenFader::StartFade(FadeType::FadeIn, 1, [&] { calls.push_back("a"); });
    ScreenFader::StartFade(FadeType::FadeOut, 0.5f, [&] { calls.push_back("b"); });
    EXPECT_TRUE(ScreenFader::IsFading());
    const int frames = StepUntil([&] { return !calls.empty(); });
    EXPECT_NEAR(frames * world.driver.Delta(), 0.5, 0.05);
    // Goes on to about 1.5 s, past the 1 s at which the first fade would have ended, so a late "a"
    // would show up in the list.
    world.driver.RunFor(1.0);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
}

TEST_F(FaderTest, FadeInOutCoversThenUncovers) {
    ScreenFader::FadeInOut(1, 0.5f);
    // The peak can fall between two frames, so the wait stops just short of full cover. On a
    // linear ramp 0.97 is reached at 0.97 s, inside the 0.06 s tolerance.
    int frames = StepUntil([&] { return image->color.a > 0.97f; });
    EXPECT_NEAR(frames * world.driver.Delta(), 1.0, 0.06);
    frames = StepUntil([&] { return image->color.a < 0.03f; });
    EXPECT_NEAR(frames * world.driver.Delta(), 0.5, 0.06);
    // Nothing is stepped after the threshold is met, so the frame that takes alpha below 0.03 must
    // also end the fade and write the exact clear colour.
    EXPECT_FALSE(ScreenFader::IsFading());
    EXPECT_EQ(image->color, engine::Color(0, 0, 0, 0)) << "uncovered means fully clear";
}

TEST_F(FaderTest, FadesStandStillWhilePaused) {
    bool done = false;
    ScreenFader::StartFade(FadeType::FadeIn, 0.5f, [&] { done = true; });
    world.engine.SetTimeScale(0);
    world.driver.RunFor(2.0);
    EXPECT_FALSE(done);
    world.engine.SetTimeScale(1);
    // The 0.5 s fade made no progress during the pause, so it needs its whole length now; 0.6 s
    // leaves a margin for whole frames.
    world.driver.RunFor(0.6);
    EXPECT_TRUE(done);
}

TEST_F(FaderTest, CoverImageByIndexAndItsBounds) {
    fader->ChangeFadeImage(2);
    EXPECT_EQ(image->sprite->name, "cover2");
    LogCapture log;
    // Valid indices are 0 to 3, so 4 is the first one past the end. Each refused call keeps the
    // current sprite and logs one warning, hence the count of 2.
    fader->ChangeFadeImage(4);
    fader->ChangeFadeImage(-1);
    EXPECT_EQ(image->sprite->name, "cover2");
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
    EXPECT_TRUE(log.Contains("ScreenFader: index value greater than array size"));
}

TEST_F(FaderTest, FaderOutlivesTheSceneAndWithoutOneFadesOnlyLog) {
    // This world has no `build` function, so the new scene is empty and an instance found
    // afterwards can only be the old one.
    world.engine.LoadSceneNow(1);
    ASSERT_NE(ScreenFader::Instance(), nullptr);

    // With the survivor destroyed, StartFade logs an error and never calls its callback, so a
    // caller must not rely on the callback to continue.
    world.engine.Destroy(&ScreenFader::Instance()->Object());
    bool called = false;
    LogCapture log;
    ScreenFader::StartFade(FadeType::FadeIn, 0.2f, [&] { called = true; });
    world.driver.RunFor(0.5);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Please Add The ScreenFader To The Scene Before using It"));
}

class ToastTest : public ::testing::Test {
  protected:
    ToastTest() {
        // The backdrop is not a child of the toast, so deactivating the toast's object does not
        // hide it; its alpha has to be changed separately.
        engine::GameObject* pill = world.engine.CreateObject("Backdrop");
        backdrop = pill->AddComponent<engine::ui::Image>();
        // An alpha of 0.8 differs from both clear and opaque, so a test can tell that the authored
        // value is restored.
        backdrop->color = {0.1f, 0.1f, 0.1f, 0.8f};
        engine::GameObject* o = world.engine.CreateObject("Toast");
        text = o->AddComponent<engine::ui::Text>();
        toast = o->AddComponent<Toast>();
        toast->Wait = 1.0f;
        toast->Background = backdrop;
        world.driver.Step();  // the toast hides itself on its first frame
    }
    DataFolder data;
    World world;
    engine::ui::Text* text = nullptr;
    engine::ui::Image* backdrop = nullptr;
    Toast* toast = nullptr;
};

TEST_F(ToastTest, ShownAgainWhileFadingStartsItsTimingOver) {
    EXPECT_FALSE(toast->Object().ActiveSelf());
    EXPECT_EQ(backdrop->color.a, 0.0f) << "the backdrop hides with the toast";
    Toast::ShowNotification("Press again to exit");
    EXPECT_FLOAT_EQ(backdrop->color.a, 0.8f);
    EXPECT_TRUE(toast->Object().ActiveSelf());
    EXPECT_EQ(text->text, "Press again to exit");
    world.driver.RunFor(1.5);  // half way through the fade
    EXPECT_LT(text->color.a, 0.9f);
    EXPECT_GT(text->color.a, 0.1f);

    // Without a restart the toast would be gone at the next check, since 1.5 + 0.9 = 2.4 s is
    // longer than the 1 s wait and the fade together.
    Toast::ShowNotification();
    EXPECT_FLOAT_EQ(text->color.a, 1.0f);
    world.driver.RunFor(0.9);
    EXPECT_FLOAT_EQ(text->color.a, 1.0f) << "a full wait again";
    world.driver.RunFor(1.3);
    EXPECT_FALSE(text->Object().ActiveSelf());
    EXPECT_EQ(backdrop->color.a, 0.0f);
}

TEST_F(ToastTest, RealTimeToastFadesWhilePaused) {
    toast->IgnoreTimeScale = true;
    world.engine.SetTimeScale(0);
    Toast::ShowNotification("paused");
    world.driver.RunFor(2.2);
    EXPECT_FALSE(text->Object().ActiveSelf());

    // The time scale is still 0, so the same toast now stays fully opaque for 3 s, longer than the
    // whole cycle that finished above.
    toast->IgnoreTimeScale = false;
    Toast::ShowNotification("paused");
    world.driver.RunFor(3.0);
    EXPECT_TRUE(text->Object().ActiveSelf());
    EXPECT_FLOAT_EQ(text->color.a, 1.0f);
}

}  // namespace

namespace {

// The packaged fader: a top-most canvas with the cover image and its four cover sprites.
TEST(FaderContentTest, PackagedTemplateBuildsTheCoverWithItsImages) {
    DataFolder data;
    World world;
    engine::scene::RegisterBuiltinComponents();
    auto content = std::make_shared<engine::scene::Content>(VELORAN_CONTENT_DIR);
    engine::scene::ProblemList problems;
    auto faderTemplate = content->LoadTemplate("Templates/ScreenFader", &problems);
    ASSERT_TRUE(faderTemplate);
    for (const auto& p : problems) ADD_FAILURE() << p.ToString();

    engine::GameObject* root = world.engine.Instantiate(*faderTemplate);
    ASSERT_NE(ScreenFader::Instance(), nullptr);
    // Ties the static instance to the tree just instantiated, wherever in it the fader sits.
    EXPECT_EQ(ScreenFader::Instance()->Object().Root(), root);
    ASSERT_NE(root->GetComponent<engine::ui::Canvas>(), nullptr);
    EXPECT_GE(root->GetComponent<engine::ui::Canvas>()->sortingOrder, 1000);
    ScreenFader& fader = *ScreenFader::Instance();
    ASSERT_EQ(fader.FadeImages.size(), 4u);
    for (const auto& sprite : fader.FadeImages) {
        ASSERT_TRUE(sprite);
        EXPECT_FALSE(sprite->placeholder) << sprite->name;
    }
    engine::ui::Image* image = fader.FaderImage();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->raycastTarget) << "the cover never takes the player's touches";
    EXPECT_EQ(image->color.a, 0.0f);
    // Orange has to select the last of the four sprites, so the constants and the order of the
    // template's list must change together.
    fader.ChangeFadeImage(Veloran::Constant::FadeImages::Orange);
    EXPECT_EQ(image->sprite, fader.FadeImages[3]);
}

}  // namespace
