// Headless frames of the main menu and the level select: a few pixels that must show the art
// (the sky above the city, the road, the play button, the backdrop, a star row). With
// VELORAN_UPDATE_SCREENSHOTS set the frames replace the README's PNGs in docs/screenshots.
#include <cstdlib>

#include "engine/render/render.h"
#include "menu_fixture.h"

namespace menu_test {
namespace {

/// The colour at a screen point given from the bottom left, as the pointer reports it.
engine::Color At(const engine::render::TextureData& img, float x, float y) {
    return img.PixelAt(static_cast<int>(x), img.Height() - 1 - static_cast<int>(y));
}

engine::Vec2 CenterOf(const engine::GameObject* o) {
    engine::ui::UIRect r{};
    const auto* rt = o ? o->GetComponent<engine::ui::RectTransform>() : nullptr;
    if (rt) rt->ScreenRect(r);
    return r.Center();
}

float Brightness(engine::Color c) {
    return (c.r + c.g + c.b) / 3;
}

void Save(const engine::render::TextureData& img, const char* name) {
    if (!std::getenv("VELORAN_UPDATE_SCREENSHOTS")) return;
    const std::string path = std::string(VELORAN_DOCS_DIR) + "/screenshots/" + name;
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(engine::render::SavePng(img, path));
}

TEST_F(MenuTest, ScreensDrawTheirArt) {
    Boot(5, true);
    SaveStates({LevelState::FourStar, LevelState::ThreeStar, LevelState::SixStar,
                LevelState::TwoStar, LevelState::Locked, LevelState::Locked, LevelState::Locked});
    OpenMenu();
    RunFor(2.5);  // the title has been spelled out
    auto* renderer = E().FindSystem<engine::render::Renderer>();
    ASSERT_TRUE(renderer);
    auto menu = renderer->CaptureFrame();
    ASSERT_TRUE(menu);
    const float w = static_cast<float>(menu->Width()), h = static_cast<float>(menu->Height());
    // Dusk sky at the top is darker and bluer than the warm horizon.
    engine::Color sky = At(*menu, w * 0.1f, h * 0.97f);
    EXPECT_GT(sky.b, sky.r);
    // Asphalt near the bottom: dark and grey.
    engine::Color road = At(*menu, w * 0.03f, h * 0.05f);
    EXPECT_LT(Brightness(road), 0.3f);
    EXPECT_LT(std::abs(road.r - road.b), 0.15f);
    // The play button's warm pill.
    engine::Color play =
        At(*menu, w * 0.5f - 110, CenterOf(Obj("MenuCanvas/MenuButtons/PlayButton")).y);
    EXPECT_GT(play.r, 0.8f);
    EXPECT_LT(play.b, 0.5f);
    Save(*menu, "menu.png");

    LevelSelectScreen::ShowUI();
    RunFor(3.0);
    ASSERT_TRUE(Select()->Visible);
    auto select = renderer->CaptureFrame();
    // Purple backdrop over the whole menu.
    engine::Color corner = At(*select, w * 0.02f, h * 0.5f);
    EXPECT_GT(corner.b, corner.g);
    EXPECT_GT(corner.r, corner.g);
    // The selected entry's stars are gold on the right of the list.
    LevelButton* selected =
        Select()->allButton[static_cast<size_t>(Select()->ScrollObject->SelectedIndex())].Get();
    ASSERT_TRUE(selected->StarImageComponent->Object().ActiveInHierarchy());
    engine::Vec2 star = CenterOf(&selected->StarImageComponent->Object());
    bool gold = false;
    for (float dx = -70; dx <= 70 && !gold; dx += 2) {
        engine::Color c = At(*select, star.x + dx, star.y);
        gold = c.r > 0.85f && c.g > 0.5f && c.b < 0.4f;
    }
    EXPECT_TRUE(gold) << "no gold star pixel on the selected entry";
    Save(*select, "level_select.png");
}

TEST_F(MenuTest, PortraitScreenShowsTheSameMenuInAColumn) {
    Boot(0, true, 720, 1280);
    OpenMenu();
    RunFor(2.5);
    auto frame = E().FindSystem<engine::render::Renderer>()->CaptureFrame();
    ASSERT_TRUE(frame);
    const float w = static_cast<float>(frame->Width()), h = static_cast<float>(frame->Height());
    // Night sky at the top, the play button in the middle, pavement at the bottom.
    engine::Color sky = At(*frame, w * 0.5f, h * 0.98f);
    EXPECT_LT(Brightness(sky), 0.25f);
    EXPECT_GT(sky.b, sky.r);
    engine::Color play =
        At(*frame, w * 0.5f - 110, CenterOf(Obj("MenuCanvas/MenuButtons/PlayButton")).y);
    EXPECT_GT(play.r, 0.8f);
    EXPECT_LT(Brightness(At(*frame, w * 0.5f, h * 0.02f)), 0.25f);
    Save(*frame, "menu_portrait.png");
}

// On an upright phone the list, laid out for a landscape screen, shrinks to the screen's width:
// every entry's name, stars and lock lie inside the screen with a margin; a drag still moves
// the list as far as the finger went (a scaled list follows it one to one).
TEST_F(MenuTest, UprightPhoneFitsTheLevelListInsideTheScreen) {
    Boot(5, true, 390, 844);
    SaveStates({LevelState::FourStar, LevelState::ThreeStar, LevelState::TwoStar,
                LevelState::Locked, LevelState::Locked, LevelState::Locked, LevelState::Locked});
    OpenMenu();
    LevelSelectScreen::ShowUI();
    RunFor(3.0);
    ASSERT_TRUE(Select()->Visible);
    const float margin = 390 * 0.02f;
    for (const auto& ref : Select()->allButton) {
        LevelButton* lb = ref.Get();
        ASSERT_TRUE(lb);
        for (const engine::GameObject* part :
             {&lb->CityNameText->Object(), &lb->StarImageComponent->Object(),
              &lb->LockedImageComponent->Object()}) {
            if (!part->ActiveInHierarchy()) continue;
            engine::ui::UIRect r;
            const auto* rt = part->GetComponent<engine::ui::RectTransform>();
            ASSERT_TRUE(rt && rt->ScreenRect(r)) << part->Name();
            EXPECT_GE(r.min.x, margin) << lb->Object().Name() << "/" << part->Name();
            EXPECT_LE(r.max.x, 390 - margin) << lb->Object().Name() << "/" << part->Name();
        }
    }
    // A slow upward drag of 2.7 entries' height, as a finger does it, moves three entries on
    // (a list that moved slower than the finger would stop after two).
    engine::ui::SnapScroller* list = Select()->ScrollObject.Get();
    const int before = list->SelectedIndex();
    engine::ui::UIRect a, b;
    ASSERT_TRUE(Select()->allButton[0]->GetComponent<engine::ui::RectTransform>()->ScreenRect(a));
    ASSERT_TRUE(Select()->allButton[1]->GetComponent<engine::ui::RectTransform>()->ScreenRect(b));
    const float step = std::fabs(a.Center().y - b.Center().y);
    engine::Vec2 at = CenterOf(&list->Object());
    E().Input().QueuePointerDown(at);
    RunFor(0.1);
    for (int i = 0; i < 20; ++i) {
        at.y += 2.7f * step / 20;
        E().Input().QueuePointerMove(at);
        RunFor(1.0 / 30);
    }
    RunFor(0.3);
    E().Input().QueuePointerUp(at);
    RunFor(1.5);
    EXPECT_EQ(list->SelectedIndex(), before + 3);
    Save(*E().FindSystem<engine::render::Renderer>()->CaptureFrame(), "level_select_portrait.png");
}

}  // namespace
}  // namespace menu_test
