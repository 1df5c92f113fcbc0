// UI layout, hit testing, pointer dispatch and labels fitted to their boxes.
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;
using ui_testing::UiFixture;

namespace {

// Walks one rectangle through anchor, pivot, own scale and canvas scale. The expected pixel values
// come from the canvas units times the canvas scale, so each step changes one factor and asks
// ScreenRect again.
TEST(UiLayout, AnchorsPivotScaleAndCanvasScaling) {
    UiFixture f;
    Screen::SetSize(2560, 1440);  // twice the reference: 2 pixels per canvas unit
    GameObject* canvas = f.MakeCanvas("canvas");
    GameObject* panel = f.e.CreateObject("panel", canvas);
    auto* prt = panel->AddComponent<RectTransform>();
    // The stretched panel fills the canvas, so the child's anchor at its top right corner is also
    // the top right corner of the screen.
    prt->Stretch();
    GameObject* corner = f.e.CreateObject("corner", panel);
    auto* rt = corner->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {1, 1};  // top right
    rt->pivot = {1, 1};
    rt->sizeDelta = {100, 50};
    rt->SetAnchoredPosition({-10, -20});
    UIRect r;
    ASSERT_TRUE(rt->ScreenRect(r));
    // At 2 pixels per unit the offset {-10, -20} puts the corner 20 pixels left of the right edge
    // and 40 below the top, and 100 x 50 units become 200 x 100 pixels.
    EXPECT_FLOAT_EQ(r.max.x, 2560 - 20);
    EXPECT_FLOAT_EQ(r.max.y, 1440 - 40);
    EXPECT_FLOAT_EQ(r.Size().x, 200);
    EXPECT_FLOAT_EQ(r.Size().y, 100);

    // With the pivot at the top right, halving the scale leaves r.max where it was and pulls the
    // other two edges in: the width goes from 200 to 100.
    corner->SetLocalScale({0.5f, 0.5f, 1});  // scales about the pivot
    ASSERT_TRUE(rt->ScreenRect(r));
    EXPECT_FLOAT_EQ(r.max.x, 2560 - 20);
    EXPECT_FLOAT_EQ(r.Size().x, 100);

    // Without canvas scaling one unit is one pixel. The offset shrinks from 20 to 10 pixels, while
    // the object's own scale still applies: 50 units high times 0.5 gives 25.
    canvas->GetComponent<Canvas>()->scaleWithScreen = false;
    ASSERT_TRUE(rt->ScreenRect(r));
    EXPECT_FLOAT_EQ(r.max.x, 2560 - 10);
    EXPECT_FLOAT_EQ(r.Size().y, 25);

    corner->SetActive(false);
    EXPECT_FALSE(rt->ScreenRect(r));
}

// Two engines are alive at once with canvases over the same screen point. A list of canvases
// shared between engines would make the inner hit test return the outer image.
TEST(UiHitTest, AnEngineSeesOnlyItsOwnCanvases) {
    UiFixture outer;
    GameObject* outerImage =
        outer.MakeImage(outer.MakeCanvas("outer"), "outer", {0, 0}, {400, 400});
    {
        UiFixture inner;  // made while the outer engine still runs, as a test inside a test
        EXPECT_EQ(inner.ui.HitTest(UiFixture::At({0, 0})), nullptr);
        GameObject* innerImage =
            inner.MakeImage(inner.MakeCanvas("inner"), "inner", {0, 0}, {100, 100});
        EXPECT_EQ(inner.ui.HitTest(UiFixture::At({0, 0})), innerImage);
        // The point lies inside the outer image, which reaches 200 from the centre, but outside
        // the inner one, which reaches 50. A leak between the engines would show here too.
        EXPECT_EQ(inner.ui.HitTest(UiFixture::At({150, 0})), nullptr);
    }
    // Asked after the inner engine is gone: its teardown must leave the outer engine's canvases
    // registered.
    EXPECT_EQ(outer.ui.HitTest(UiFixture::At({0, 0})), outerImage);
}

// From the centre, back covers -200 to 200 both ways, front covers x 50 to 150, child covers x
// -150 to -50, and top covers y 100 to 200. Each of those three overlaps back, so every hit below
// tells which one is on top.
TEST(UiHitTest, TopMostFirstAcrossSiblingsChildrenAndCanvases) {
    UiFixture f;
    GameObject* low = f.MakeCanvas("low", 0);
    GameObject* high = f.MakeCanvas("high", 5);
    GameObject* back = f.MakeImage(low, "back", {0, 0}, {400, 400});
    GameObject* front = f.MakeImage(low, "front", {100, 0}, {100, 100});
    // Placed relative to back, whose centre is the canvas centre, so its offset can be used
    // directly as a screen offset in At.
    GameObject* child = f.MakeImage(back, "child", {-100, 0}, {100, 100});
    GameObject* top = f.MakeImage(high, "top", {0, 150}, {100, 100});
    // The high canvas was created later, but sorting order decides; make it first instead.
    high->GetComponent<Canvas>()->sortingOrder = 5;

    EXPECT_EQ(f.ui.HitTest(UiFixture::At({100, 0})), front);   // later sibling above
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({-100, 0})), child);  // child above its parent
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, -150})), back);
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 150})), top);  // higher canvas above
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({500, 300})), nullptr);

    // Lower the high canvas below the other: the big image now wins.
    high->GetComponent<Canvas>()->sortingOrder = -1;
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 150})), back);
    high->GetComponent<Canvas>()->sortingOrder = 5;

    // An image that is no raycast target is passed over, and the search goes on to what lies under
    // it instead of ending with no hit.
    front->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({100, 0})), back);
    child->SetActive(false);
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({-100, 0})), back);

    // A disabled receiver or canvas lets the pointer through to what lies below.
    high->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 150})), back);
    // Switched on again before the canvas itself is disabled, so that each of the two switches is
    // tested alone.
    high->GetComponent<GraphicRaycaster>()->SetEnabled(true);
    high->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 150})), back);
    // The high canvas is still disabled here, so with the low receiver off as well nothing is left
    // to answer.
    low->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 150})), nullptr);
}

