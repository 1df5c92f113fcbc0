#include "Tutorial/TutorialTips.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Localization/LocalizationManager.h"

namespace {
// Characters, not bytes: the tables of most languages are not ASCII.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are skipped: the two bytes C3 A9 count as
    // one character.
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

const char* TutorialTips::ColorOf(int index) {
    // Tips 3 to 6 warn (red); the first two and the last one teach (green).
    if (index >= 2 && index <= 5) return "#ef3860";
    return "#0dc19e";
}

std::string TutorialTips::Compose(int index, size_t* plainLength) {
    // Keys count from 1: index 0 reads TUT_1A, TUT_1B and TUT_1C.
    const std::string prefix = fmt::format("TUT_{}", index + 1);
    const std::string a = LocalizationManager::GetMessage(prefix + "A");
    const std::string b = LocalizationManager::GetMessage(prefix + "B");
    const std::string c = LocalizationManager::GetMessage(prefix + "C");
    if (plainLength) *plainLength = CodePoints(a) + CodePoints(b) + CodePoints(c);
    return fmt::format("{}<color={}>{}</color>{}", a, ColorOf(index), b, c);
}

void TutorialTips::SetMessage(int index) {
    size_t length = 0;
    std::string text = Compose(index, &length);
    if (engine::ui::Text* t = message.Get())
        t->text = std::move(text);
    else
        engine::Log::Warning("TutorialTips: no message text to show the tip on.");
    SelfScale(length);
    // The text takes its bubble's size and place now, not a frame later with the last tip's.
    FollowBubble();
}

float TutorialTips::MessageWorldWidth() const {
    const engine::ui::Text* t = message.Get();
    if (!t || t->text.empty()) return 0;
    // Measured at the tip's own letter height (the screen's fit shrinks bubble and text alike).
    constexpr float pixelsPerUnit = 64;
    engine::render::TextStyle style;
    style.font = t->font;
    style.sizePixels = textHeight * pixelsPerUnit;
    style.markup = t->richText;
    const engine::render::TextLayout layout = engine::render::LayoutText(t->text, style);
    return layout.image ? static_cast<float>(layout.image->Width()) / pixelsPerUnit : 0.0f;
}

void TutorialTips::SelfScale(size_t charCount) {
    // 0.042 per character suits Latin letters; wider scripts (Chinese, Japanese, Korean) get
    // the bubble their measured text needs, with a margin on either side.
    constexpr float bubbleWidth = 8.5f, margin = 0.6f;
    const float measured = MessageWorldWidth();
    const float byCharacters = static_cast<float>(charCount) * 0.042f;
    const float byText = measured > 0 ? (measured + margin) / bubbleWidth : 0.0f;
    Object().SetLocalScale({std::max(byCharacters, byText), 2.0f, 1.0f});
}

void TutorialTips::Start() {
    thisSprite =
        engine::Ref<engine::render::SpriteRenderer>(GetComponent<engine::render::SpriteRenderer>());
}

void TutorialTips::Update() {
    const engine::render::SpriteRenderer* master = legacySprite.Get();
    if (!master) return;
    const float alpha = master->color.a;
    if (engine::ui::Text* t = message.Get()) t->color.a = alpha;
    if (engine::render::SpriteRenderer* bubble = thisSprite.Get()) bubble->color.a = alpha;
    FollowBubble();
}

void TutorialTips::FollowBubble() {
    engine::ui::Text* text = message.Get();
    const engine::render::Camera* cam = engine::render::Camera::Main();
    const float screenW = static_cast<float>(engine::render::Screen::Width());
    const float screenH = static_cast<float>(engine::render::Screen::Height());
    if (!text || !cam || screenW <= 0 || screenH <= 0) return;
    const float pixelsPerUnit = screenH / (2.0f * std::max(1e-4f, cam->orthographicSize));

    const engine::render::SpriteRenderer* bubble = thisSprite.Get();
    const float spriteWidth = bubble && bubble->sprite ? bubble->sprite->size.x : 0.0f;
    const float spriteHeight = bubble && bubble->sprite ? bubble->sprite->size.y : 0.0f;
    float fit = 1;
    if (engine::GameObject* f = screenFit.Get()) {
        const float natural = spriteWidth * std::fabs(Object().LocalScale().x) * pixelsPerUnit;
        const float room = ScreenShare * screenW;
        fit = natural > room ? room / natural : 1.0f;
        f->SetLocalScale({fit, fit, 1});
    }

    const engine::ui::Canvas* canvas = text->GetComponentInParent<engine::ui::Canvas>();
    engine::ui::RectTransform* rt = text->GetComponent<engine::ui::RectTransform>();
    const engine::GameObject* parent = text->Object().Parent();
    const engine::ui::RectTransform* parentRt =
        parent ? parent->GetComponent<engine::ui::RectTransform>() : nullptr;
    engine::ui::UIRect parentRect;
    if (!canvas || !rt || !parentRt || !parentRt->ScreenRect(parentRect)) return;
    const float scale = std::max(1e-4f, canvas->ScaleFactor());

    // The text's pivot sits on the bubble's centre, measured from the parent's bottom left.
    const engine::Vec2 centre = cam->WorldToScreen(Object().Position().XY());
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0.5f, 0.5f};
    rt->SetAnchoredPosition((centre - parentRect.min) / scale);
    // The text's box is the bubble, so the text keeps inside it (and inside the screen).
    const engine::Vec2 worldScale{std::fabs(Object().LossyScale().x),
                                  std::fabs(Object().LossyScale().y)};
    if (spriteWidth > 0 && spriteHeight > 0)
        rt->sizeDelta = engine::Vec2{spriteWidth * worldScale.x, spriteHeight * worldScale.y} *
                        (pixelsPerUnit / scale);
    text->fontSize = textHeight * fit * pixelsPerUnit / scale;

    // The element below hangs from the bubble's lower edge, a small gap apart.
    engine::GameObject* below = underneath.Get();
    engine::ui::RectTransform* belowRt =
        below ? below->GetComponent<engine::ui::RectTransform>() : nullptr;
    const engine::GameObject* belowParent = below ? below->Parent() : nullptr;
    const engine::ui::RectTransform* belowParentRt =
        belowParent ? belowParent->GetComponent<engine::ui::RectTransform>() : nullptr;
    engine::ui::UIRect belowParentRect;
    if (!belowRt || !belowParentRt || !belowParentRt->ScreenRect(belowParentRect)) return;
    const float halfHeight =
        0.5f * spriteHeight * std::fabs(Object().LossyScale().y) * pixelsPerUnit;
    belowRt->anchorMin = belowRt->anchorMax = {0, 0};
    belowRt->pivot = {0.5f, 1};
    belowRt->SetAnchoredPosition(
        (engine::Vec2{centre.x, centre.y - halfHeight - UnderneathGap * scale} -
         belowParentRect.min) /
        scale);
}
