// The vertical snap scroller: layout, drag, inertia, snapping and selection notices.
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;
using ui_testing::UiFixture;

namespace {

// Drives a SnapScroller with simulated pointer input and checks its offset, selected index and
// change notices. Six items are spaced 100 apart inside a view, so item i is selected at offset i
// * 100 and the last one at 500. The tests drag or tap, then step frames so that the motion can
// settle before they read the result. Reported indices collect in `changes`, while clicks are
// looked up in the base fixture's `lines`.
struct ScrollerFixture : UiFixture {
    SnapScroller* scroller;
    std::vector<GameObject*> items;
    std::vector<int> changes;
    ScrollerFixture() {
        GameObject* canvas = MakeCanvas("canvas");
        GameObject* view = MakeImage(canvas, "view", {0, 0}, {400, 600});
        GameObject* content = e.CreateObject("content", view);
        content->AddComponent<RectTransform>()->sizeDelta = {400, 100};
        std::vector<ObjectRef> refs;
        for (int i = 0; i < 6; ++i) {
            items.push_back(MakeImage(content, fmt::format("item{}", i), {0, 0}, {300, 80}));
            refs.emplace_back(items.back());
        }
        scroller = view->AddComponent<SnapScroller>();
        scroller->spacing = 100;
        scroller->SetElements(refs);
        // The listener keeps this fixture's address, so the fixture must stay in place while the
        // scroller can call it.
        scroller->AddSelectionChangedListener([this](int i) { changes.push_back(i); });
    }
    /// Drags from the centre by `dy` pixels over `frames` frames, holds still for `hold`
    /// frames, then lets go.
    void Drag(float dy, int frames, int hold = 0) {
        Vec2 p = At({0, 0});
        driver.PointerDown(p);
        driver.Step();
        for (int i = 1; i <= frames; ++i) {
            // Each position is worked out from the start point, so rounding does not add up: with
            // dy 230 over 30 frames, frame 15 is at 115.
            e.Input().QueuePointerMove(p + Vec2{0, dy * i / frames});
            driver.Step();
        }
        driver.Step(hold);
        driver.PointerUp(p + Vec2{0, dy});
        driver.Step();
    }
};

TEST(SnapScroller, LaysOutElementsAndStartsAtTheStartingIndex) {
    ScrollerFixture f;
    EXPECT_EQ(f.items[3]->LocalPosition().y, -300);
    f.scroller->SetStartingIndex(4);
    EXPECT_EQ(f.scroller->SelectedIndex(), 4);
    f.driver.Step(5);
    EXPECT_FLOAT_EQ(f.scroller->Offset(), 400);
    UIRect r;
    ASSERT_TRUE(f.items[4]->GetComponent<RectTransform>()->ScreenRect(r));
    EXPECT_NEAR(r.Center().y, 360, 0.5);  // the selected element sits at the view's centre
    EXPECT_TRUE(f.changes.empty());
    // An index past the end is clamped to the last element, 5.
    f.scroller->SetStartingIndex(99);
    EXPECT_EQ(f.scroller->SelectedIndex(), 5);
}

TEST(SnapScroller, SlowDragSnapsToTheNearestElementAndNotifiesEachChange) {
    ScrollerFixture f;
    f.Drag(230, 30, 10);  // 2.3 elements, then held still: no fling
    f.driver.Step(120);
    EXPECT_EQ(f.scroller->SelectedIndex(), 2);
    EXPECT_FLOAT_EQ(f.scroller->Offset(), 200);
    // The drag passes element 1 on its way to 2, and each is reported once; settling back from 230
    // to 200 adds no notice.
    EXPECT_EQ(f.changes, (std::vector<int>{1, 2}));
    // The press that became a drag does not click the element under it.
    EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), "view.click"), 0);
}

TEST(SnapScroller, FlingCarriesOnAndStopsAtTheEnd) {
    ScrollerFixture f;
    // That is 40 pixels a frame with no hold before release. Without inertia, 120 would snap back
    // to element 1.
    f.Drag(120, 3);  // fast: inertia carries it further
    f.driver.Step(240);
    EXPECT_GT(f.scroller->SelectedIndex(), 2);
    EXPECT_LE(f.scroller->Offset(), 500);
    EXPECT_FLOAT_EQ(f.scroller->Offset(), f.scroller->SelectedIndex() * 100.0f);
}

TEST(SnapScroller, DisabledScrollerOrViewIgnoresDrags) {
    ScrollerFixture f;
    f.scroller->SetScrollViewEnabled(false);
    f.Drag(250, 20);
    f.driver.Step(60);
    EXPECT_EQ(f.scroller->SelectedIndex(), 0);
    f.scroller->SetScrollViewEnabled(true);
    f.scroller->SetEnabled(false);
    f.Drag(250, 20);
    f.driver.Step(60);
    EXPECT_EQ(f.scroller->SelectedIndex(), 0);
    // Both switches are on again, so this last drag shows that the earlier ones were ignored
    // because of the switches.
    f.scroller->SetEnabled(true);
    f.Drag(230, 20, 10);
    f.driver.Step(120);
    EXPECT_EQ(f.scroller->SelectedIndex(), 2);
}

TEST(SnapScroller, TapWithoutMovingStillClicksTheElement) {
    ScrollerFixture f;
    // At offset 0 the first item lies at the view's centre, right under the tap.
    f.items[0]->AddComponent<Button>();
    f.driver.Tap(UiFixture::At({0, 0}));
    f.driver.Step(2);
    EXPECT_EQ(std::count(f.lines.begin(), f.lines.end(), "item0.click"), 1);
}

}  // namespace
