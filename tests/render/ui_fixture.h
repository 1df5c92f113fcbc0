#pragma once
// A headless engine with a renderer, the UI system and one canvas at 1280 x 720 pixels.
#include <string>
#include <vector>

#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace ui_testing {

using namespace engine;
using namespace engine::render;
using namespace engine::ui;

/// Writes the pointer callbacks it receives as "<name>.<event>" lines.
class PointerLog : public Component {
  public:
    PointerLog(std::vector<std::string>& l, std::string n) : lines(l), name(std::move(n)) {}
    void OnPointerEnter(const PointerEvent&) override { lines.push_back(name + ".enter"); }
    void OnPointerLeave(const PointerEvent&) override { lines.push_back(name + ".leave"); }
    void OnPointerPress(const PointerEvent&) override { lines.push_back(name + ".press"); }
    void OnPointerRelease(const PointerEvent&) override { lines.push_back(name + ".release"); }
    void OnPointerClick(const PointerEvent&) override { lines.push_back(name + ".click"); }

  private:
    std::vector<std::string>& lines;
    std::string name;
};

struct UiFixture {
    Engine e;
    Renderer& renderer = e.AddSystem<Renderer>();
    UISystem& ui = e.AddSystem<UISystem>(e);
    HeadlessDriver driver{e, 60};
    std::vector<std::string> lines;

    UiFixture() { Screen::SetSize(1280, 720); }

    /// A canvas (reference 1280 x 720) with a pointer receiver.
    GameObject* MakeCanvas(const char* name, int order = 0) {
        GameObject* o = e.CreateObject(name);
        Canvas* c = o->AddComponent<Canvas>();
        c->sortingOrder = order;
        o->AddComponent<GraphicRaycaster>();
        return o;
    }
    /// An image of the given size whose centre sits at `centre` (canvas units from the
    /// parent's centre), logging its pointer callbacks.
    GameObject* MakeImage(GameObject* parent, const std::string& name, Vec2 centre, Vec2 size,
                          Color color = Color::White()) {
        GameObject* o = e.CreateObject(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->sizeDelta = size;
        rt->SetAnchoredPosition(centre);
        o->AddComponent<Image>()->color = color;
        o->AddComponent<PointerLog>(lines, name);
        return o;
    }
    /// Screen point (pixels, bottom-left origin) of a canvas point relative to the centre.
    static Vec2 At(Vec2 fromCentre) { return Vec2{640, 360} + fromCentre; }

    std::string Joined() const {
        std::string out;
        for (const auto& l : lines) out += (out.empty() ? "" : " ") + l;
        return out;
    }
};

}  // namespace ui_testing
