#pragma once
// The tutorial level's controller. It takes the tutorial's two lanes and its light away from
// normal play, holds the current step and offers the steps their operations: create the step's
// car, fade the tip, the circle marker and the diamond markers, cross out a diamond, and give the
// level back to normal play at the end.
#include <memory>

#include "Tutorial/ITutorialState.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

class TutorialTips;

namespace Veloran {
class Cars;
class LevelEndScreen;
class Path;
class TrafficLight;
}  // namespace Veloran

namespace Veloran::Tutorial {

class TutorialManager : public engine::Component {
  public:
    /// Seconds from the first frame to step 1.
    static constexpr float FirstStepDelay = 0.5f;
    /// Turn of the circle marker, degrees per second of game time.
    static constexpr float CircleTurnSpeed = 40.0f;
    /// Seconds the end-of-tutorial message stays fully shown between its fades.
    static constexpr float EndMessageSeconds = 3.0f;

    // ---- authored ----
    /// The level-end screen; found in the scene when not set (it lives in the menu template).
    engine::Ref<LevelEndScreen> EndScreenInstance;
    engine::Ref<TrafficLight> Light;
    engine::Ref<Path> PathA;
    engine::Ref<Path> PathB;
    engine::Ref<engine::render::SpriteRenderer> TutorialCircle;
    engine::ObjectRef AllDiamonds;
    /// The level's progress bar; the HUD's when not set (it lives in the HUD template).
    engine::ObjectRef ProgressBar;
    engine::Ref<engine::render::SpriteRenderer> TextRenderer;
    float TextFadeDuration = 0.5f;
    engine::Ref<TutorialTips> localizedTutorial;
    engine::Ref<engine::ui::Text> endMessageShort;
    engine::Ref<engine::ui::Text> endMessageFull;
    /// The end-of-tutorial message: the object that holds its two texts (and its card).
    engine::ObjectRef endMessage;

    ITutorialState* CurrentState() const { return currentState.get(); }
    Cars* CarSpawned() const;

    void SetState(std::shared_ptr<ITutorialState> state);
    /// Creates a car on PathA and stores it as CarSpawned (null when none was made).
    Cars* CreateAndStoreCar();
    void FadeInText();
    void FadeOutText();
    void FadeInCircle();
    void FadeOutCircle();
    void ChangeDiamondsColor(engine::Color targetColor, engine::Color initialColor);
    void FadeInDiamonds();
    void FadeOutDiamonds();
    void SetDiamondCross(int index);
    void ReturnLevelToNormal();
    /// Shows the end-of-tutorial message: it fades in, stays EndMessageSeconds, fades out and
    /// is hidden again. It takes no input: the map stays playable below it.
    void ShowEndMessage();

    void Start() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<TutorialManager>& f);
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    std::shared_ptr<ITutorialState> currentState;
    engine::Ref<Cars> carSpawned;
};

ENGINE_COMPONENT(TutorialManager);

}  // namespace Veloran::Tutorial
