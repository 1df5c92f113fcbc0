// veloran-demo: a small scene that exercises the engine's rendering, UI and window layers.
//
//   veloran-demo                                 opens a window
//   veloran-demo --frames N                      ... and closes it after N frames
//   veloran-demo --window-screenshot F --frames N  saves frame N of the window as PNG
//   veloran-demo --screenshot F [--frames N] [--click X,Y]
//                                                renders headless (no display) and saves the
//                                                last frame; --click taps at pixel X,Y (from
//                                                the top left) on frame 10
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/systems/systems.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"

using namespace engine;
using namespace engine::render;
using namespace engine::ui;
using namespace engine::window;

namespace {

/// Drives along x and wraps around; keeps its shadow quad cast away from a fixed light.
class CarMover : public Component {
  public:
    // Units per second: at 3, the first run from x = -8 to 12 takes about 6.7 seconds.
    float speed = 3;
    // Looked up again on every update; when it gives null the car drives on without reshaping a
    // shadow.
    Ref<MeshRenderer> shadow;
    void Update() override {
        GameObject& o = Object();
        Vec3 p = o.Position();
        p.x += speed * Time::DeltaTime();
        if (p.x > 12) p.x = -12;
        o.SetPosition(p);
        if (MeshRenderer* m = shadow.Get()) {
            // Light below-left of the map: the shadow falls up and to the right.
            Vec2 away = (p.XY() - Vec2{-25, -21.9f}).Normalized() * 0.6f;
            // Half the quad's length along the car. The near edge runs through the car's centre
            // and the far edge is the same line moved by `away`. At (-8, -0.75) that shift is
            // about (0.38, 0.47) and at x = 12 about (0.52, 0.30), so the shadow flattens as the
            // car drives right. The vertex order must match the uvs and triangles set in
            // BuildDemo.
            Vec2 e{0.85f, 0};
            m->vertices = {Vec3(-e, 0), Vec3(e, 0), Vec3(-e + away, 0), Vec3(e + away, 0)};
        }
    }
};

/// Counts clicks on its button, cycles the button's colour and writes the count.
class ClickCounter : public Component {
  public:
    Ref<Text> label;
    int clicks = 0;
    // Must sit on the same object as the Image it tints; the label is a separate object and is
    // reached through `label`.
    void OnPointerClick(const PointerEvent&) override {
        static const Color palette[] = {Color::FromHex(0xffffff), Color::FromHex(0x6fdc8c),
                                        Color::FromHex(0xffb347), Color::FromHex(0x7fb2ff)};
        ++clicks;
        // The count has already gone up, so the first click shows entry 1 and the fourth comes
        // back to white at entry 0. The 4 must equal the palette's length.
        if (Image* img = GetComponent<Image>()) img->color = palette[clicks % 4];
        if (Text* t = label.Get())
            t->text = fmt::format("Clicked <color=#0dc19e>{}</color> times", clicks);
        Log::Infof("demo: button clicked ({} so far)", clicks);
    }
};

// Both anchors are the same point, so `size` is the element's own size rather than a margin around
// a stretched one, and `pos` is an offset from that point of the parent. The title's {0.5, 1} with
// {0, -50} lies 50 below the middle of the top edge.
GameObject* UiObject(Engine& e, const char* name, GameObject* parent, Vec2 anchor, Vec2 pos,
                     Vec2 size) {
    GameObject* o = e.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return o;
}

Text* AddText(GameObject* o, std::string s, float size, TextAlign align) {
    Text* t = o->AddComponent<Text>();
    t->text = std::move(s);
    t->fontSize = size;
    t->alignment = align;
    return t;
}

// Both modes call this after AddSystems and before the first frame; the windowed one does so only
// once its window is open.
void BuildDemo(Engine& e) {
    SpriteLibrary& sprites = SpriteLibrary::Get();
    GameObject* cam = e.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    Camera* camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 6;
    camera->backgroundColor = Color::FromHex(0x3d6b45);

    // Returns the object so that callers can add to it, as the car does with its mover and shadow.
    // `order` is the sorting order: road 0, arrows 1, shadow 5, car 6, so the shadow lies on the
    // road but under the car.
    auto sprite = [&](const char* name, const std::string& path, Vec2 at, int order,
                      Vec3 scale = {1, 1, 1}, Color c = Color::White()) {
        GameObject* o = e.CreateObject(name);
        o->SetPosition(at);
        o->SetLocalScale(scale);
        auto* sr = o->AddComponent<SpriteRenderer>(sprites.Load(path), order);
        sr->color = c;
        return o;
    };
    // Road with lane arrows.
    sprite("road", "Sprites/white_square", {0, 0}, 0, {30, 3, 1}, Color::FromHex(0x43464d));
    // The road is 3 high around y = 0, so its edge is at 1.5. A kerb 0.1 high centred at 1.55
    // covers 1.5 to 1.6 and meets the edge without overlapping it.
    sprite("kerb top", "Sprites/white_square", {0, 1.55f}, 0, {30, 0.1f, 1},
           Color::FromHex(0xd8d8d8));
    sprite("kerb bottom", "Sprites/white_square", {0, -1.55f}, 0, {30, 0.1f, 1},
           Color::FromHex(0xd8d8d8));
    // Eleven arrows from x = -11 to 11, on the same y as the car so that they mark its lane.
    for (int i = -5; i <= 5; ++i)
        sprite("arrow", "Sprites/road_arrow", {i * 2.2f, -0.75f}, 1, {0.8f, 0.8f, 1},
               {1, 1, 1, 0.6f});
    sprite("light", "Sprites/traffic_light", {2, 2.6f}, 10);
    for (int i = 0; i < 3; ++i)
        sprite("star", "Sprites/star", {-7.5f + i * 1.3f, 4.2f}, 10, {1.1f, 1.1f, 1});

    GameObject* car = sprite("car", "Sprites/car_red", {-8, -0.75f}, 6);
    // A child of the car, so it moves along with it and the vertices CarMover writes are offsets
    // from the car.
    GameObject* shadowObj = e.CreateObject("shadow", car);
    auto* shadow = shadowObj->AddComponent<MeshRenderer>();
    shadow->sortingOrder = 5;
    // The first two entries belong to the edge at the car and the last two to the far edge, so the
    // gradient runs along the shadow's throw. The vertices themselves stay unset until CarMover's
    // first update.
    shadow->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    shadow->triangles = {0, 2, 1, 2, 3, 1};
    shadow->GetMaterial().color = {1, 1, 1, 0.3f};
    shadow->GetMaterial().texture = sprites.Load("Sprites/shadow_gradient");
    auto* mover = car->AddComponent<CarMover>();
    mover->shadow = shadow;

    // UI.
    GameObject* canvasObj = e.CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<GraphicRaycaster>();
    GameObject* title = UiObject(e, "title", canvasObj, {0.5f, 1}, {0, -50}, {900, 80});
    AddText(title, "Veloran <color=#ffcc00>engine</color> demo", 52, TextAlign::MiddleCenter);

    GameObject* button = UiObject(e, "button", canvasObj, {0, 0}, {110, 110}, {140, 140});
    Image* img = button->AddComponent<Image>();
    img->sprite = sprites.Load("Sprites/round_button");
    button->AddComponent<Button>();
    GameObject* labelObj = UiObject(e, "label", canvasObj, {0, 0}, {420, 110}, {420, 60});
    Text* label = AddText(labelObj, "Click the <color=#ffffff>round</color> button", 34,
                          TextAlign::MiddleLeft);
    button->AddComponent<ClickCounter>()->label = label;

    // A vertical snap list on the right.
    GameObject* view = UiObject(e, "list", canvasObj, {1, 0.5f}, {-160, -60}, {240, 300});
    Image* viewBg = view->AddComponent<Image>();
    viewBg->color = {0, 0, 0, 0.25f};
    view->AddComponent<RectMask>();
    GameObject* content = UiObject(e, "content", view, {0.5f, 0.5f}, {0, 0}, {240, 80});
    // Holds references rather than raw pointers because the highlight callback keeps a copy after
    // this function returns; it skips an item whose reference gives null.
    std::vector<ObjectRef> items;
    const char* names[] = {"Tutorial", "Lisbon", "Kyoto", "Cairo", "Lima", "Oslo"};
    for (const char* n : names) {
        GameObject* item = UiObject(e, n, content, {0.5f, 0.5f}, {0, 0}, {220, 70});
        AddText(item, n, 36, TextAlign::MiddleCenter)->color = {1, 1, 1, 0.5f};
        items.emplace_back(item);
    }
    auto* scroller = view->AddComponent<SnapScroller>();
    // Items are 70 high, so 80 between centres leaves a gap of 10.
    scroller->spacing = 80;
    scroller->SetElements(items);
    scroller->SetStartingIndex(1);
    // Captures the list by value, since the local `items` is gone by the time the scroller calls
    // back. Every item is recoloured on each call, which also dims the one selected before.
    auto highlight = [items](int sel) {
        for (size_t i = 0; i < items.size(); ++i)
            if (GameObject* o = items[i].Get())
                o->GetComponent<Text>()->color =
                    static_cast<int>(i) == sel ? Color{1, 0.85f, 0.3f, 1} : Color{1, 1, 1, 0.5f};
    };
    // Called by hand so that the starting item is coloured without waiting for a selection change.
    // The index must match the one given to SetStartingIndex; 1 is "Lisbon".
    highlight(1);
    scroller->AddSelectionChangedListener(highlight);

    // Arabic runs right to left and its letters join, so this line exercises text layout that the
    // other labels do not.
    GameObject* arabic = UiObject(e, "arabic", canvasObj, {1, 1}, {-200, -130}, {360, 60});
    AddText(arabic, "مرحبا", 36, TextAlign::MiddleRight);
}

// The whole string has to be a number: "12x" fails because parsing stops at the x, and an empty
// string fails on its first character. `out` changes only on success.
bool ParseInt(const char* s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!s[0] || *end) return false;
    out = static_cast<int>(v);
    return true;
}

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "veloran-demo: %s\nusage: veloran-demo [--frames N] [--window-screenshot FILE] "
                 "[--screenshot FILE [--click X,Y]]\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string headlessShot, windowShot;
    int frames = 0;
    bool click = false;
    int clickX = 0, clickY = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps `i` past the value it returns, so the loop does not read that value as an option.
        // Gives null when the option is the last argument.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--screenshot") {
            const char* v = next();
            if (!v) return Usage("--screenshot needs a file");
            headlessShot = v;
        } else if (a == "--window-screenshot") {
            const char* v = next();
            if (!v) return Usage("--window-screenshot needs a file");
            windowShot = v;
        } else if (a == "--frames") {
            const char* v = next();
            if (!v || !ParseInt(v, frames) || frames < 1)
                return Usage("--frames needs a positive number");
        } else if (a == "--click") {
            const char* v = next();
            // sscanf returns how many numbers it read, so "640" gives 1 and is refused.
            if (!v || std::sscanf(v, "%d,%d", &clickX, &clickY) != 2)
                return Usage("--click needs X,Y");
            click = true;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }

    Engine e;
    SystemOptions systems;
    // Takes precedence over the window: with both screenshot options given, only the headless one
    // runs.
    if (!headlessShot.empty()) {
        systems.display = SystemOptions::Display::Backend;
        systems.renderBackend = CreateHeadlessBackend(1280, 720);
        AddSystems(e, std::move(systems));
        BuildDemo(e);
        HeadlessDriver d(e, 60);
        int n = frames > 0 ? frames : 60;
        for (int f = 1; f <= n; ++f) {
            // A run shorter than ten frames taps on its last one, so --frames 4 taps on frame 4.
            // --click counts Y from the top while Tap counts from the bottom: on the 720-pixel
            // screen, 610 becomes 110.
            if (click && f == std::min(10, n))
                d.Tap({static_cast<float>(clickX), static_cast<float>(Screen::Height() - clickY)});
            // Asked for before the final Step, because that Step renders the frame to be saved.
            if (f == n) e.FindSystem<Renderer>()->RequestScreenshot(headlessShot);
            d.Step();
        }
        std::printf("veloran-demo: wrote %s after %d frames\n", headlessShot.c_str(), n);
        return 0;
    }

    systems.display = SystemOptions::Display::Window;
    AddSystems(e, std::move(systems));
    WindowOptions options;
    options.title = "Veloran demo";
    options.maxFrames = frames;
    if (!windowShot.empty()) {
        options.screenshotPath = windowShot;
        // The picture is taken on the run's last frame. Without --frames that is frame 60, and
        // maxFrames has to be set as well or the window would stay open after it.
        options.screenshotFrame = frames > 0 ? frames : 60;
        if (frames == 0) options.maxFrames = 60;
    }
    auto window = Window::Open(e, options);
    if (!window) return 1;
    BuildDemo(e);
    // The condition does all the work: each call runs one frame, and false ends the program.
    while (window->RunFrame()) {
    }
    return 0;
}
