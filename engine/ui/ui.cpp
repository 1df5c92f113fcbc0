// Canvases, rect layout, graphics, buttons and the pointer dispatch.
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine::ui {

using namespace engine::render;

namespace {

// The enabled canvases of one engine.
struct CanvasList {
    // Weak handles, so an entry may already read as null; SortedCanvases skips those. Nested
    // canvases are listed too and are filtered out there.
    std::vector<Ref<Canvas>> list;
};

std::vector<Ref<Canvas>>& Canvases(Engine& e) {
    return e.Context<CanvasList>().list;
}

/// Screen-pixel frame of a UI object: canvas-local points map to origin + scale * point.
struct UIFrame {
    // The origin is the object's pivot in screen pixels, and the scale is the canvas scale times
    // the local scales down to this object.
    Vec2 origin;
    Vec2 scale{1, 1};
    Vec2 ToScreen(Vec2 p) const { return {origin.x + p.x * scale.x, origin.y + p.y * scale.y}; }
    UIRect ToScreen(const UIRect& r) const {
        Vec2 a = ToScreen(r.min), b = ToScreen(r.max);
        // A negative scale swaps the corners, so they are sorted again; Contains and the clipping
        // need min to lie below max.
        return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
};

/// The frame and local rect of `o` inside its parent's frame and local rect.
void Layout(const GameObject& o, const UIFrame& parentFrame, const UIRect& parentRect,
            UIFrame& frame, UIRect& rect) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    // An object without a RectTransform is a pass-through: its children lay out against the
    // grandparent's rect, and its own local position and scale are ignored.
    if (!rt) {
        frame = parentFrame;
        rect = parentRect;
        return;
    }
    Vec2 ps = parentRect.Size();
    Vec2 aMin{parentRect.min.x + rt->anchorMin.x * ps.x, parentRect.min.y + rt->anchorMin.y * ps.y};
    Vec2 aMax{parentRect.min.x + rt->anchorMax.x * ps.x, parentRect.min.y + rt->anchorMax.y * ps.y};
    // With both anchors on one point sizeDelta is the size itself; with spread anchors it is added
    // to the span. Parent x 0..200, anchors 0 and 1, sizeDelta.x -20, pivot 0.5: the size is 180,
    // the pivot sits at 100 and the local rect is -90..90, which covers 10..190 of the parent at
    // scale 1.
    Vec2 size = aMax - aMin + rt->sizeDelta;
    Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * rt->pivot.x,
                  aMin.y + (aMax.y - aMin.y) * rt->pivot.y};
    pivotPos += rt->AnchoredPosition();
    Vec3 s = o.LocalScale();
    // The pivot becomes the origin of the child's space, so local scale grows or shrinks the
    // object around its pivot.
    frame.origin = parentFrame.ToScreen(pivotPos);
    frame.scale = {parentFrame.scale.x * s.x, parentFrame.scale.y * s.y};
    rect.min = {-rt->pivot.x * size.x, -rt->pivot.y * size.y};
    rect.max = {(1 - rt->pivot.x) * size.x, (1 - rt->pivot.y) * size.y};
}

// The root rect is the whole screen in canvas units, starting at 0, 0. The canvas object's own
// RectTransform and local scale take no part.
void RootLayout(const Canvas& c, UIFrame& frame, UIRect& rect) {
    float sf = c.ScaleFactor();
    frame = {{0, 0}, {sf, sf}};
    rect = {{0, 0}, c.Size()};
}

/// A clip rectangle in screen pixels; `on` false means no clipping.
struct Clip {
    bool on = false;
    UIRect rect;
    Clip Narrow(const UIRect& r) const {
        if (!on) return {true, r};
        UIRect n{{std::max(rect.min.x, r.min.x), std::max(rect.min.y, r.min.y)},
                 {std::min(rect.max.x, r.max.x), std::min(rect.max.y, r.max.y)}};
        // Rectangles that don't meet collapse to an empty one instead of an inverted one: x 0..10
        // against 20..30 gives min 20 and max 10, and max is raised to 20.
        n.max = {std::max(n.max.x, n.min.x), std::max(n.max.y, n.min.y)};
        return {true, n};
    }
    bool Contains(Vec2 p) const { return !on || rect.Contains(p); }
};

/// Visits the active UI objects under a canvas in draw order.
template <typename F>
void Visit(const GameObject& o, const UIFrame& frame, const UIRect& rect, Clip clip, F& f) {
    // The clip is passed by value, so a mask narrows it for its own object and everything below,
    // while siblings keep the wider one. Parents come before children and earlier siblings before
    // later ones, which is why the last object visited lies on top.
    const RectMask* mask = o.GetComponent<RectMask>();
    if (mask && mask->IsActiveAndEnabled()) clip = clip.Narrow(frame.ToScreen(rect));
    f(o, frame, rect, clip);
    for (const GameObject* child : o.Children()) {
        // Skipping an inactive child skips its whole subtree. The root object itself is not tested
        // here.
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        UIFrame cf;
        UIRect cr;
        Layout(*child, frame, rect, cf, cr);
        Visit(*child, cf, cr, clip, f);
    }
}

/// The outermost canvas above (or on) an object.
Canvas* TopCanvas(const GameObject& o) {
    // The walk goes on to the top of the hierarchy and overwrites the result on the way, so the
    // outermost canvas wins; null when there is none.
    Canvas* found = nullptr;
    for (const GameObject* p = &o; p; p = p->Parent())
        if (Canvas* c = p->GetComponent<Canvas>()) found = c;
    return found;
}

/// Live root canvases in draw order.
std::vector<Canvas*> SortedCanvases(Engine& e) {
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& r : Canvases(e))
        if (Canvas* c = r.Get())
            if (TopCanvas(c->Object()) == c) out.push_back(c);
    // The creation rank breaks ties, because std::sort doesn't keep the order of equal elements
    // and canvases with one sortingOrder could otherwise change places between frames.
    std::sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->CreationRank() < b->CreationRank();
    });
    return out;
}

