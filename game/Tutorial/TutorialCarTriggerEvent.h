#pragma once
// A trigger area at the tutorial's finish: every vehicle that enters it raises `call`. Scene files
// bind `call` through `Receiver`: it then raises the generator's CarFinishedEvent.
#include <functional>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

namespace Veloran::Tutorial {

class TutorialEventGenerator;

class TutorialCarTriggerEvent : public engine::Component {
  public:
    std::function<void()> call;
    /// Authored binding of `call`: the generator whose CarFinishedEvent it raises.
    engine::Ref<TutorialEventGenerator> Receiver;

    void OnCreate() override;
    void OnTriggerEnter(engine::physics::Collider2D& other) override;

    static void Describe(engine::scene::FieldList<TutorialCarTriggerEvent>& f);
};

ENGINE_COMPONENT(TutorialCarTriggerEvent);

}  // namespace Veloran::Tutorial
