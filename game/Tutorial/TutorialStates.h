#pragma once
// The five steps of the tutorial script. Each is made with the controller and kept alive by the
// waits it starts, so a wait still runs its action after its step has been replaced.
#include <memory>
#include <vector>

#include "Tutorial/ITutorialState.h"
#include "engine/core/core.h"

namespace Veloran {
class Cars;
}

namespace Veloran::Tutorial {

class TutorialManager;

/// Shared by the steps: the controller and a handle that keeps the step alive in waits.
class TutorialStep : public ITutorialState, public std::enable_shared_from_this<TutorialStep> {
  public:
    explicit TutorialStep(TutorialManager& manager);
    engine::Ref<TutorialManager> Manager;

    void OnTrafficLightTap() override {}
    void OnTrafficLightDoubleTap() override {}
    void OnCarFinish() override {}
    void OnCarAngry() override {}
    void OnAccident() override {}

  protected:
    /// Runs `f` with the controller after `seconds` of game time, if the controller still exists.
    template <typename F>
    void After(float seconds, F f);
};

/// One car, one tap: the light lets exactly one car through.
class State1 : public TutorialStep {
  public:
    using TutorialStep::TutorialStep;
    void Init() override;
    void OnTrafficLightTap() override;
    void OnCarFinish() override;
    bool TapDone() const { return _tapDone; }

  private:
    bool _tapDone = false;
};

/// Three cars and a double tap: the light stays green.
class State2 : public TutorialStep {
  public:
    using TutorialStep::TutorialStep;
    void Init() override;
    void OnTrafficLightDoubleTap() override;
    void OnCarFinish() override;
    int CarPassed() const { return carPassed; }

  private:
    int32_t carPassed = 0;
};

/// Green back to red, a car that waits too long grows angry, then is let go.
class State3 : public TutorialStep {
  public:
    using TutorialStep::TutorialStep;
    void Init() override;
    void OnTrafficLightTap() override;
    void OnCarAngry() override;
    void OnCarFinish() override;
    int Phase() const { return _time; }

  private:
    int32_t _time = 0;
};

/// The step releases a car into the path of another: the crash and its clearing.
class State4 : public TutorialStep {
  public:
    using TutorialStep::TutorialStep;
    void Init() override;
    void OnAccident() override;
    void OnFinish();

  private:
    std::vector<engine::Ref<Cars>> listCars;
};

/// The last tip, then the level is handed back to normal play.
class State5 : public TutorialStep {
  public:
    using TutorialStep::TutorialStep;
    void Init() override;
};

}  // namespace Veloran::Tutorial