// Collects the objects from this one up to just below the canvas, then lays them out from the top
// down, since each rect depends on its parent's. For the canvas object itself the chain is empty
// and the answer is the full screen. On false, `out` is left untouched.
bool ScreenRectOf(const GameObject& o, UIRect& out) {
    Canvas* canvas = TopCanvas(o);
    if (!canvas || !o.ActiveInHierarchy()) return false;
    std::vector<const GameObject*> chain;
    for (const GameObject* p = &o; p != &canvas->Object(); p = p->Parent()) chain.push_back(p);
    UIFrame frame;
    UIRect rect;
    RootLayout(*canvas, frame, rect);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        UIFrame f2;
        UIRect r2;
        Layout(**it, frame, rect, f2, r2);
        frame = f2, rect = r2;
    }
    out = frame.ToScreen(rect);
    return true;
}

enum PointerKind { Enter, Leave, Press, Release, Click };

// Set when a scroller turns a press into a drag, and read when the pointer is released, so that
// the element under the finger isn't clicked as well. Press and release both clear it.
bool gCancelClick = false;

}  // namespace

// ---- canvas and layout -------------------------------------------------------------------

uint64_t Canvas::NextRank() {
    // One counter for the whole process, not one per engine; just the order of the ranks matters.
    static uint64_t next = 1;
    return next++;
}

void Canvas::OnEnable() {
    Ref<Canvas> r(this);
    auto& l = Canvases(Engine::Current());
    // A canvas listed twice would be drawn and hit tested twice.
    if (std::find(l.begin(), l.end(), r) == l.end()) l.push_back(r);
}

void Canvas::OnDisable() {
    Ref<Canvas> r(this);
    auto& l = Canvases(Engine::Current());
    l.erase(std::remove(l.begin(), l.end(), r), l.end());
}

