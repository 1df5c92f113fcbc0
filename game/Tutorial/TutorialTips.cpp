/*
 * Builds a tip from three localized parts, writes it to the text and stretches the bubble to the
 * number of visible characters. SetMessage does this once per tip, while Update keeps the opacity
 * of both in step with the master sprite.
 */
#include "Tutorial/TutorialTips.h"

#include <fmt/format.h>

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
    if (engine::Text* t = message.Get())
        t->text = std::move(text);
    else
        engine::Log::Warning("TutorialTips: no message text to show the tip on.");
    SelfScale(length);
}

void TutorialTips::SelfScale(size_t charCount) {
    // Only the width follows the text: 50 characters give 2.1, and an empty tip gives 0.
    Object().SetLocalScale({static_cast<float>(charCount) * 0.042f, 2.0f, 1.0f});
}

void TutorialTips::Start() {
    thisSprite = engine::Ref<engine::SpriteRenderer>(GetComponent<engine::SpriteRenderer>());
}

void TutorialTips::Update() {
    const engine::SpriteRenderer* master = legacySprite.Get();
    // Without a master sprite, text and bubble keep their own opacity.
    if (!master) return;
    const float alpha = master->color.a;
    if (engine::Text* t = message.Get()) t->color.a = alpha;
    if (engine::SpriteRenderer* bubble = thisSprite.Get()) bubble->color.a = alpha;
}
