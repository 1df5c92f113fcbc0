#pragma once
// The screen that covers a level when its scene opens: the city, the goal (cars to deliver) and
// two ways to start, normal play and the chaos variant. While it is up the level is inactive,
// its actors are off, the playfield is blurred and the music fades out.
//
// The chaos button answers the pointer press rather than the click: while the variant is not
// available (the button is not interactable) a press shows the page that explains it.
#include "UI/IGameUI.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class GoalScreen : public engine::Component, public IGameUI {
  public:
    // ---- authored ----
    /// The city label (it holds the city, despite its name).
    engine::Ref<engine::ui::Text> CountryName;
    engine::Ref<engine::ui::Text> Goal;
    /// Line under the goal; its horizontal scale follows the goal text's length.
    engine::Ref<engine::ui::RectTransform> Line;
    engine::Ref<engine::ui::Button> chaosModeButton;
    engine::Ref<engine::ui::Text> chaosButtonText;
    engine::Ref<engine::ui::Text> normalButtonText;
    /// The normal start button (click: StartGame).
    engine::Ref<engine::ui::Button> normalModeButton;
    float LineToCharRatio = 35;

    static void Describe(engine::scene::FieldList<GoalScreen>& f) {
        f.Required("CountryName", &GoalScreen::CountryName, "no city label");
        f.Required("Goal", &GoalScreen::Goal, "no goal label");
        f.Field("Line", &GoalScreen::Line);
        f.Required("chaosModeButton", &GoalScreen::chaosModeButton, "no chaos button");
        f.Field("chaosButtonText", &GoalScreen::chaosButtonText);
        f.Field("normalButtonText", &GoalScreen::normalButtonText);
        f.Required("normalModeButton", &GoalScreen::normalModeButton, "no start button");
        f.Field("LineToCharRatio", &GoalScreen::LineToCharRatio, 35.0f);
    }

    void OnCreate() override;
    void Start() override;
    void Update() override;

    void StartGame();
    void StartRushMode();
    /// Not used on this screen.
    void ActivateUI() override {}
    void DeactivateUI() override {}

    /// "goal1" + " " + cars + " " + "goal2", in the device language.
    static std::string GoalSentence(int carNeeded);
};

ENGINE_COMPONENT(GoalScreen);

}  // namespace Veloran