// A queued move takes effect in the next step, so each check follows a Step. The button reaches 50
// from the centre: (10, 10) is on it and (300, 10) is not.
TEST(UiPointer, IsPointerOverUiFollowsThePointer) {
    UiFixture f;
    GameObject* canvas = f.MakeCanvas("canvas");
    f.MakeImage(canvas, "button", {0, 0}, {100, 100});
    EXPECT_FALSE(IsPointerOverUI());
    f.e.Input().QueuePointerMove(UiFixture::At({10, 10}));
    f.driver.Step();
    EXPECT_TRUE(IsPointerOverUI());
    f.e.Input().QueuePointerMove(UiFixture::At({300, 10}));
    f.driver.Step();
    EXPECT_FALSE(IsPointerOverUI());
}

// One press and release. releaseAt is measured from the screen centre, and expected holds the
// pointer callbacks, a bar, then the button's own listeners in the order they were called.
struct ButtonCase {
    bool interactable;
    Vec2 releaseAt;
    const char* expected;
};

// A click needs an interactable button and a release over it, while a press needs neither. The raw
// pointer callbacks also differ from the button's listeners: a button that is not interactable
// still gets its press.
TEST(UiPointer, PressReachesNonInteractableButtonsButClickDoesNot) {
    const ButtonCase cases[] = {
        {true, {0, 0}, "button.enter button.press button.release button.click | press click"},
        {false, {0, 0}, "button.enter button.press button.release | press"},
        {true, {300, 0}, "button.enter button.press button.leave button.release | press"},
    };
    for (const ButtonCase& c : cases) {
        UiFixture f;
        GameObject* canvas = f.MakeCanvas("canvas");
        GameObject* b = f.MakeImage(canvas, "button", {0, 0}, {200, 100});
        Button* button = b->AddComponent<Button>();
        button->interactable = c.interactable;
        std::vector<std::string> heard;
        button->AddPressListener([&] { heard.push_back("press"); });
        button->AddClickListener([&] { heard.push_back("click"); });

        f.driver.PointerDown(UiFixture::At({0, 0}));
        f.driver.Step();
        // Holds for the case that is not interactable as well, since the pressed state follows the
        // pointer.
        EXPECT_EQ(button->IsPressed(), true);
        // The move gets a step of its own before the release, so the leave is logged first. At x =
        // 300 the pointer is well past the button's half width of 100.
        if (c.releaseAt.x != 0) f.e.Input().QueuePointerMove(UiFixture::At(c.releaseAt));
        f.driver.Step();
        f.driver.PointerUp(UiFixture::At(c.releaseAt));
        f.driver.Step();
        std::string got = f.Joined() + " |";
        for (auto& h : heard) got += " " + h;
        EXPECT_EQ(got, c.expected) << "interactable " << c.interactable;
        // The release ends the pressed state even when it happens away from the button.
        EXPECT_FALSE(button->IsPressed());
    }
}

