#pragma once
// A traffic light the player taps: red, yellow (open for one car) and green (open until tapped
// again). Cars read isGreen() and StopPosition and call OnCarPass() when they leave the light's
// centre area.
#include <memory>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class TrafficLight : public engine::Behaviour {
  public:
    enum class State { Red = 0, Yellow = 1, Green = 2 };

    static constexpr float WaitToCheckDoubleTap = 0.5f;

    // ---- authored ----
    engine::Ref<engine::anim::Animator> Light;
    engine::Ref<engine::anim::Animator> ActiveWave;
    /// Position where the car is supposed to stop.
    engine::ObjectRef StopPosition;

    /// True in the Yellow and Green states: cars may pass.
    bool isGreen() const { return _isGreen; }
    bool TakePlayerInput() const { return _takePlayerInput; }
    bool OnlyDoubleTapMode() const { return _onlyDoubleTapMode; }
    void SetOnlyDoubleTapMode(bool on) { _onlyDoubleTapMode = on; }
    void SetProcessInput(bool value) { SetTakeInput(value); }
    State CurrentState() const { return currentState; }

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
    void Deactivate();
    void SetAnimationController(std::shared_ptr<const engine::anim::Controller> controller);
    void NormalMode();
    void OnlyDoubleTap();

    void Start() override;

    static void Describe(engine::scene::FieldList<TrafficLight>& f) {
        f.Field("Light", &TrafficLight::Light);
        f.Field("ActiveWave", &TrafficLight::ActiveWave);
        f.Field("StopPosition", &TrafficLight::StopPosition);
    }

  private:
    State currentState = State::Red;
    bool _isGreen = false;
    bool _takePlayerInput = true;
    bool _onlyDoubleTapMode = false;
    bool taped = false;
    bool doubleTap = false;
};

}  // namespace Veloran
