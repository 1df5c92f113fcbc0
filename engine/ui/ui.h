#pragma once
// Screen-space UI: canvases of rect-transformed graphics drawn above the world, buttons with
// pointer events, and a vertical snap scroller.
//
//   Canvas            a screen overlay (enable/disable, sorting order, scaling to the screen)
//   RectTransform     anchors, pivot and size of a UI object; its anchored position is the
//                     object's local position (so position tweens move UI too), its scale the
//                     object's local scale
//   Graphic           colour and raycast flag shared by Image and Text
//   Image             sprite (or a plain colour) with an optional horizontal fill amount
//   Text              string with colour markup, font, size, alignment, wrapping and fitting
//   Button            interactable flag with its own tint colours and click/press listeners
//   RectMask          clips what lies below it to its rect
//   GraphicRaycaster  the canvas's pointer-input receiver; disable it to stop UI input there
//   UISystem          draws the canvases and dispatches pointer events
//   SnapScroller      a vertical list that drags with inertia and snaps to an element
//
// Canvas units: the canvas is Screen size / ScaleFactor() units, origin at the bottom left,
// y up. Draw order: canvases by sorting order then creation; inside a canvas, hierarchy order
// (children above parents, later siblings above earlier ones). Hit tests go top-most first.
//
// Pointer events: the UISystem dispatches in its LateFrame hook, i.e. after the Update calls
// of the frame whose input they come from (input is applied at the start of every frame) and
// before tweens and drawing. IsPointerOverUI() answers from a fresh hit test, so the game's
// Update can ask it in the same frame before the dispatch. The event target of a hit is the
// nearest object (the hit graphic's own or a parent's) that carries a Button; without one,
// the hit graphic's object. Every component of the target receives the callbacks:
//   OnPointerEnter / OnPointerLeave  the pointer comes onto / leaves the target (with a
//                                    mouse: hovering; in touch mode: while held)
//   OnPointerPress                   pointer down on the target, interactable or not
//   OnPointerRelease                 pointer up after a press on the target
//   OnPointerClick                   pointer up over the target it was pressed on, only if
//                                    the target has no Button or an interactable, enabled one
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine::ui {

/// An axis-aligned rectangle (screen pixels or canvas units, y up).
struct UIRect {
    Vec2 min, max;
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

/// A screen overlay holding UI objects (its object's descendants).
class Canvas : public Component {
  public:
    int sortingOrder = 0;
    /// Scale with the screen against the reference resolution (else 1 unit = 1 pixel).
    bool scaleWithScreen = true;
    Vec2 referenceResolution{1280, 720};
    /// 0 matches the width, 1 the height, between them a blend.
    float matchWidthOrHeight = 0.5f;

    /// Screen pixels per canvas unit.
    float ScaleFactor() const;
    /// The canvas size in canvas units.
    Vec2 Size() const;
    uint64_t CreationRank() const { return rank; }

    void OnEnable() override;
    void OnDisable() override;

  private:
    uint64_t rank = NextRank();
    static uint64_t NextRank();
};

/// Layout of a UI object inside its parent's rectangle (no rotation: UI rects stay upright).
/// A UI object without one takes its parent's rectangle.
class RectTransform : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    /// Size added to the anchors' span (the full size when both anchors coincide).
    Vec2 sizeDelta{100, 100};

    /// Offset of the pivot from the anchors' reference point: the object's local position.
    Vec2 AnchoredPosition() const { return Object().LocalPosition().XY(); }
    void SetAnchoredPosition(Vec2 p);
    /// Anchors at both corners: fills the parent (plus `sizeDelta`).
    void Stretch();
    /// The rectangle on screen, in pixels (false when not under an active canvas).
    bool ScreenRect(UIRect& out) const;
};

/// Something drawn on a canvas with a colour; animation colour and alpha tracks and colour
/// tweens write it, material tweens its material's named floats.
class Graphic : public Component, public anim::ColorTarget, public anim::FloatPropertyTarget {
  public:
    Color color = Color::White();
    /// Takes part in pointer hit tests.
    bool raycastTarget = true;
    /// Optional material (its colour multiplies); null when none.
    std::shared_ptr<render::Material> material;
    /// This graphic's own material, made on first call (copied from the shared one if set).
    render::Material& GetMaterial();

    Color GetColor() const override { return color; }
    void SetColor(Color c) override { color = c; }
    /// The material's float (0 without a material).
    float GetFloat(std::string_view property) const override;
    /// Sets the float on this graphic's own material (GetMaterial).
    void SetFloat(std::string_view property, float value) override;

  private:
    bool ownsMaterial = false;
};

/// A sprite stretched over the rect (or a plain colour without a sprite). Animation sprite
/// tracks load the sprite they name ("Sprites/UI/Star").
class Image : public Graphic, public anim::SpriteTarget {
  public:
    render::SpritePtr sprite;
    enum class FillMethod { None, Horizontal };
    FillMethod fillMethod = FillMethod::None;
    /// Horizontal fill from the left, 0..1 (with FillMethod::Horizontal).
    float fillAmount = 1;
    /// Keeps the sprite's proportions inside the rect.
    bool preserveAspect = false;

    /// Loads the named sprite; an empty name clears it.
    void SetSprite(const std::string& spriteName) override;
};

/// A text label. Colour markup `<color=#rrggbb>...</color>` is read when `richText` is on;
/// untagged text takes `color`, tagged text its tag's colour, and all of it fades with
/// `color`'s alpha. Labels do not take pointer hits unless `raycastTarget` is set (a label on
/// a button needs none: the button's image takes the hit).
class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    std::string font = "Noto Sans";
    /// In canvas units.
    float fontSize = 32;
    render::TextAlign alignment = render::TextAlign::MiddleCenter;
    bool richText = true;
    /// Wraps at the rect's width.
    bool wrap = true;
    float lineSpacing = 1;

    /// Keeps the text inside its rect: a text too large for it is drawn smaller, down to
    /// `minFontScale` of `fontSize`, then wrapped at the rect's width (and only should even
    /// that not fit, smaller still), so it never spills out.
    bool fit = false;
    float minFontScale = 0.6f;

    /// The block for the current settings at a pixel scale in a box of that many pixels
    /// (the box bounds the wrapping width, and the size when fitting). Cached: an unchanged
    /// label is not laid out again.
    const render::TextLayout& Layout(float pixelScale, Vec2 boxPixels);
    /// The last layout (empty before the text was first laid out).
    const render::TextLayout& LastLayout() const { return cache; }
    /// The font size (canvas units) of the last layout: `fontSize` unless fitting shrank it.
    float FittedFontSize() const { return fittedSize; }
    /// Screen rectangle (pixels) of the ink drawn in the frame that drew the text last, and
    /// that frame's number; false when the text has not been drawn or draws no ink.
    bool DrawnInk(UIRect& out, uint64_t* frame = nullptr) const;

  private:
    friend class UISystem;
    std::string cacheKey;
    render::TextLayout cache;
    float fittedSize = 0;
    UIRect drawnInk{};
    uint64_t drawnFrame = 0;
    bool hasInk = false;
};