float Canvas::ScaleFactor() const {
    if (!scaleWithScreen || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // The width and height ratios are blended as logarithms, so a doubling and a halving cancel
    // out. Reference 1000 x 500 on a 2000 x 250 screen gives 1 and -1; at a match of 0.5 that is
    // 0, a factor of 1, where a plain average of 2 and 0.5 would give 1.25.
    float lw = std::log2(Screen::Width() / referenceResolution.x);
    float lh = std::log2(Screen::Height() / referenceResolution.y);
    return std::exp2(Mathf::Lerp(lw, lh, matchWidthOrHeight));
}

Vec2 Canvas::Size() const {
    // The screen in canvas units. It equals the reference resolution only when the screen has the
    // same aspect ratio; otherwise at least one side differs.
    float sf = ScaleFactor();
    return {Screen::Width() / sf, Screen::Height() / sf};
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
    // The position lives in the object's local x and y; z is kept.
    Object().SetLocalPosition(Vec3(p, Object().LocalPosition().z));
}

void RectTransform::Stretch() {
    // With the anchors on the parent's corners and no extra size, the rect equals the parent's for
    // any pivot, because the pivot's offset in the position and in the local rect cancel out.
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    SetAnchoredPosition({0, 0});
}

bool RectTransform::ScreenRect(UIRect& out) const {
    return ScreenRectOf(Object(), out);
}

Material& Graphic::GetMaterial() {
    // Copy on first write: the material may be shared with other graphics, so the first call
    // clones it, or makes a default one, and later calls return that same copy. Code that just
    // reads should go through `material`, as GetFloat does, to avoid detaching it.
    if (!ownsMaterial || !material) {
        material = std::make_shared<Material>(material ? *material : Material{});
        ownsMaterial = true;
    }
    return *material;
}

float Graphic::GetFloat(std::string_view property) const {
    return material ? material->GetFloat(std::string(property)) : 0.0f;
}

void Graphic::SetFloat(std::string_view property, float value) {
    GetMaterial().SetFloat(std::string(property), value);
}

void Image::SetSprite(const std::string& spriteName) {
    // An image without a sprite is still drawn, as a quad in its plain color.
    sprite = spriteName.empty() ? nullptr : SpriteLibrary::Get().Load(spriteName);
}

const TextLayout& Text::Layout(float pixelScale, Vec2 box) {
    static const TextLayout none;
    // The cached layout and its key stay as they are while the text is empty. Here and below the
    // returned reference points to storage that a later call may refill.
    if (text.empty()) {
        fittedSize = fontSize;
        return none;
    }
    // Only red, green and blue go into the key. Alpha is left out because it is applied when the
    // quad is drawn, so fading a text doesn't lay it out again.
    uint8_t c[4];
    ToBytes(color, c);
    float px = fontSize * pixelScale;
    // The box's height matters only when fitting.
    std::string key =
        fmt::format("{}|{}|{:.2f}|{}|{:.1f}|{:.1f}|{}|{}|{}|{}|{:.2f}|{}|{}|{:.2f}|{}", text, font,
                    px, static_cast<int>(alignment), box.x, fit ? box.y : 0.0f, c[0], c[1], c[2],
                    richText, lineSpacing, wrap, fit, minFontScale, TextLanguage());
    if (key == cacheKey) return cache;
    TextStyle style;
    style.font = font;
    // Drawn opaque; EmitDraws multiplies the alpha in.
    style.color = {color.r, color.g, color.b, 1};
    style.align = alignment;
    style.markup = richText;
    style.lineSpacing = lineSpacing;
    auto lay = [&](float size, bool wrapped) {
        style.sizePixels = size;
        style.wrapWidth = wrapped ? box.x : 0;
        return LayoutText(text, style);
    };
    // Fits when the ink, placed in the box as the alignment places the image, stays inside.
    auto fits = [&](const TextLayout& l) {
        // Nothing visible can't stick out.
        if (!l.image || l.inkRight <= l.inkLeft) return true;
        auto inside = [](int slot, float size, float image, int ink0, int ink1) {
            // Where the image starts in the box: at the near edge, centered or at the far edge.
            // The ink is tested rather than the image, with half a pixel of tolerance. Box 100,
            // image 120, centered: the offset is -10, so ink from 12 to 108 lands on 2..98 and
            // fits although the image is wider.
            float off = slot == 0 ? 0 : slot == 1 ? (size - image) * 0.5f : size - image;
            return ink0 + off >= -0.5f && ink1 + off <= size + 0.5f;
        };
        // Alignments form a grid of three columns, counted row by row from the top: value 5 is
        // column 2 (right), row 1 (middle).
        const int col = static_cast<int>(l.align) % 3, row = static_cast<int>(l.align) / 3;
        return inside(col, box.x, static_cast<float>(l.image->Width()), l.inkLeft, l.inkRight) &&
               inside(row, box.y, static_cast<float>(l.image->Height()), l.inkTop, l.inkBottom);
    };
    fittedSize = fontSize;
    if (!fit || box.x <= 0 || box.y <= 0) {
        cache = lay(px, wrap);
    } else {
        // Sizes from the authored one down to the floor on the authored wrapping, then
        // wrapped at the floor, then (a last resort) smaller than the floor.
        const float floor = std::clamp(minFontScale, 0.05f, 1.0f);
        bool done = false;
        // The small tolerance absorbs the rounding error of repeated subtraction, so that a floor
        // of 0.8 is still tried after 1, 0.96, 0.92, 0.88 and 0.84. The cache is overwritten by
        // each attempt and ends up holding the first that fits.
        for (float k = 1.0f; !done && k >= floor - 1e-4f; k -= 0.04f) {
            float scale = std::max(k, floor);
            cache = lay(px * scale, wrap);
            fittedSize = fontSize * scale;
            done = fits(cache);
        }
        // Starts again at the floor, now with wrapping forced on, and shrinks by 8 percent a step:
        // 0.8, 0.736, 0.677 and so on while above 0.1. If nothing fits, the last attempt is what
        // gets drawn.
        for (float k = floor; !done && k > 0.1f; k *= 0.92f) {
            cache = lay(px * k, true);
            fittedSize = fontSize * k;
            done = fits(cache);
        }
        if (!done) {
            // One warning per distinct text, since this can be reached again on each new layout.
            static std::set<std::string> reported;
            if (reported.insert(text).second)
                Log::Warningf("text \"{}\" does not fit its {:.0f} x {:.0f} box", text, box.x,
                              box.y);
        }
    }
    cacheKey = std::move(key);
    return cache;
}

bool Text::DrawnInk(UIRect& out, uint64_t* frame) const {
    // The ink rect is the one from the last time the text was emitted, not cut to any mask. It
    // stays set when the object is later hidden, so callers who need it current compare the frame
    // number.
    if (!hasInk) return false;
    out = drawnInk;
    if (frame) *frame = drawnFrame;
    return true;
}

// ---- button ------------------------------------------------------------------------------

int Button::AddClickListener(std::function<void()> f) {
    // Click and press listeners share one list and one id sequence, so RemoveListener works for
    // both kinds.
    listeners.push_back({nextId, true, std::move(f)});
    return nextId++;
}
int Button::AddPressListener(std::function<void()> f) {
    listeners.push_back({nextId, false, std::move(f)});
    return nextId++;
}
void Button::RemoveListener(int id) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [id](const Listener& l) { return l.id == id; }),
                    listeners.end());
}

