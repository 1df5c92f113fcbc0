/*
 * Maps taps and passing cars onto a red, yellow and green state, and passes each change on to the
 * picture, the sounds and the game events. OnTapDown picks the handler for the current mode; that
 * handler reads the arming flag and the timed double-tap flag, then calls one of the Toggle
 * methods. Those methods keep _isGreen and currentState in step, so state changes should go
 * through them. Cars affect the state only through OnCarPass.
 */
#include "Game/Traffic/TrafficLight.h"

#include <string>

#include "Audio/SoundManager.h"
#include "Game/Constant.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/core/log.h"
#include "engine/render/render.h"

namespace Veloran {

ENGINE_COMPONENT(TrafficLight);

namespace {
// Runs the callable on the sound manager, or does nothing when there is none.
template <typename F>
void Sound(F&& f) {
    if (SoundManager* sm = SoundManager::Instance()) f(*sm);
}
}  // namespace

void TrafficLight::OnCreate() {
    NameLightSprites();
}

void TrafficLight::Start() {
    NameLightSprites();  // when the picture was assigned after creation
    // Sets the state without firing a trigger, so the picture itself has to begin on red.
    currentState = State::Red;
    taped = false;
    _isGreen = false;
    ShowDoubleTapBadge();
}

void TrafficLight::Update() {
    if (!_onlyDoubleTapMode) return;
    engine::GameObject* badge = DoubleTapBadge.Get();
    const float upright = engine::render::Camera::UprightRotation();
    // Writes the rotation only when it differs, which spares a transform change on most frames.
    if (badge && badge->Rotation() != upright) badge->SetRotation(upright);
}

void TrafficLight::ShowDoubleTapBadge() {
    engine::GameObject* badge = DoubleTapBadge.Get();
    if (!badge) return;
    badge->SetActive(_onlyDoubleTapMode);
    if (!_onlyDoubleTapMode) return;
    // The light turns with its lane; its mark is read the right way up whatever the turn.
    const float upright = engine::render::Camera::UprightRotation();
    if (badge->Rotation() != upright) badge->SetRotation(upright);
    engine::render::SpriteRenderer* mark = badge->GetComponent<engine::render::SpriteRenderer>();
    const engine::anim::Animator* light = Light.Get();
    const engine::render::SpriteRenderer* head =
        light ? light->Object().GetComponent<engine::render::SpriteRenderer>() : nullptr;
    if (mark && head) mark->sortingOrder = head->sortingOrder;
}

void TrafficLight::NameLightSprites() {
    if (engine::anim::Animator* light = Light.Get())
        if (auto* sprite = light->Object().GetComponent<engine::render::SpriteRenderer>())
            sprite->spriteFolder = SpriteFolder;
}

// Without an animator only the picture is skipped; state, events and sounds carry on.
void TrafficLight::Fire(int triggerId) {
    if (engine::anim::Animator* light = Light.Get()) light->SetTrigger(triggerId);
}

// ---- taps -----------------------------------------------------------------------------------

void TrafficLight::OnTapDown() {
    if (!_takePlayerInput) return;
    if (_onlyDoubleTapMode)
        OnlyDoubleTap();
    else
        NormalMode();
}

void TrafficLight::Arm() {
    taped = true;
    doubleTap = true;
    // The light may be gone when the delay ends, so the callback checks a Ref instead of using
    // this.
    engine::Ref<TrafficLight> self(this);
    ViruVeveva::Helper::WaitAndDo(WaitToCheckDoubleTap, [self] {
        if (TrafficLight* l = self.Get()) l->doubleTap = false;
    });
}

// Taps at 0 and 0.3 seconds give yellow, then green; a further tap at 2 seconds gives red. With no
// second tap inside the window, a tap at 0.7 seconds turns the yellow light red.
void TrafficLight::NormalMode() {
    if (currentState == State::Red) {
        Arm();
        ToggleYellow();
    } else if (doubleTap) {
        ToggleGreen();
    } else {
        taped = false;
        if (_isGreen) ToggleRed(true);
    }
}

// Taps at 0 and 0.3 seconds arm the light and turn it green; one at 2 seconds turns it red and
// disarms it. If the second tap comes only at 1 second, the light is still red, so that tap just
// disarms it and the next one arms it afresh.
void TrafficLight::OnlyDoubleTap() {
    if (!taped) {
        Arm();
    } else if (doubleTap) {
        ToggleGreen();
    } else {
        taped = false;
        ToggleRed(true);
    }
}

// ---- states ---------------------------------------------------------------------------------

void TrafficLight::ToggleRed(bool playSound) {
    _isGreen = false;
    // Calling this on a red light emits no event, trigger or sound, so callers need not check the
    // state first.
    if (currentState != State::Red) {
        ViruVeveva::GameEvents::Emit("light", Object().Name(), "state", "Red");
        if (engine::anim::Animator* light = Light.Get()) {
            // Clears requests the picture has not taken yet, so a leftover yellow or green trigger
            // cannot change it after the red one.
            light->ResetTrigger(Constant::Animations::Light_Yellow());
            light->ResetTrigger(Constant::Animations::Light_Green());
            light->ResetTrigger(Constant::Animations::Light_Red());
        }
        Fire(Constant::Animations::Light_Red());
        if (playSound) Sound([](SoundManager& sm) { sm.OnRedLight(); });
    }
    currentState = State::Red;
}

void TrafficLight::ToggleYellow() {
    _isGreen = true;
    if (currentState != State::Yellow) {
        ViruVeveva::GameEvents::Emit("light", Object().Name(), "state", "Yellow");
        Fire(Constant::Animations::Light_Yellow());
        Sound([](SoundManager& sm) { sm.OnYellowLight(); });
    }
    currentState = State::Yellow;
}

void TrafficLight::ToggleGreen() {
    // Set outside the state check, as in the other Toggle methods, so the flag is right even when
    // the state does not change.
    _isGreen = true;
    if (currentState != State::Green) {
        ViruVeveva::GameEvents::Emit("light", Object().Name(), "state", "Green");
        Fire(Constant::Animations::Light_Green());
        Sound([](SoundManager& sm) { sm.OnGreenLight(); });
    }
    currentState = State::Green;
}

void TrafficLight::OnCarPass() {
    // A green light ignores passing cars and stays open. A yellow one closes only if a tap armed
    // it; after a direct ToggleYellow on an unarmed light it stays yellow.
    if (taped && currentState == State::Yellow) {
        ToggleRed(true);
        taped = false;
    }
}

// ---- input and activation -------------------------------------------------------------------

void TrafficLight::SetTakeInput(bool val) {
    // Blocks taps only: cars can still close an armed yellow light, and the Toggle methods still
    // work.
    _takePlayerInput = val;
    if (engine::anim::Animator* wave = ActiveWave.Get()) wave->Object().SetActive(val);
}

void TrafficLight::Deactivate() {
    if (_isGreen) ToggleRed(true);
    SetTakeInput(false);
}

void TrafficLight::SetAnimationController(
    std::shared_ptr<const engine::anim::Controller> controller) {
    engine::anim::Animator* light = Light.Get();
    if (!light) return;
    if (!controller) {
        engine::Log::Warningf("TrafficLight '{}': no animation controller given; keeping '{}'",
                              Object().Name(),
                              light->HasController() ? light->GetController()->Name() : "none");
        return;
    }
    // State and time belong to the old controller, so they are read before the swap. With no
    // previous controller there is nothing to restore, and the new one begins in its own way.
    const bool had = light->HasController();
    const int state = had ? light->CurrentStateShortId(0) : 0;
    const float time = had ? light->NormalizedTime(0) : 0.0f;
    light->SetController(std::move(controller));
    if (had) light->Play(state, 0, time);
}

void TrafficLight::Validate(engine::scene::ValidationContext& ctx) const {
    if (!Object().CompareTag(Constant::Tags::TrafficLight))
        ctx.Report("", "a traffic light must be tagged \"TrafficLight\"");
    // An unset Light is passed over here because Describe already lists it as required.
    if (const engine::anim::Animator* light = Light.Get()) {
        if (const auto& c = light->GetController()) {
            for (const char* n : {"Red", "Yellow", "Green"}) {
                const int id = engine::anim::NameToId(n);
                // Layers are tested for emptiness before layer 0 is indexed. Each colour needs
                // both a trigger and a state of that name, and gets its own report.
                if (!c->HasTrigger(id) || c->Layers().empty() || c->Layers()[0].FindState(id) < 0)
                    ctx.Report("Light",
                               std::string("the controller lacks the trigger and state ") + n);
            }
        }
    }
}

}  // namespace Veloran