/// Pointer-driven button: tints the graphic on its object by state, reports clicks.
class Button : public Component {
  public:
    bool interactable = true;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool IsInteractable() const { return interactable && Enabled(); }
    /// Called on a click (pointer up over the button it was pressed on, while interactable).
    int AddClickListener(std::function<void()> f);
    /// Called on every press, interactable or not.
    int AddPressListener(std::function<void()> f);
    /// Clicks the button from code as a tap on it would (the object's OnPointerClick
    /// callbacks, then the click listeners); nothing while it is not interactable.
    void InvokeClick();
    void RemoveListener(int id);
    /// The tint of the button's graphic in its present state.
    Color CurrentTint() const;
    bool IsHighlighted() const { return highlighted; }
    bool IsPressed() const { return pressed; }

    void OnDisable() override;

  private:
    friend class UISystem;
    struct Listener {
        int id;
        bool click;
        std::function<void()> f;
    };
    std::vector<Listener> listeners;
    int nextId = 1;
    bool highlighted = false, pressed = false;
    void Fire(bool click);
};

/// Clips the graphics below its object (its own included) to its rect, for drawing and for
/// pointer hits: a scroll list's view shows only the entries inside it.
class RectMask : public Component {};

/// The pointer-input receiver of a canvas: put it on the canvas's object. A canvas without an
/// enabled one takes no pointer input (its graphics are still drawn).
class GraphicRaycaster : public Component {};