Color Button::CurrentTint() const {
    // Disabled wins over pressed, and pressed over highlighted.
    if (!IsInteractable()) return disabledColor;
    if (pressed) return pressedColor;
    if (highlighted) return highlightedColor;
    return normalColor;
}

void Button::OnDisable() {
    // Otherwise a button switched off while held would come back with its pressed tint.
    highlighted = pressed = false;
}

void Button::InvokeClick() {
    // A click made by code: it takes the same steps as a pointer click, component handlers first
    // and then the listeners, but without a hit test or the canceled-click check. The event
    // carries the current pointer position, wherever that is.
    if (!IsInteractable() || !Object().ActiveInHierarchy()) return;
    Ref<Button> self(this);
    PointerEvent ev{Engine::Current().Input().PointerPosition()};
    // Handles rather than pointers, because a handler may destroy components further down the
    // list, or this button.
    std::vector<Ref<Component>> targets;
    for (const auto& c : Object().Components()) targets.emplace_back(c.get());
    for (Ref<Component>& t : targets)
        if (Component* c = t.Get()) c->OnPointerClick(ev);
    if (self) Fire(true);
}

void Button::Fire(bool click) {
    Ref<Button> self(this);
    // Iterating over a copy lets a listener add or remove listeners. One removed during the pass
    // still runs in it; one added waits for the next.
    auto copy = listeners;
    for (const Listener& l : copy) {
        // A listener may have destroyed the button, and `self` turns null then.
        if (!self) return;
        if (l.click == click && l.f) l.f();
    }
}

// ---- system ------------------------------------------------------------------------------

UISystem::UISystem(Engine& e, Renderer* r) : engine(e), renderer(r) {
    // With no renderer to be found the system still does layout and pointer events; it just draws
    // nothing.
    if (!renderer) renderer = e.FindSystem<Renderer>();
    if (renderer) renderer->AddDrawSource(this);
}

UISystem::~UISystem() {
    if (renderer) renderer->RemoveDrawSource(this);
}

void UISystem::Shutdown() {
    if (renderer) renderer->RemoveDrawSource(this);
    // Cleared so that the destructor doesn't remove the draw source a second time or reach for a
    // renderer that is gone by then.
    renderer = nullptr;
}

bool IsPointerOverUI() {
    if (!Engine::HasCurrent()) return false;
    UISystem* ui = Engine::Current().FindSystem<UISystem>();
    return ui && ui->IsPointerOverUI();
}

bool UISystem::IsPointerOverUI() const {
    // Each call walks the canvases anew, so the answer matches the present layout but isn't free.
    return HitTest(engine.Input().PointerPosition()) != nullptr;
}

GameObject* UISystem::HitTest(Vec2 screen) const {
    std::vector<Canvas*> canvases = SortedCanvases(engine);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        GraphicRaycaster* ray = canvas->Object().GetComponent<GraphicRaycaster>();
        // A canvas without an enabled raycaster lets the pointer through to the canvases below.
        if (!ray || !ray->IsActiveAndEnabled()) continue;
        const GameObject* hit = nullptr;
        auto f = [&](const GameObject& o, const UIFrame& frame, const UIRect& rect,
                     const Clip& clip) {
            // Goes by rect and clip, not by visibility: a fully transparent graphic with
            // raycastTarget set still catches the pointer.
            if (!clip.Contains(screen)) return;
            for (const auto& c : o.Components()) {
                auto* g = dynamic_cast<const Graphic*>(c.get());
                if (!g || g->IsDestroyed() || !g->Enabled() || !g->raycastTarget) continue;
                if (frame.ToScreen(rect).Contains(screen)) hit = &o;  // later ones lie above
            }
        };
        UIFrame frame;
        UIRect rect;
        RootLayout(*canvas, frame, rect);
        Visit(canvas->Object(), frame, rect, Clip{}, f);
        if (hit) {
            // A hit on a label or icon counts for the nearest button above it, up to the canvas
            // object. Without a button the graphic's own object is returned, so a plain panel
            // blocks what lies below.
            for (const GameObject* p = hit; p; p = p->Parent()) {
                if (p->GetComponent<Button>()) return const_cast<GameObject*>(p);
                if (p == &canvas->Object()) break;
            }
            return const_cast<GameObject*>(hit);
        }
    }
    return nullptr;
}

