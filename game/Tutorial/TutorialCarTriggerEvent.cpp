#include "Tutorial/TutorialCarTriggerEvent.h"

#include "Game/Constant.h"
#include "Tutorial/TutorialEventGenerator.h"

namespace Veloran::Tutorial {

void TutorialCarTriggerEvent::Describe(engine::scene::FieldList<TutorialCarTriggerEvent>& f) {
    f.Required("Receiver", &TutorialCarTriggerEvent::Receiver,
               "the finish trigger raises nothing without a receiver");
}

void TutorialCarTriggerEvent::OnCreate() {
    // References are resolved once the whole scene is made, so read Receiver at call time.
    engine::Ref<TutorialCarTriggerEvent> self(this);
    // Both references are checked on each call, so a destroyed trigger or an unset receiver makes
    // the call do nothing.
    call = [self] {
        if (TutorialCarTriggerEvent* t = self.Get())
            if (TutorialEventGenerator* g = t->Receiver.Get()) g->CarFinishedEvent();
    };
}

void TutorialCarTriggerEvent::OnTriggerEnter(engine::physics::Collider2D& other) {
    if (!other.Object().CompareTag(Constant::Tags::Vehicle)) return;
    if (call) call();
}

}  // namespace Veloran::Tutorial
