#pragma once
// A traffic light the player taps: red, yellow (open for one car) and green (open until tapped
// again). Cars read isGreen() and StopPosition and call OnCarPass() when they leave the light's
// centre area.
//
// Taps (normal mode): a tap on red arms the light and turns it yellow; a second tap while the
// double-tap window of an arming is open turns it green; a tap outside the window closes it. The
// first car through the centre closes an armed yellow light. In the only-double-tap mode a first
// tap only arms, a second tap inside the window turns the light green, a late one closes it.
// Every arming schedules its own end of the window, WaitToCheckDoubleTap seconds of game time
// later, so an earlier arming can end the window of a later one.
//
// The light's picture is the `Light` state machine (triggers "Red", "Yellow", "Green" and states
// of those names on layer 0). When the picture's object has a sprite renderer and nothing else
// takes sprite names, the light gives it a target that loads the named sprites from
// Sprites/TrafficLight/. The `ActiveWave` highlight's object is shown exactly while the light
// takes taps.
#include <memory>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class TrafficLight : public engine::Behaviour {
  public:
    enum class State { Red = 0, Yellow = 1, Green = 2 };

    static constexpr float WaitToCheckDoubleTap = 0.5f;
    /// Folder of the sprites the picture's sprite tracks name.
    static constexpr const char* SpriteFolder = "Sprites/TrafficLight/";

    // ---- authored ----
    engine::Ref<engine::anim::Animator> Light;
    engine::Ref<engine::anim::Animator> ActiveWave;
    /// Position where the car is supposed to stop.
    engine::ObjectRef StopPosition;
    /// The "2x" mark shown (upright) next to a light that answers to double taps only.
    engine::ObjectRef DoubleTapBadge;

    /// True in the Yellow and Green states: cars may pass.
    bool isGreen() const { return _isGreen; }
    bool TakePlayerInput() const { return _takePlayerInput; }
    bool OnlyDoubleTapMode() const { return _onlyDoubleTapMode; }
    void SetOnlyDoubleTapMode(bool on) {
        _onlyDoubleTapMode = on;
        ShowDoubleTapBadge();
    }
    void SetProcessInput(bool value) { SetTakeInput(value); }
    State CurrentState() const { return currentState; }
    /// An arming tap is waiting to be closed (by a car, or by a tap outside the window).
    bool IsArmed() const { return taped; }
    /// A second tap now counts as a double tap.
    bool InDoubleTapWindow() const { return doubleTap; }

    /// A tap on the light; ignored while it takes no input.
    void OnTapDown();
    void ToggleRed(bool playSound);
    void ToggleYellow();
    void ToggleGreen();
    /// Whether the state is exactly Green (false while yellow, unlike isGreen()).
    bool IsGreen() const { return currentState == State::Green; }
    /// A car left the centre area: an armed yellow light closes.
    void OnCarPass();
    void SetTakeInput(bool val);
    void Activate() { SetTakeInput(true); }
    /// An open light turns red (with its sound); taps are no longer taken.
    void Deactivate();
    /// Swaps the picture's controller and keeps the shown state at its normalized time. A null
    /// controller is refused with a warning (the current one stays).
    void SetAnimationController(std::shared_ptr<const engine::anim::Controller> controller);
    void NormalMode();
    void OnlyDoubleTap();

    void OnCreate() override;
    void Start() override;
    /// Keeps the badge upright when the camera turns (a window turned on its side).
    void Update() override;

    static void Describe(engine::scene::FieldList<TrafficLight>& f) {
        f.Required("Light", &TrafficLight::Light, "a traffic light needs its Light animator");
        f.Field("ActiveWave", &TrafficLight::ActiveWave);
        f.Required("StopPosition", &TrafficLight::StopPosition,
                   "a traffic light needs its stop marker");
        f.Field("DoubleTapBadge", &TrafficLight::DoubleTapBadge);
        f.Field("OnlyDoubleTapMode", &TrafficLight::_onlyDoubleTapMode);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    State currentState = State::Red;
    bool _isGreen = false;
    bool _takePlayerInput = true;
    bool _onlyDoubleTapMode = false;
    bool taped = false;
    bool doubleTap = false;

    /// Sets `taped` and `doubleTap` and schedules the end of the double-tap window.
    void Arm();
    void Fire(int triggerId);
    /// The light's state machine names its pictures; they live under SpriteFolder.
    void NameLightSprites();
    /// Shows the badge exactly in the only-double-tap mode, upright and drawn over the light.
    void ShowDoubleTapBadge();
};

}  // namespace Veloran