void UISystem::Send(GameObject* target, int kind, const PointerEvent& e) {
    if (!target) return;
    ObjectRef ref(target);
    // Copied first, as a handler may change the object's component list; a component added by a
    // handler doesn't get this event.
    std::vector<Component*> comps;
    for (const auto& c : target->Components()) comps.push_back(c.get());
    for (Component* c : comps) {
        // The object's handle is tested before the component is touched, since the components may
        // go with their object.
        if (!ref || c->IsDestroyed()) continue;
        switch (kind) {
            case Enter:
                c->OnPointerEnter(e);
                break;
            case Leave:
                c->OnPointerLeave(e);
                break;
            case Press:
                c->OnPointerPress(e);
                break;
            case Release:
                c->OnPointerRelease(e);
                break;
            case Click:
                c->OnPointerClick(e);
                break;
        }
    }
}

static void SnapScrollerCancelClick() {
    // A drag can't start in the frame of the press, where the distance moved is still zero, so the
    // clearing done on press doesn't wipe this out.
    gCancelClick = true;
}

void UISystem::LateFrame(float) {
    Input& in = engine.Input();
    PointerEvent ev{in.PointerPosition()};
    // A pointer that neither moved nor pressed nor released changes nothing: skip the walk
    // over every canvas (most frames of a level, and every frame of a headless run).
    const bool active =
        in.PointerDown() || in.PointerUp() || !hasLastPointer || ev.screenPosition != lastPointer;
    // Remembered before the early return, so the next frame compares against this one. Hover
    // changes under a resting pointer are thus picked up at its next movement, press or release.
    lastPointer = ev.screenPosition;
    hasLastPointer = true;
    if (!active) return;
    GameObject* hit = HitTest(ev.screenPosition);
    // A finger hovers only while it touches, including the frame in which it lifts; a mouse does
    // so all the time.
    bool hovering = !touchMode || in.PointerHeld() || in.PointerUp();

    GameObject* newHover = hovering ? hit : nullptr;
    // Compared through the handle: a hovered object that was destroyed reads as null and gets no
    // leave event.
    if (newHover != hoverTarget.Get()) {
        if (GameObject* old = hoverTarget.Get()) {
            // The flag changes before the event goes out, so handlers already see the new state;
            // the old object's leave comes before the new one's enter.
            if (Button* b = old->GetComponent<Button>()) b->highlighted = false;
            Send(old, Leave, ev);
        }
        hoverTarget = ObjectRef(newHover);
        if (newHover) {
            if (Button* b = newHover->GetComponent<Button>()) b->highlighted = true;
            Send(newHover, Enter, ev);
        }
    }

    if (in.PointerDown()) {
        gCancelClick = false;
        // Remembered until release, because a click needs press and release on the same object.
        pressedTarget = ObjectRef(hit);
        if (hit) {
            Button* b = hit->GetComponent<Button>();
            if (b) b->pressed = true;
            Send(hit, Press, ev);
            if (b && Ref<Button>(b)) b->Fire(false);
        }
    }

    if (in.PointerUp()) {
        GameObject* pressed = pressedTarget.Get();
        // Cleared before the handlers run; `pressed` carries the object through the rest of the
        // release.
        pressedTarget = nullptr;
        if (pressed) {
            Button* b = pressed->GetComponent<Button>();
            // Done even if the pointer has since left the button, or it would stay tinted as
            // pressed.
            if (b) b->pressed = false;
            Send(pressed, Release, ev);
            bool clickable = !b || b->IsInteractable();
            // Fresh hit test: a release handler may have switched the UI off.
            if (ObjectRef(pressed) && clickable && !gCancelClick &&
                HitTest(ev.screenPosition) == pressed) {
                // A click needs the object alive, interactable if it has a button, not turned into
                // a scroll, and still under the pointer. Components hear of it before the button's
                // listeners, the order InvokeClick uses.
                Send(pressed, Click, ev);
                if (b && Ref<Button>(b) && !b->IsDestroyed()) b->Fire(true);
            }
        }
        gCancelClick = false;
        // A lifted finger rests on nothing, so the hover ends here, after the click.
        if (touchMode) {
            if (GameObject* old = hoverTarget.Get()) {
                if (Button* hb = old->GetComponent<Button>()) hb->highlighted = false;
                Send(old, Leave, ev);
            }
            hoverTarget = nullptr;
        }
    }
}

