#pragma once
// The main menu's title: on the first visit of a run it spells itself out word by word, then
// shows its finishing touch and lets the road under it cycle through colours. Later visits in
// the same run show the title as authored, without the animation or the colour cycle.
#include <vector>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace Veloran::MainMenu {

class MainMenu_TitleAnimator : public engine::Component {
  public:
    /// The title has been spelled out in this run of the app.
    static inline bool AnimationPlayed = false;

    // ---- authored ----
    /// The title's words in the order they appear; each plays its appearance when activated.
    std::vector<engine::Ref<engine::anim::Animator>> AllAnimators;
    engine::ObjectRef ActivateAtEnd;
    float waitTimeForNextWord = 0.3f;
    engine::Ref<engine::render::SpriteRenderer> RoadRenderer;
    engine::render::SpritePtr RoadSprite;
    float RoadColorDuration = 3.0f;
    std::vector<engine::Color> RoadColors;

    void LoopAnimation(int i);
    void LoopRoadColor(int i);

    void OnCreate() override;
    void Start() override;

    static void Describe(engine::scene::FieldList<MainMenu_TitleAnimator>& f) {
        f.Field("AllAnimators", &MainMenu_TitleAnimator::AllAnimators);
        f.Field("ActivateAtEnd", &MainMenu_TitleAnimator::ActivateAtEnd);
        f.Field("waitTimeForNextWord", &MainMenu_TitleAnimator::waitTimeForNextWord);
        f.Field("RoadRenderer", &MainMenu_TitleAnimator::RoadRenderer);
        f.Field("RoadSprite", &MainMenu_TitleAnimator::RoadSprite);
        f.Field("RoadColorDuration", &MainMenu_TitleAnimator::RoadColorDuration);
        f.Field("RoadColors", &MainMenu_TitleAnimator::RoadColors);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;
};

ENGINE_COMPONENT(MainMenu_TitleAnimator);

}  // namespace Veloran::MainMenu
