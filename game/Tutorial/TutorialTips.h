#pragma once
// The tip display: composes the localized three-part tip (the middle part coloured), widens its
// bubble to hold the text and copies the opacity of a master sprite onto the text and the bubble
// every frame, so fading the master fades both.
//
// The tip belongs to the map: the bubble is a sprite in the world and the text, drawn on a
// canvas, follows it every frame, centred on the bubble at a size given in world units. So the
// two stay one unit whatever the screen's shape; where the bubble would be wider than the
// screen (a portrait phone), the fit object shrinks bubble and text together.
#include <string>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class TutorialTips : public engine::Component {
  public:
    /// The sprite whose opacity the tip follows (the tutorial controller's TextRenderer).
    engine::Ref<engine::render::SpriteRenderer> legacySprite;
    /// The tip object's own sprite (its bubble), taken from the tip object on its first frame.
    engine::Ref<engine::render::SpriteRenderer> thisSprite;
    /// The tip text.
    engine::Ref<engine::ui::Text> message;
    /// Height of the text's letters in world units (the font size, measured on the map).
    float textHeight = 0.62f;
    /// The object scaled down so the tip fits the screen's width (a parent of the tip); none:
    /// the tip keeps its size.
    engine::ObjectRef screenFit;
    /// A UI element kept just below the bubble (the tutorial's diamond row); optional.
    engine::ObjectRef underneath;
    /// Share of the screen's width the bubble may take.
    static constexpr float ScreenShare = 0.94f;
    /// Canvas units between the bubble and the element below it.
    static constexpr float UnderneathGap = 8.0f;

    /// Colour of the middle part of tip `index` (0-based).
    static const char* ColorOf(int index);
    /// The tip text with its colour markup, and its length without the markup.
    static std::string Compose(int index, size_t* plainLength = nullptr);

    void SetMessage(int index);
    /// Widens the bubble: 0.042 per character of the tip, or wider when the message's
    /// measured text needs more.
    void SelfScale(size_t charCount);
    /// The width of the message's text on screen, in world units (0 without a message).
    float MessageWorldWidth() const;

    void Start() override;
    void Update() override;
    /// Sizes the fit object and puts the text on the bubble for the screen as it is now.
    void FollowBubble();

    static void Describe(engine::scene::FieldList<TutorialTips>& f) {
        f.Field("legacySprite", &TutorialTips::legacySprite);
        f.Field("message", &TutorialTips::message);
        f.Field("textHeight", &TutorialTips::textHeight);
        f.Field("screenFit", &TutorialTips::screenFit);
        f.Field("underneath", &TutorialTips::underneath);
    }
};

ENGINE_COMPONENT(TutorialTips);
