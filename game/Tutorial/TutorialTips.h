#pragma once
// The tip display: composes the localized three-part tip (the middle part coloured), widens its
// bubble to hold the text and copies the opacity of a master sprite onto the text and the bubble
// every frame, so fading the master fades both.
#include <string>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class TutorialTips : public engine::Component {
  public:
    /// The sprite whose opacity the tip follows (the tutorial controller's TextRenderer).
    engine::Ref<engine::SpriteRenderer> legacySprite;
    /// The tip object's own sprite (its bubble), taken from the tip object on its first frame.
    engine::Ref<engine::SpriteRenderer> thisSprite;
    /// The tip text.
    engine::Ref<engine::Text> message;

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

    static void Describe(engine::scene::FieldList<TutorialTips>& f) {
        f.Field("legacySprite", &TutorialTips::legacySprite);
        f.Field("message", &TutorialTips::message);
    }
};

VELORAN_COMPONENT(TutorialTips);