/// Draws the canvases (as a draw source of the Renderer, when there is one) and dispatches
/// pointer events from engine::Input.
class UISystem : public EngineSystem, public render::DrawSource {
  public:
    explicit UISystem(Engine& engine, render::Renderer* renderer = nullptr);
    ~UISystem() override;
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    /// Touch semantics: enter on press, leave on release, no hovering (set by the window when
    /// the last pointer came from a touch screen).
    void SetTouchMode(bool on) { touchMode = on; }
    /// The event target under a screen point (top-most), or null.
    GameObject* HitTest(Vec2 screen) const;
    /// True when the pointer is over a UI graphic that takes pointer input.
    bool IsPointerOverUI() const;
    /// The object currently pressed (pointer held since it went down there), or null.
    GameObject* PressedObject() const { return pressedTarget.Get(); }

    void LateFrame(float dt) override;
    void EmitDraws(render::DrawList& list) override;
    void Shutdown() override;

  private:
    Engine& engine;
    render::Renderer* renderer;
    bool touchMode = false;
    ObjectRef hoverTarget, pressedTarget;
    Vec2 lastPointer;
    bool hasLastPointer = false;
    void Send(GameObject* target, int kind, const PointerEvent& e);
};

/// True when the current engine's pointer is over interactive UI (false without a UISystem).
bool IsPointerOverUI();

/// A vertical list of elements that is dragged with inertia and snaps so that one element sits
/// at the centre of its view. Put it on the view object (with a RectTransform); the elements'
/// parent (`content`) moves. Element i is laid out at (0, -i * spacing) in the content; the
/// selected element is the one nearest the view's centre.
class SnapScroller : public Component {
  public:
    /// The object that moves (the elements' parent); default: the elements' parent.
    ObjectRef content;
    /// Canvas units between element centres.
    float spacing = 100;
    /// Share of the fling speed kept after one second.
    float decelerationRate = 0.135f;
    /// Below this speed (canvas units per second) the list snaps.
    float snapThreshold = 150;
    /// How fast the snap closes in (per second).
    float snapSpeed = 12;

    /// The elements in order; lays them out when asked.
    void SetElements(std::vector<ObjectRef> elements, bool layout = true);
    size_t ElementCount() const { return elements.size(); }
    /// Jumps to an element at once without a change notification.
    void SetStartingIndex(int index);
    int StartingIndex() const { return startingIndex; }
    int SelectedIndex() const { return selected; }
    /// Glides to an element.
    void ScrollTo(int index);
    /// The scroll view takes drags only while enabled (a disabled scroller does nothing).
    void SetScrollViewEnabled(bool on);
    bool ScrollViewEnabled() const { return viewEnabled; }
    /// Called with the new index whenever the selection changes.
    int AddSelectionChangedListener(std::function<void(int)> f);
    void RemoveSelectionChangedListener(int id);
    /// Scroll offset in canvas units (element i is centred at i * spacing).
    float Offset() const { return offset; }
    bool IsDragging() const { return dragging; }

    void OnEnable() override;
    void Update() override;

  private:
    std::vector<ObjectRef> elements;
    std::vector<std::pair<int, std::function<void(int)>>> listeners;
    int nextId = 1;
    int startingIndex = 0, selected = 0;
    bool viewEnabled = true, pressedInside = false, dragging = false, snapping = true;
    float offset = 0, velocity = 0, target = 0;
    Vec2 pressPos, lastPos;
    void Apply();
    float MaxOffset() const;
    void UpdateSelection(bool notify);
};

}  // namespace engine::ui
