#pragma once
// One step of the tutorial script. The controller calls Init when the step becomes current; the
// event generator and the finish trigger call the event operations.

namespace Veloran::Tutorial {

class ITutorialState {
  public:
    virtual ~ITutorialState() = default;
    virtual void OnTrafficLightTap() = 0;
    virtual void OnTrafficLightDoubleTap() = 0;
    virtual void OnCarFinish() = 0;
    virtual void OnCarAngry() = 0;
    virtual void OnAccident() = 0;
    virtual void Init() = 0;
};

}  // namespace Veloran::Tutorial