void UISystem::EmitDraws(DrawList& list) {
    std::vector<Canvas*> canvases = SortedCanvases(engine);
    float screenH = static_cast<float>(Screen::Height());
    // Each canvas gets a layer of its own, counting up from the UI base, and quads are ranked
    // within it. Canvas order therefore counts before the order inside a canvas.
    uint32_t layer = static_cast<uint32_t>(DrawLayer::UiBase);
    for (Canvas* canvas : canvases) {
        uint64_t rank = 0;
        // An axis-aligned quad (screen pixels, y up) with its texture span, cut to the clip.
        auto quad = [&](UIRect q, Vec2 u, Vec2 v, Color col, const TextureData* tex,
                        const Clip& clip) {
            if (clip.on) {
                UIRect c{{std::max(q.min.x, clip.rect.min.x), std::max(q.min.y, clip.rect.min.y)},
                         {std::min(q.max.x, clip.rect.max.x), std::min(q.max.y, clip.rect.max.y)}};
                // No overlap, nothing to draw. This also keeps the divisions below away from a
                // zero size, since a quad without area never has an overlap with area.
                if (c.max.x <= c.min.x || c.max.y <= c.min.y) return;
                Vec2 sz = q.Size();
                auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
                // The texture span is cut in the same proportion as the quad: x 0..100 with u
                // 0..1, clipped to 25..50, keeps u 0.25..0.5, so the picture is cropped and not
                // squeezed.
                Vec2 nu{lerp(u.x, u.y, (c.min.x - q.min.x) / sz.x),
                        lerp(u.x, u.y, (c.max.x - q.min.x) / sz.x)};
                Vec2 nv{lerp(v.x, v.y, (c.min.y - q.min.y) / sz.y),
                        lerp(v.x, v.y, (c.max.y - q.min.y) / sz.y)};
                q = c, u = nu, v = nv;
            }
            // v.x is the texture row at the bottom edge, v.y at the top edge.
            Vec2 corners[4] = {{q.min.x, screenH - q.min.y},
                               {q.max.x, screenH - q.min.y},
                               {q.max.x, screenH - q.max.y},
                               {q.min.x, screenH - q.max.y}};
            // Same corner order as above: bottom left, bottom right, top right, top left. Screen y
            // is flipped there for the draw list, so on a 1080 high screen y 80 becomes 1000.
            Vec2 uv[4] = {{u.x, v.x}, {u.y, v.x}, {u.y, v.y}, {u.x, v.y}};
            list.AddQuad(corners, uv, col, tex, layer, 0, rank++);
        };
        auto f = [&](const GameObject& o, const UIFrame& frame, const UIRect& local,
                     const Clip& clip) {
            UIRect r = frame.ToScreen(local);
            const Button* button = nullptr;
            for (const auto& c : o.Components()) {
                if (c->IsDestroyed() || !c->Enabled()) continue;
                auto* g = dynamic_cast<Graphic*>(c.get());
                if (!g) continue;
                // Looked up just for objects that have a graphic. The tint reaches graphics on the
                // button's own object, not those on its children.
                if (!button) button = o.GetComponent<Button>();
                Color tint = button ? button->CurrentTint() : Color::White();
                if (g->material) tint = tint * g->material->color;
                if (auto* img = dynamic_cast<Image*>(g)) {
                    Color col = img->color * tint;
                    if (col.a <= 0) continue;
                    UIRect q = r;
                    float u1 = 1;
                    if (img->preserveAspect && img->sprite && img->sprite->size.y > 0) {
                        float aspect = img->sprite->size.x / img->sprite->size.y;
                        Vec2 sz = q.Size(), c2 = q.Center();
                        // Shrinks the longer side and keeps the center: a square sprite in a 200 x
                        // 100 box is drawn 100 x 100. The lower bound avoids dividing by a zero
                        // height.
                        if (sz.x / std::max(sz.y, 1e-5f) > aspect)
                            sz.x = sz.y * aspect;
                        else
                            sz.y = sz.x / aspect;
                        q = {c2 - sz * 0.5f, c2 + sz * 0.5f};
                    }
                    if (img->fillMethod == Image::FillMethod::Horizontal) {
                        u1 = Mathf::Clamp01(img->fillAmount);
                        if (u1 <= 0) continue;
                        // Quad and texture span shrink together, so filling reveals the picture
                        // from the left: 0.25 of a 200 wide quad is 50 wide and shows u 0..0.25.
                        q.max.x = q.min.x + (q.max.x - q.min.x) * u1;
                    }
                    const TextureData* tex =
                        img->sprite && img->sprite->texture ? img->sprite->texture.get() : nullptr;
                    quad(q, {0, u1}, {1, 0}, col, tex, clip);
                } else if (auto* text = dynamic_cast<Text*>(g)) {
                    // The text's own red, green and blue are already in the rasterized image; only
                    // its alpha and the tint are applied here.
                    float alpha = text->color.a * tint.a;
                    if (alpha <= 0) continue;
                    // Rasterized at the canvas's scale; local scaling (a pulsing label) only
                    // stretches the quad, so a scale tween does not redraw the text.
                    float sf = canvas->ScaleFactor();
                    // What is left of the scale without the canvas's share: canvas 2 and local 1.5
                    // give a frame scale of 3 and a stretch of 1.5. Dividing the screen size by it
                    // yields the unstretched box in pixels, which stays the same while the label
                    // pulses.
                    float kx = std::fabs(frame.scale.x) / sf, ky = std::fabs(frame.scale.y) / sf;
                    // A label scaled down to nothing would divide by zero below.
                    if (kx <= 1e-5f || ky <= 1e-5f) continue;
                    const TextLayout& layout = text->Layout(sf, {r.Size().x / kx, r.Size().y / ky});
                    const auto& tex = layout.image;
                    // Reset before the image check, so a text that has become empty no longer
                    // reports ink.
                    text->hasInk = false;
                    if (!tex) continue;
                    float w = tex->Width() * kx, h = tex->Height() * ky;
                    int col = static_cast<int>(layout.align) % 3;
                    int row = static_cast<int>(layout.align) / 3;
                    float x = col == 0 ? r.min.x : col == 1 ? r.Center().x - w * 0.5f : r.max.x - w;
                    float top = row == 0   ? r.max.y
                                : row == 1 ? r.Center().y + h * 0.5f
                                           : r.min.y + h;
                    // Edges on whole pixels keep the texels of an unstretched text aligned with
                    // the screen, which keeps it sharp.
                    x = std::round(x);
                    float bottom = std::round(top) - h;
                    quad({{x, bottom}, {x + w, bottom + h}}, {0, 1}, {1, 0},
                         {tint.r, tint.g, tint.b, alpha}, tex.get(), clip);
                    if (layout.inkRight > layout.inkLeft) {
                        const float top2 = bottom + h;
                        // Ink rows count downward from the top of the image while screen y goes
                        // up, hence the subtraction: top 500 and inkTop 4 give 496.
                        text->drawnInk = {{x + layout.inkLeft * kx, top2 - layout.inkBottom * ky},
                                          {x + layout.inkRight * kx, top2 - layout.inkTop * ky}};
                        text->drawnFrame = engine.Time().frameCount;
                        text->hasInk = true;
                    }
                    // The quad holds a raw pointer, and the text's next layout may replace the
                    // cache that owns the image, so the shared pointer is handed to the list as
                    // well.
                    list.Retain(tex);
                }
            }
        };
        UIFrame frame;
        UIRect rect;
        RootLayout(*canvas, frame, rect);
        Visit(canvas->Object(), frame, rect, Clip{}, f);
        ++layer;
    }
}

