/*
 * Turns a back press into a click on the same object's button, polling the input each frame and
 * doing nothing without a button.
 */
#include "ViruVeveva/Utilities/ClickOnBackPress.h"

#include "engine/ui/ui.h"

namespace ViruVeveva::UI {

void ClickOnBackPress::Update() {
    if (!engine::Engine::Current().Input().BackPressed()) return;
    if (engine::ui::Button* button = GetComponent<engine::ui::Button>()) button->InvokeClick();
}

void ClickOnBackPress::Validate(engine::scene::ValidationContext& ctx) const {
    if (!ctx.Object().GetComponent<engine::ui::Button>()) ctx.Report("", "needs a Button");
}

}  // namespace ViruVeveva::UI