// The label lies on top at the centre and has a PointerLog of its own, yet no "label" line may
// appear: the hit is handed up to the parent that carries the Button.
TEST(UiPointer, HitsOnAChildGraphicGoToTheButtonObject) {
    UiFixture f;
    GameObject* canvas = f.MakeCanvas("canvas");
    GameObject* b = f.MakeImage(canvas, "button", {0, 0}, {200, 100});
    b->AddComponent<Button>();
    f.MakeImage(b, "label", {0, 0}, {150, 50});
    f.driver.Tap(UiFixture::At({0, 0}));
    f.driver.Step(2);
    EXPECT_EQ(f.Joined(), "button.enter button.press button.release button.click");
}

// A finger does not hover, so a move without a press logs nothing. The enter comes with the press,
// and the leave comes last, after the click.
TEST(UiPointer, TouchModeEntersOnPressAndLeavesOnRelease) {
    UiFixture f;
    f.ui.SetTouchMode(true);
    GameObject* canvas = f.MakeCanvas("canvas");
    f.MakeImage(canvas, "panel", {0, 0}, {200, 100});
    f.e.Input().QueuePointerMove(UiFixture::At({0, 0}));
    f.driver.Step();
    EXPECT_EQ(f.Joined(), "");
    f.driver.Tap(UiFixture::At({0, 0}));
    f.driver.Step(2);
    EXPECT_EQ(f.Joined(), "panel.enter panel.press panel.release panel.click panel.leave");
}

// The press listener switches off the canvas's receiver before the finger is lifted. The release
// must respect that new state and not complete a click that began while the receiver was on.
TEST(UiPointer, ReceiverDisabledByThePressHandlerStopsTheClick) {
    UiFixture f;
    GameObject* canvas = f.MakeCanvas("canvas");
    GameObject* b = f.MakeImage(canvas, "button", {0, 0}, {200, 100});
    Button* button = b->AddComponent<Button>();
    int clicks = 0;
    button->AddPressListener([&] { canvas->GetComponent<GraphicRaycaster>()->SetEnabled(false); });
    button->AddClickListener([&] { ++clicks; });
    f.driver.Tap(UiFixture::At({0, 0}));
    f.driver.Step(2);
    EXPECT_EQ(clicks, 0);
}

TEST(UiPointer, ButtonTintFollowsState) {
    UiFixture f;
    GameObject* canvas = f.MakeCanvas("canvas");
    Button* button = f.MakeImage(canvas, "button", {0, 0}, {200, 100})->AddComponent<Button>();
    EXPECT_EQ(button->CurrentTint(), button->normalColor);
    button->interactable = false;
    EXPECT_EQ(button->CurrentTint(), button->disabledColor);
    // Made interactable again first, so that the press below is answered with the pressed tint.
    // The pointer is not released, so the button is still held when the tint is read.
    button->interactable = true;
    f.driver.PointerDown(UiFixture::At({0, 0}));
    f.driver.Step();
    EXPECT_EQ(button->CurrentTint(), button->pressedColor);
}

}  // namespace

