/*
 * Fills the Text on the same object once, at start, so a later change of `key` is not shown, and
 * reports incomplete authoring during validation.
 */
#include "Localization/LocalizedText.h"

#include "Localization/LocalizationManager.h"
#include "engine/ui/ui.h"

void LocalizedText::Start() {
    if (engine::ui::Text* t = GetComponent<engine::ui::Text>())
        t->text = LocalizationManager::GetMessage(key);
}

void LocalizedText::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponent<engine::ui::Text>()) ctx.Report("", "needs a Text");
    if (key.empty()) ctx.Report("key", "missing");
}
