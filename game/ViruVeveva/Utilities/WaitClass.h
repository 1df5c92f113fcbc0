#pragma once
// Waiting components: run an action once a time has passed (WaitClass) or a condition has
// become true (WaitWhileClass). The owning component advances its wait once per frame; a
// finished wait stays finished until it is reset.
//
// Scenes author the wait's length and an action made of objects to switch on and off when it
// finishes; code may instead give the wait its own action (and, for WaitWhileClass, its test).
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace ViruVeveva::Utilities {

/// Objects to switch on and off when a wait finishes: the authored form of an action.
struct FinishAction {
    std::vector<engine::ObjectRef> Activate;
    std::vector<engine::ObjectRef> Deactivate;

    bool Empty() const { return Activate.empty() && Deactivate.empty(); }
    /// Activates and deactivates the listed objects (destroyed ones are skipped).
    void Run() const;
    static void Describe(engine::scene::FieldList<FinishAction>& f) {
        f.Field("Activate", &FinishAction::Activate);
        f.Field("Deactivate", &FinishAction::Deactivate);
    }
};

class WaitClass : public engine::Component {
  public:
    /// A countdown of game time with an action at its end.
    class Waiting {
      public:
        // Written out rather than defaulted: the enclosing class's std::optional<Waiting> asks
        // whether Waiting is default-constructible before the member initialisers are parsed.
        Waiting() {}
        explicit Waiting(float time) : finishTime(time) {}
        Waiting(float time, std::function<void()> task)
            : finishTime(time), onFinish(std::move(task)) {}

        float FinishTime() const { return finishTime; }
        void SetFinishTime(float t) { finishTime = t; }
        bool Done() const { return done; }
        const std::function<void()>& OnFinish() const { return onFinish; }
        void SetOnFinish(std::function<void()> task) { onFinish = std::move(task); }
        /// Seconds counted so far.
        float Counted() const { return time; }

        /// Finishes (running the action) once FinishTime seconds have been counted before this
        /// frame's time is added; then adds the frame's scaled time.
        void Update();
        void Reset();

      private:
        float finishTime = 0;
        bool done = false;
        std::function<void()> onFinish;
        float time = 0;
    };

    // ---- authored ----
    /// The wait; absent until authored or given by code.
    std::optional<Waiting> Wait;
    /// Run when the wait finishes, unless code gave the wait an action of its own.
    FinishAction OnFinish;

    bool Done() const;
    void ResetTime();

    void OnCreate() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<WaitClass>& f);
};

class WaitWhileClass : public engine::Component {
  public:
    /// A condition tested once per frame until it first holds, with an action at that moment.
    class While {
      public:
        While() = default;
        explicit While(std::function<bool()> test) : finishTest(std::move(test)) {}
        While(std::function<bool()> test, std::function<void()> task)
            : finishTest(std::move(test)), onFinish(std::move(task)) {}

        const std::function<bool()>& FinishTest() const { return finishTest; }
        void SetFinishTest(std::function<bool()> test) { finishTest = std::move(test); }
        bool Done() const { return done; }
        const std::function<void()>& OnFinish() const { return onFinish; }
        void SetOnFinish(std::function<void()> task) { onFinish = std::move(task); }

        void Update();
        void Reset() { done = false; }

      private:
        std::function<bool()> finishTest;
        bool done = false;
        std::function<void()> onFinish;
    };

    // ---- authored ----
    /// The authored condition: `Watch`'s active state in the hierarchy equals `WhenActive`.
    engine::ObjectRef Watch;
    bool WhenActive = true;
    /// Run when the condition holds, unless code gave the wait an action of its own.
    FinishAction OnFinish;

    /// The wait; made from the authored condition at creation when `Watch` is set.
    std::optional<While> WaitWhile;

    bool Done() const;
    void ResetTime();

    void OnCreate() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<WaitWhileClass>& f) {
        f.Field("Watch", &WaitWhileClass::Watch);
        f.Field("WhenActive", &WaitWhileClass::WhenActive);
        f.Field("OnFinish", &WaitWhileClass::OnFinish);
    }
};

ENGINE_COMPONENT(WaitClass);
ENGINE_COMPONENT(WaitWhileClass);

}  // namespace ViruVeveva::Utilities