// ---- snap scroller -----------------------------------------------------------------------

void SnapScroller::SetElements(std::vector<ObjectRef> e, bool layout) {
    elements = std::move(e);
    // Without a content object the first element's parent is taken as the one to move; one that is
    // already set stays.
    if (!content && !elements.empty() && elements[0]) content = ObjectRef(elements[0]->Parent());
    if (layout)
        for (size_t i = 0; i < elements.size(); ++i)
            if (GameObject* o = elements[i].Get())
                o->SetLocalPosition({0, -static_cast<float>(i) * spacing, o->LocalPosition().z});
    // Clamps the index now that the count is known, and resets any movement in progress.
    SetStartingIndex(startingIndex);
}

float SnapScroller::MaxOffset() const {
    // The offset that brings the last element into place: 5 elements 100 apart give 400.
    return elements.empty() ? 0.0f : static_cast<float>(elements.size() - 1) * spacing;
}

void SnapScroller::SetStartingIndex(int index) {
    int n = static_cast<int>(elements.size());
    // With no elements yet the index is kept and only raised to zero, so that SetElements can
    // apply it later.
    startingIndex = n > 0 ? std::clamp(index, 0, n - 1) : std::max(0, index);
    // Jumps there without easing and without telling the listeners. Element 2 at spacing 100 lies
    // at -200, and an offset of 200 raises the content by just that.
    offset = target = static_cast<float>(n > 0 ? startingIndex : 0) * spacing;
    velocity = 0;
    snapping = true;
    dragging = pressedInside = false;
    selected = n > 0 ? startingIndex : 0;
    Apply();
}

void SnapScroller::ScrollTo(int index) {
    int n = static_cast<int>(elements.size());
    if (n == 0) return;
    // Only sets the goal; Update eases toward it, and the listeners hear of each new selection it
    // finds on the way.
    target = static_cast<float>(std::clamp(index, 0, n - 1)) * spacing;
    velocity = 0;
    snapping = true;
}

void SnapScroller::SetScrollViewEnabled(bool on) {
    viewEnabled = on;
    if (!on && dragging) {
        dragging = pressedInside = false;
        // An interrupted drag coasts out and then settles on an element, as after a release.
        snapping = false;
    }
}

int SnapScroller::AddSelectionChangedListener(std::function<void(int)> f) {
    listeners.emplace_back(nextId, std::move(f));
    return nextId++;
}

void SnapScroller::RemoveSelectionChangedListener(int id) {
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [id](const auto& l) { return l.first == id; }),
                    listeners.end());
}

void SnapScroller::OnEnable() {
    Apply();
}

void SnapScroller::Apply() {
    if (GameObject* c = content.Get()) {
        Vec3 p = c->LocalPosition();
        c->SetLocalPosition({p.x, offset, p.z});
    }
}

