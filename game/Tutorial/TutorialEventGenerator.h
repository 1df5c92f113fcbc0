#pragma once
// Watches four values every frame (the light's go flag, whether it shows green, whether the level
// has had no accident, and the anger of the tutorial's car) and turns every change of one of them
// into a step event of the current tutorial step.
#include <functional>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran::Tutorial {

class ITutorialState;
class TutorialManager;

class TutorialEventGenerator : public engine::Component {
  public:
    /// An edge detector: `t(_prev, value)` decides whether `value` is an event, `a` acts on it.
    struct EventHelper {
        using Test = std::function<bool(bool&, bool)>;
        using Act = std::function<void()>;
        Test t;
        Act a;
        bool _prev = false;

        EventHelper() = default;
        EventHelper(Test test, Act act, bool initValue)
            : t(std::move(test)), a(std::move(act)), _prev(initValue) {}
        void Update(bool b) {
            if (t && t(_prev, b) && a) a();
        }
    };

    engine::Ref<TutorialManager> Manager;

    ITutorialState* CurrentState() const;

    /// A car reached the finish: OnCarFinish of the current step.
    void CarFinishedEvent();
    /// Stores `b` in `a`; true when it differs from what `a` held.
    static bool TestAndChange(bool& a, bool b);

    void CurrentStateTL();
    void CurrentStateTLH();
    void CurrentStateAngry();
    void CurrentStateAccident();

    void Start() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<TutorialEventGenerator>& f);

  private:
    EventHelper _helpTL, _helpTLH, _carAngry, _accidentEvent;
    bool built = false;
};

ENGINE_COMPONENT(TutorialEventGenerator);

}  // namespace Veloran::Tutorial
