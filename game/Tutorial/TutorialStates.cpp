/*
 * Plays the tutorial as a chain of steps, where a step's Init prepares the scene through the
 * controller and queues timed actions, and a later event installs the next step. Steps 1 to 3 move
 * on from OnCarFinish, step 4 from its own watch over the cars, and step 5 installs no successor.
 * Waits hold the step by shared pointer but look the controller up again when they fire. Init
 * calls shared_from_this, so a step must already be owned by a shared_ptr when Init runs.
 */
#include "Tutorial/TutorialStates.h"

#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/TrafficLight.h"
#include "Tutorial/TutorialManager.h"
#include "Tutorial/TutorialTips.h"
#include "ViruVeveva/Helper.h"

namespace Veloran::Tutorial {

namespace {
// Index is 0-based, so index 0 reads the TUT_1 texts. This sets the words only; their opacity
// comes from FadeInText and FadeOutText, which lets State1 set its tip at once and show it 5
// seconds later.
void ShowTip(TutorialManager& m, int index) {
    if (TutorialTips* tips = m.localizedTutorial.Get()) tips->SetMessage(index);
}
void SetInput(TutorialManager& m, bool on) {
    if (TrafficLight* light = m.Light.Get()) light->SetTakeInput(on);
}
void DeactivateLight(TutorialManager& m) {
    if (TrafficLight* light = m.Light.Get()) light->Deactivate();
}
void CarOn(const engine::Ref<Path>& path) {
    if (Path* p = path.Get()) p->CreateCar();
}
/// The cars that are on the map now (pooled cars waiting for reuse are not).
std::vector<Cars*> CarsInScene() {
    return engine::Engine::Current().FindAll<Cars>();
}
}  // namespace

TutorialStep::TutorialStep(TutorialManager& manager) : Manager(&manager) {}

// The callback receives the controller as an argument instead of capturing a reference to it,
// because the controller may be gone by the time the wait ends; then f is skipped.
template <typename F>
void TutorialStep::After(float seconds, F f) {
    std::shared_ptr<TutorialStep> self = shared_from_this();
    ViruVeveva::Helper::WaitAndDo(seconds, [self, f] {
        if (TutorialManager* m = self->Manager.Get()) f(*m);
    });
}

// ---- step 1 ---------------------------------------------------------------------------------

void State1::Init() {
    TutorialManager& m = *Manager;
    ShowTip(m, 0);
    DeactivateLight(m);
    if (Cars* car = m.CreateAndStoreCar()) car->ToggleNoAngry(true);
    After(5, [](TutorialManager& mm) {
        mm.FadeInText();
        mm.FadeInCircle();
        SetInput(mm, true);
    });
}

void State1::OnTrafficLightTap() {
    // Later taps are ignored, so the fades are not started again while the car is still on its
    // way.
    if (_tapDone) return;
    TutorialManager& m = *Manager;
    SetInput(m, false);
    m.FadeOutCircle();
    m.FadeOutText();
    _tapDone = true;
}

void State1::OnCarFinish() {
    TutorialManager& m = *Manager;
    m.SetState(std::make_shared<State2>(m));
}

// ---- step 2 ---------------------------------------------------------------------------------

void State2::Init() {
    TutorialManager& m = *Manager;
    ShowTip(m, 1);
    DeactivateLight(m);
    // This mode outlasts the step: State3 switches it off on the first tap it handles.
    if (TrafficLight* light = m.Light.Get()) light->SetOnlyDoubleTapMode(true);
    m.CreateAndStoreCar();
    // With the car made above, the three cars start at 0, 1 and 2 seconds. The pass at 2.1 seconds
    // has to come after the last of them, or that car would miss its ToggleNoAngry call.
    After(1, [](TutorialManager& mm) { CarOn(mm.PathA); });
    After(2, [](TutorialManager& mm) { CarOn(mm.PathA); });
    After(2.1f, [](TutorialManager&) {
        for (Cars* car : CarsInScene()) car->ToggleNoAngry(true);
    });
    After(5, [](TutorialManager& mm) {
        mm.FadeInText();
        mm.FadeInCircle();
        SetInput(mm, true);
    });
}

void State2::OnTrafficLightDoubleTap() {
    TutorialManager& m = *Manager;
    m.FadeOutCircle();
    m.FadeOutText();
    SetInput(m, false);
}

void State2::OnCarFinish() {
    // Finishes 1 and 2 only count. The test is for exactly 3, so a fourth finish reaching this
    // step would not install State3 a second time.
    if (++carPassed != 3) return;
    TutorialManager& m = *Manager;
    m.SetState(std::make_shared<State3>(m));
}

// ---- step 3 ---------------------------------------------------------------------------------

void State3::Init() {
    TutorialManager& m = *Manager;
    ShowTip(m, 2);
    m.FadeInText();
    m.FadeInCircle();
    SetInput(m, true);
}

void State3::OnTrafficLightTap() {
    TutorialManager& m = *Manager;
    // _time is the phase of the step: the first tap takes it from 0 to 1, the second from 1 to 2,
    // and at 2 further taps do nothing.
    if (_time == 0) {
        _time = 1;
        if (TrafficLight* light = m.Light.Get()) light->SetOnlyDoubleTapMode(false);
        engine::Ref<Cars> testCar(m.CreateAndStoreCar());
        // The car is held through a Ref and looked up again after the wait, since it may no longer
        // exist 5 seconds later.
        After(5, [testCar](TutorialManager&) {
            if (Cars* car = testCar.Get()) car->ToggleQuickAngry(true);
        });
        m.FadeOutCircle();
        m.FadeOutText();
        DeactivateLight(m);
        // Game time runs at double speed from here, which shortens the wait for the car's anger;
        // OnCarAngry sets the scale back to 1.
        After(5, [](TutorialManager& mm) {
            ShowTip(mm, 3);
            mm.FadeInText();
            engine::Time::SetTimeScale(2);
        });
    } else if (_time == 1) {
        _time = 2;
        m.FadeOutText();
        m.FadeOutCircle();
        SetInput(m, false);
        // The diamonds' object is activated before its fade starts. The first cross follows 0.6
        // seconds later, about 1.6 seconds of game time after the tap.
        After(1, [](TutorialManager& mm) {
            if (engine::GameObject* d = mm.AllDiamonds.Get()) d->SetActive(true);
            mm.FadeInDiamonds();
            ShowTip(mm, 4);
            mm.FadeInText();
            ViruVeveva::Helper::WaitAndDo(0.6f, [ref = engine::Ref<TutorialManager>(&mm)] {
                if (TutorialManager* m2 = ref.Get()) m2->SetDiamondCross(0);
            });
        });
    }
}

// Reopens input so that the player can make the second tap, which OnTrafficLightTap handles as
// phase 1.
void State3::OnCarAngry() {
    TutorialManager& m = *Manager;
    engine::Time::SetTimeScale(1);
    m.FadeInCircle();
    SetInput(m, true);
}

void State3::OnCarFinish() {
    TutorialManager& m = *Manager;
    // SetState may release this step, so the line after it uses the local m and no member of the
    // step.
    m.SetState(std::make_shared<State4>(m));
    DeactivateLight(m);
}

// ---- step 4 ---------------------------------------------------------------------------------

void State4::Init() {
    TutorialManager& m = *Manager;
    DeactivateLight(m);
    // Timing of the crash: the lane-A car is made at 0 seconds, the PathB car at 2.25 and the tap
    // comes at 3.8, so the PathB car has been under way for 1.55 seconds when the light is tapped.
    After(3.8f, [](TutorialManager& mm) {
        // The step taps the light itself: the lane-A car is released into the junction.
        SetInput(mm, true);
        if (TrafficLight* light = mm.Light.Get()) light->OnTapDown();
        SetInput(mm, false);
        mm.FadeOutText();
    });
    engine::Ref<Cars> carA(m.CreateAndStoreCar());
    After(2.25f, [](TutorialManager& mm) { CarOn(mm.PathB); });

    // The crash of the lane-A car; a car that leaves without crashing ends the watch silently.
    std::shared_ptr<TutorialStep> self = shared_from_this();
    // The watch goes on while the lambda returns true. Returning false right after OnAccident
    // makes it report the crash at most once.
    ViruVeveva::Helper::DoWhile([self, carA] {
        const Cars* car = carA.Get();
        if (!car || !car->IsActiveAndEnabled()) return false;
        if (car->CurrentCarStatus() != CarStatus::Damaged) return true;
        self->OnAccident();
        return false;
    });

    // The list is a snapshot of the cars on the map at this moment. The PathB car, made 2.25
    // seconds later, is not in it and does not hold the step open.
    for (Cars* car : CarsInScene()) listCars.emplace_back(car);
    // Cars go back to a pool when they leave, and a later car may reuse the same object: a car
    // of the list counts as gone from the first frame it is seen off the map.
    ViruVeveva::Helper::WaitWhile(
        [self] {
            auto& cars = static_cast<State4&>(*self).listCars;
            bool anyOnMap = false;
            // The loop does not stop at the first car still on the map: every entry must be
            // checked each frame, or a car that left could be reused before its entry is cleared.
            // An empty list gives false at once and ends the step.
            for (engine::Ref<Cars>& c : cars) {
                const Cars* car = c.Get();
                if (car && car->Object().ActiveInHierarchy())
                    anyOnMap = true;
                else
                    c = nullptr;
            }
            return anyOnMap;
        },
        [self] { static_cast<State4&>(*self).OnFinish(); });
}

void State4::OnAccident() {
    // This is called from a frame watch and not through After, so it has to check for the
    // controller itself.
    TutorialManager* m = Manager.Get();
    if (!m) return;
    ShowTip(*m, 5);
    m->FadeInText();
    m->SetDiamondCross(1);
}

void State4::OnFinish() {
    TutorialManager* m = Manager.Get();
    if (!m) return;
    m->FadeOutDiamonds();
    m->FadeOutText();
    m->SetState(std::make_shared<State5>(*m));
}

// ---- step 5 ---------------------------------------------------------------------------------

void State5::Init() {
    TutorialManager& m = *Manager;
    DeactivateLight(m);
    // The lesson is over: the end message fills the wait before the level is handed back.
    m.ShowEndMessage();
    // Normal play returns after 4 seconds, and the last tip starts to fade 4 seconds after that,
    // at about 8 seconds. The inner wait keeps a Ref to the controller because mm is only known to
    // exist during this callback.
    After(4, [](TutorialManager& mm) {
        SetInput(mm, true);
        ShowTip(mm, 6);
        mm.FadeInText();
        mm.ReturnLevelToNormal();
        ViruVeveva::Helper::WaitAndDo(4, [ref = engine::Ref<TutorialManager>(&mm)] {
            if (TutorialManager* m2 = ref.Get()) m2->FadeOutText();
        });
    });
    CarOn(m.PathA);
}

}  // namespace Veloran::Tutorial