namespace {

TEST(UiText, FittingShrinksToTheFloorThenWrapsAndNeverSpills) {
    Engine engine;  // fonts and laid-out texts are kept by the engine
    const std::string label = "CONTINUE THE JOURNEY";
    TextStyle style;
    style.sizePixels = 40;
    const TextLayout natural = LayoutText(label, style);
    ASSERT_TRUE(natural.image);
    // The natural size is measured first and the boxes are fractions of it, so the cases do not
    // depend on the exact metrics of the font.
    const float w = static_cast<float>(natural.inkRight - natural.inkLeft);
    const float h = static_cast<float>(natural.image->Height());
    // The size ranges follow from the 40 pixel start. A box 0.8 as wide asks for about 32, which
    // lies in 28 to 33. One 0.45 as wide would ask for 18, below the floor of 24, so the text
    // wraps at 24 instead. When the height is too small even then, the size may drop under the
    // floor.
    struct Case {
        const char* what;
        float boxW, boxH;
        bool fit;
        float minSize, maxSize;  // the fitted size's range
        int minLines, maxLines;
    } cases[] = {
        {"room to spare keeps the authored size", 1.3f * w, 1.5f * h, true, 40, 40, 1, 1},
        {"a little short shrinks on one line", 0.8f * w, 1.5f * h, true, 28, 33, 1, 1},
        {"far too short wraps at the floor", 0.45f * w, 3.2f * h, true, 24, 24, 2, 3},
        {"too little room even wrapped goes below the floor", 0.45f * w, 0.5f * h, true, 2, 23.9f,
         1, 3},
        {"a label that does not fit keeps its size and line", 0.5f * w, h, false, 40, 40, 1, 1},
    };
    for (const Case& c : cases) {
        Text t;
        t.text = label;
        t.fontSize = 40;
        t.wrap = false;  // as buttons and banners are authored
        t.fit = c.fit;
        const TextLayout& l = t.Layout(1.0f, {c.boxW, c.boxH});
        ASSERT_TRUE(l.image) << c.what;
        EXPECT_GE(t.FittedFontSize(), c.minSize) << c.what;
        EXPECT_LE(t.FittedFontSize(), c.maxSize) << c.what;
        EXPECT_GE(l.lines, c.minLines) << c.what;
        EXPECT_LE(l.lines, c.maxLines) << c.what;
        // One pixel of slack on each axis. The result is compared with fit, so the check works
        // both ways: fitted text must stay inside, and the unfitted label must really stick out of
        // its half-width box.
        const bool inside =
            l.inkRight - l.inkLeft <= c.boxW + 1 && l.inkBottom - l.inkTop <= c.boxH + 1;
        EXPECT_EQ(inside, c.fit) << c.what << ": ink " << l.inkRight - l.inkLeft << " x "
                                 << l.inkBottom - l.inkTop << " in " << c.boxW << " x " << c.boxH;
        // Unchanged, the label answers the same layout without laying it out again.
        EXPECT_EQ(&t.Layout(1.0f, {c.boxW, c.boxH}), &l) << c.what;
    }
}

// The view covers 50 above and below the centre and the item covers 30 to 130 above it, so just
// the strip from 30 to 50 may be drawn or hit.
TEST(UiMask, RectMaskClipsDrawingAndHits) {
    UiFixture f;
    GameObject* canvas = f.MakeCanvas("canvas");
    GameObject* view = f.MakeImage(canvas, "view", {0, 0}, {200, 100});
    // Keeps the view itself from answering, so that the hits below tell about the item alone.
    view->GetComponent<Image>()->raycastTarget = false;
    view->AddComponent<RectMask>();
    GameObject* item = f.MakeImage(view, "item", {0, 80}, {100, 100});  // sticks out at the top
    Screen::SetSize(1280, 720);

    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 40})), item);      // inside the view
    EXPECT_EQ(f.ui.HitTest(UiFixture::At({0, 100})), nullptr);  // outside: clipped away

    const DrawList& list = f.renderer.BuildDrawList();
    ASSERT_EQ(list.Commands().size(), 2u);
    // The item's quad ends at the view's top edge (y = 360 + 50 up, i.e. row 310 from the top).
    float top = 1e9f, bottom = -1e9f;
    // Command 0 is the view and command 1 its child, because a parent is drawn before its
    // children.
    const DrawCommand& c = list.Commands()[1];
    for (uint32_t i = 0; i < c.indexCount; ++i) {
        // Vertices are reached through the sorted indices, starting at the command's firstIndex.
        const DrawVertex& v = list.Vertices()[list.SortedIndices()[c.firstIndex + i]];
        top = std::min(top, v.position.y);
        bottom = std::max(bottom, v.position.y);
    }
    // Rows count downwards here. The mask cuts the top to 360 - 50 = 310, while the item's lower
    // edge, 30 above the centre, stays uncut at 330.
    EXPECT_FLOAT_EQ(top, 310);
    EXPECT_FLOAT_EQ(bottom, 360 - 30);
    item->SetActive(false);
    EXPECT_EQ(f.renderer.BuildDrawList().Commands().size(), 1u);
}

}  // namespace
