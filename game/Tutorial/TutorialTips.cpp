#include "Tutorial/TutorialTips.h"

#include <fmt/format.h>

#include <algorithm>

#include "Localization/LocalizationManager.h"

namespace {
// Characters, not bytes: the tables of most languages are not ASCII.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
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
    if (engine::Text* t = message.Get())
        t->text = std::move(text);
    else
        engine::Log::Warning("TutorialTips: no message text to show the tip on.");
    SelfScale(length);
}

float TutorialTips::MessageWorldWidth() const {
    const engine::Text* t = message.Get();
    const engine::Camera* camera = engine::Camera::Main();
    if (!t || t->text.empty() || !camera || engine::Screen::Height() <= 0) return 0;
    float pixelsPerUnit = 1;
    for (const engine::GameObject* o = &t->Object(); o; o = o->Parent())
        if (const auto* canvas = o->GetComponent<engine::Canvas>()) {
            pixelsPerUnit = canvas->ScaleFactor();
            break;
        }
    engine::TextStyle style;
    style.font = t->font;
    style.sizePixels = t->fontSize * pixelsPerUnit;
    style.markup = t->richText;
    const engine::TextLayout layout = engine::LayoutText(t->text, style);
    if (!layout.image) return 0;
    const float worldPerPixel =
        2 * camera->orthographicSize / static_cast<float>(engine::Screen::Height());
    return static_cast<float>(layout.image->Width()) * worldPerPixel;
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
    thisSprite = engine::Ref<engine::SpriteRenderer>(GetComponent<engine::SpriteRenderer>());
}

void TutorialTips::Update() {
    const engine::SpriteRenderer* master = legacySprite.Get();
    if (!master) return;
    const float alpha = master->color.a;
    if (engine::Text* t = message.Get()) t->color.a = alpha;
    if (engine::SpriteRenderer* bubble = thisSprite.Get()) bubble->color.a = alpha;
}