void SnapScroller::UpdateSelection(bool notify) {
    int n = static_cast<int>(elements.size());
    if (n == 0 || spacing <= 0) return;
    // Rounds to the nearest element: at spacing 100 an offset of 149 selects 1 and 150 selects 2.
    // The clamp covers dragging past the ends.
    int sel = std::clamp(static_cast<int>(std::lround(offset / spacing)), 0, n - 1);
    if (sel == selected) return;
    // Stored before the listeners run, so they already read the new selection; they are called
    // from a copy, as in Button::Fire.
    selected = sel;
    if (!notify) return;
    Ref<SnapScroller> self(this);
    auto copy = listeners;
    for (auto& l : copy) {
        if (!self) return;
        if (l.second) l.second(sel);
    }
}

void SnapScroller::Update() {
    Engine& e = Engine::Current();
    Input& in = e.Input();
    // Real time, so lists keep scrolling while the game stands still.
    float dt = e.Time().unscaledDeltaTime;
    Vec2 pos = in.PointerPosition();
    Canvas* canvas = TopCanvas(Object());
    float sf = canvas ? canvas->ScaleFactor() : 1.0f;
    // Pixels per unit of the content: the canvas's scale times the view's own and its parents'
    // (a list scaled down to fit a narrow screen follows the finger all the same).
    for (const GameObject* p = &Object(); p && (!canvas || p != &canvas->Object()); p = p->Parent())
        sf *= std::fabs(p->LocalScale().y) > 1e-4f ? std::fabs(p->LocalScale().y) : 1.0f;
    UIRect view;
    const RectTransform* rt = GetComponent<RectTransform>();
    bool haveView = rt && rt->ScreenRect(view);
    const GraphicRaycaster* ray =
        canvas ? canvas->Object().GetComponent<GraphicRaycaster>() : nullptr;
    bool takesInput = viewEnabled && canvas && canvas->IsActiveAndEnabled() && ray &&
                      ray->IsActiveAndEnabled() && haveView;

    if (in.PointerDown() && takesInput && view.Contains(pos)) {
        pressedInside = true;
        // pressPos stays fixed to measure the drag threshold; lastPos follows the pointer from
        // frame to frame.
        pressPos = lastPos = pos;
        velocity = 0;
    }
    if (pressedInside && in.PointerHeld() && !in.PointerUp() && takesInput) {
        // Small movements remain a click. As lastPos is also updated below the threshold, the
        // content doesn't jump by that distance when the drag begins.
        if (!dragging && std::fabs(pos.y - pressPos.y) > 8.0f * Screen::DpiScale()) {
            dragging = true;
            snapping = false;
            SnapScrollerCancelClick();
        }
        if (dragging) {
            // Pixels to content units: 30 pixels at a scale of 1.5 move the content by 20.
            float d = (pos.y - lastPos.y) / sf;
            // Dragging may go half an element past either end.
            float lo = -spacing * 0.5f, hi = MaxOffset() + spacing * 0.5f;
            offset = std::clamp(offset + d, lo, hi);
            // Averages with the previous value to smooth out jitter: from 0, two samples of 100
            // give 50 and then 75. Without elapsed time there is no speed to measure.
            if (dt > 0) velocity = Mathf::LerpUnclamped(velocity, d / dt, 0.5f);
        }
        lastPos = pos;
    } else if (pressedInside) {
        // Reached on release and also when the view stops taking input in the middle of a press.
        pressedInside = false;
        if (dragging) {
            dragging = false;
            snapping = false;
        }
    }

    if (!dragging) {
        if (!snapping) {
            offset += velocity * dt;
            // The rate is the share of the speed left after one second: at 0.1 about 0.32 is left
            // after half a second, however many frames that took.
            velocity *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
            // Hitting an end stops the movement, which also brings the snapping below into play as
            // long as snapThreshold is above zero.
            if (offset < 0 || offset > MaxOffset()) {
                offset = std::clamp(offset, 0.0f, MaxOffset());
                velocity = 0;
            }
            if (std::fabs(velocity) < snapThreshold) {
                snapping = true;
                float idx = spacing > 0 ? std::round(offset / spacing) : 0;
                target = std::clamp(idx * spacing, 0.0f, MaxOffset());
            }
        }
        if (snapping) {
            // Covers a fixed share of the remaining distance per unit of time, independent of the
            // frame rate: speed 10 over 0.1 seconds closes about 63 percent.
            offset += (target - offset) * (1.0f - std::exp(-snapSpeed * dt));
            // The approach would otherwise never quite arrive.
            if (std::fabs(target - offset) < 0.01f) offset = target;
        }
    }
    Apply();
    // Comes last: listeners see the content already moved, and one of them may destroy this
    // scroller, so no member may be touched afterwards.
    UpdateSelection(true);
}

}  // namespace engine::ui
