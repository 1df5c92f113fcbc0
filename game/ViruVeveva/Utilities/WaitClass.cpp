/*
 * Two per-frame waits, one on counted time and one on a test, each ending in a single action.
 * OnCreate connects the authored settings to the wait object, Update advances it until it is done,
 * and ResetTime arms it again. Without a wait object, Done and ResetTime only log an error, and
 * Done answers false.
 */
#include "ViruVeveva/Utilities/WaitClass.h"

#include "engine/core/log.h"

namespace ViruVeveva::Utilities {

namespace {
constexpr const char* NullResetMessage = "Wait Is Null. Can Not Reset";
constexpr const char* NullDoneMessage = "Wait Is Null. Returning false";
}  // namespace

void FinishAction::Run() const {
    for (const engine::ObjectRef& o : Activate)
        if (engine::GameObject* obj = o.Get()) obj->SetActive(true);
    for (const engine::ObjectRef& o : Deactivate)
        if (engine::GameObject* obj = o.Get()) obj->SetActive(false);
}

// ---- WaitClass ----------------------------------------------------------------------------

void WaitClass::Waiting::Update() {
    if (done) return;
    // The test comes before this frame's time is added, so a 1 s wait at 0.25 s a frame finishes
    // on the fifth update, and a wait of 0 on the first.
    if (finishTime <= time) {
        // Set before the action runs, so an action that calls Reset really restarts the wait; this
        // frame's time then counts towards the new run.
        done = true;
        if (onFinish) onFinish();
    }
    time += engine::Time::DeltaTime();
}

void WaitClass::Waiting::Reset() {
    done = false;
    time = 0;
}

void WaitClass::Describe(engine::scene::FieldList<WaitClass>& f) {
    // The wait is authored by its length; a file that names it makes it present.
    f.Property(
        "FinishTime", [](const WaitClass& w) { return w.Wait ? w.Wait->FinishTime() : 0.0f; },
        [](WaitClass& w, float t) {
            if (!w.Wait) w.Wait.emplace();
            w.Wait->SetFinishTime(t);
        });
    f.Field("OnFinish", &WaitClass::OnFinish);
}

void WaitClass::OnCreate() {
    if (Wait && !Wait->OnFinish() && !OnFinish.Empty()) {
        // The action holds a Ref and checks it when run, rather than relying on a raw pointer to
        // this component.
        engine::Ref<WaitClass> self(this);
        Wait->SetOnFinish([self] {
            if (WaitClass* w = self.Get()) w->OnFinish.Run();
        });
    }
}

void WaitClass::Update() {
    if (Wait && !Wait->Done()) Wait->Update();
}

bool WaitClass::Done() const {
    if (!Wait) {
        engine::Log::Error(NullDoneMessage);
        return false;
    }
    return Wait->Done();
}

void WaitClass::ResetTime() {
    if (!Wait) {
        engine::Log::Error(NullResetMessage);
        return;
    }
    Wait->Reset();
}

// ---- WaitWhileClass -----------------------------------------------------------------------

void WaitWhileClass::While::Update() {
    // A wait without a test never finishes.
    if (done || !finishTest) return;
    if (finishTest()) {
        done = true;
        if (onFinish) onFinish();
    }
}

void WaitWhileClass::OnCreate() {
    // A wait already supplied by code takes precedence over the authored condition.
    if (WaitWhile || !Watch) return;
    engine::ObjectRef watch = Watch;
    // Watch and WhenActive are copied here, so changing the fields later does not affect this
    // wait.
    const bool whenActive = WhenActive;
    engine::Ref<WaitWhileClass> self(this);
    WaitWhile.emplace(
        [watch, whenActive] {
            const engine::GameObject* o = watch.Get();
            // A missing object counts as inactive: the wait finishes if WhenActive is false and
            // keeps waiting if it is true.
            return (o && o->ActiveInHierarchy()) == whenActive;
        },
        [self] {
            if (WaitWhileClass* w = self.Get()) w->OnFinish.Run();
        });
}

void WaitWhileClass::Update() {
    if (WaitWhile && !WaitWhile->Done()) WaitWhile->Update();
}

bool WaitWhileClass::Done() const {
    if (!WaitWhile) {
        engine::Log::Error(NullDoneMessage);
        return false;
    }
    return WaitWhile->Done();
}

void WaitWhileClass::ResetTime() {
    if (!WaitWhile) {
        engine::Log::Error(NullResetMessage);
        return;
    }
    WaitWhile->Reset();
}

}  // namespace ViruVeveva::Utilities
