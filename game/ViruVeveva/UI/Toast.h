#pragma once
// A short message that shows, stays for a while and fades away (the main menu's "press back
// again to leave" notice). The toast is authored active so that it registers at creation, and
// hides itself on its first frame.
//
// Its look: the message text over an optional rounded backdrop (`Background`) drawn beneath
// it, whose transparency follows the text's.
#include <string>

#include "ViruVeveva/Singleton.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace ViruVeveva::UI {

class Toast : public Singleton<Toast> {
  public:
    // ---- authored ----
    /// The fade length other code reads (the main menu's double-press window).
    float FadeDuration = 1.0f;
    /// Seconds the message stays fully visible before it fades.
    float Wait = 1.0f;
    /// Count the wait and the fade in real time, so a toast also fades while paused.
    bool IgnoreTimeScale = false;
    /// The backdrop under the text; optional.
    engine::Ref<engine::ui::Image> Background;

    /// Shows the instance's current message.
    static void ShowNotification();
    /// Sets and shows a message.
    static void ShowNotification(const std::string& text);

    void SetText(const std::string& text);
    /// The message's text component (this object's or a child's), looked up once.
    engine::ui::Text* Text();

    void Start() override;

    static void Describe(engine::scene::FieldList<Toast>& f) {
        f.Field("FadeDuration", &Toast::FadeDuration);
        f.Field("Wait", &Toast::Wait);
        f.Field("IgnoreTimeScale", &Toast::IgnoreTimeScale);
        f.Field("Background", &Toast::Background);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    engine::Ref<engine::ui::Text> _text;
    float backgroundAlpha = -1;  // the backdrop's authored alpha, read on first show

    void Show();
    void SetAlpha(float alpha);
    engine::Routine FadeOut();
};

ENGINE_COMPONENT(Toast);

}  // namespace ViruVeveva::UI
