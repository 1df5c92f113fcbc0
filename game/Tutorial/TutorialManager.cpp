/*
 * Runs the scripted tutorial on top of a normal level. Start puts both lanes under tutorial
 * control, deactivates the light, hides the tutorial graphics and the progress bar, and sets the
 * first step after a delay. SetState then holds the current step, to which TutorialEventGenerator
 * sends its events. ReturnLevelToNormal releases the lanes, shows the bar and stops the generator.
 * Fades and delays finish long after the call that began them, so their callbacks hold Refs and
 * look the object up again each time.
 */
#include "Tutorial/TutorialManager.h"

#include "Audio/SoundManager.h"
#include "Game/Level/GameManager.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/TrafficLight.h"
#include "Localization/LocalizationManager.h"
#include "Tutorial/TutorialEventGenerator.h"
#include "Tutorial/TutorialStates.h"
#include "Tutorial/TutorialTips.h"
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#include "UI/LevelEndScreen.h"
#include "ViruVeveva/Helper.h"
#include "engine/anim/anim.h"

namespace Veloran::Tutorial {

namespace {
constexpr engine::Color OpaqueWhite{1, 1, 1, 1};
constexpr engine::Color ClearBlack{0, 0, 0, 0};

// Each lambda copies the Ref, not a pointer, because the sprite may be destroyed while the fade is
// running. The getter then answers a default colour, the setter does nothing and the last lambda
// reports that the target is gone.
void FadeSprite(const engine::Ref<engine::render::SpriteRenderer>& sprite, engine::Color to,
                float duration) {
    if (!sprite) return;
    ViruVeveva::Helper::ChangeColor(
        [sprite] { return sprite.Get() ? sprite->color : engine::Color{}; },
        [sprite](engine::Color c) {
            if (engine::render::SpriteRenderer* s = sprite.Get()) s->color = c;
        },
        to, duration, {}, [sprite] { return static_cast<bool>(sprite); });
}

// Only alpha changes, so the object stays active and a later fade can bring it back.
void HideAlpha(const engine::Ref<engine::render::SpriteRenderer>& sprite) {
    if (engine::render::SpriteRenderer* s = sprite.Get())
        s->color = ViruVeveva::Helper::ChangeColorAlpha(s->color, 0);
}
}  // namespace

void TutorialManager::Describe(engine::scene::FieldList<TutorialManager>& f) {
    f.Field("EndScreenInstance", &TutorialManager::EndScreenInstance);
    f.Required("Light", &TutorialManager::Light, "the tutorial needs its traffic light");
    f.Required("PathA", &TutorialManager::PathA, "the tutorial needs its lane A");
    f.Required("PathB", &TutorialManager::PathB, "the tutorial needs its lane B");
    f.Field("TutorialCircle", &TutorialManager::TutorialCircle);
    f.Field("AllDiamonds", &TutorialManager::AllDiamonds);
    f.Field("ProgressBar", &TutorialManager::ProgressBar);
    f.Required("TextRenderer", &TutorialManager::TextRenderer,
               "the tutorial needs the tip's master sprite");
    f.Field("TextFadeDuration", &TutorialManager::TextFadeDuration);
    f.Required("localizedTutorial", &TutorialManager::localizedTutorial,
               "the tutorial needs its tip display");
    f.Field("endMessageShort", &TutorialManager::endMessageShort);
    f.Field("endMessageFull", &TutorialManager::endMessageFull);
    f.Field("endMessage", &TutorialManager::endMessage);
}

void TutorialManager::Validate(engine::scene::ValidationContext& ctx) const {
    // Checked here rather than as a required field because the child count matters too: a missing
    // object and one with a single child give the same report.
    if (const engine::GameObject* d = AllDiamonds.Get(); !d || d->Children().size() < 2)
        ctx.Report("AllDiamonds", "the tutorial needs at least two diamond markers");
    if (!GetComponent<TutorialEventGenerator>())
        ctx.Report("", "the tutorial controller needs a TutorialEventGenerator on its object");
}

Cars* TutorialManager::CarSpawned() const {
    return carSpawned.Get();
}

// The step is stored before Init runs, so CurrentState() already answers the new step during Init.
// The assignment releases the previous step: a step that calls this from its own method must not
// use its members afterwards unless something else keeps it alive. Null leaves the tutorial
// without a step.
void TutorialManager::SetState(std::shared_ptr<ITutorialState> state) {
    currentState = std::move(state);
    if (currentState) currentState->Init();
}

// Remembers the newest car of lane A, the one whose anger the event generator watches. A further
// call replaces the reference but does not remove the earlier car; without a lane the reference
// becomes null.
Cars* TutorialManager::CreateAndStoreCar() {
    Path* a = PathA.Get();
    Cars* car = a ? a->CreateCar() : nullptr;
    carSpawned = engine::Ref<Cars>(car);
    return car;
}

void TutorialManager::FadeInText() {
    FadeSprite(TextRenderer, OpaqueWhite, TextFadeDuration);
}
void TutorialManager::FadeOutText() {
    FadeSprite(TextRenderer, ClearBlack, TextFadeDuration);
}
void TutorialManager::FadeInCircle() {
    FadeSprite(TutorialCircle, OpaqueWhite, TextFadeDuration);
}
void TutorialManager::FadeOutCircle() {
    FadeSprite(TutorialCircle, ClearBlack, TextFadeDuration);
}

void TutorialManager::ChangeDiamondsColor(engine::Color targetColor, engine::Color initialColor) {
    engine::GameObject* parent = AllDiamonds.Get();
    if (!parent) return;
    // A diamond fades with what is drawn on it: the cross of a crossed-out one goes with it.
    for (engine::GameObject* child : parent->Children()) {
        for (engine::ui::Image* image : child->GetComponentsInChildren<engine::ui::Image>()) {
            // Setting the colour at once makes the fade start from `initialColor`, whatever the
            // image showed before.
            image->color = initialColor;
            engine::Ref<engine::ui::Image> ref(image);
            ViruVeveva::Helper::ChangeColor(
                [ref] { return ref.Get() ? ref->color : engine::Color{}; },
                [ref](engine::Color c) {
                    if (engine::ui::Image* i = ref.Get()) i->color = c;
                },
                targetColor, TextFadeDuration, {}, [ref] { return static_cast<bool>(ref); });
        }
    }
}

void TutorialManager::FadeInDiamonds() {
    ChangeDiamondsColor(OpaqueWhite, ClearBlack);
}
// The images jump to opaque white first, so call this only while the diamonds are showing; hidden
// ones would reappear before fading.
void TutorialManager::FadeOutDiamonds() {
    ChangeDiamondsColor(ClearBlack, OpaqueWhite);
}

void TutorialManager::SetDiamondCross(int index) {
    engine::GameObject* parent = AllDiamonds.Get();
    // With two diamonds, 0 and 1 are accepted, while -1 and 2 are logged and ignored.
    if (!parent || index < 0 || static_cast<size_t>(index) >= parent->Children().size()) {
        engine::Log::Errorf("TutorialManager: no diamond {} to cross out.", index);
        return;
    }
    engine::GameObject* diamond = parent->Children()[static_cast<size_t>(index)];
    if (engine::anim::Animator* a = diamond->GetComponent<engine::anim::Animator>())
        a->SetTrigger("Cross");
}

// Undoes the lane control and the hidden bar from Start. The light's deactivation is not undone
// here.
void TutorialManager::ReturnLevelToNormal() {
    if (Path* a = PathA.Get()) a->SetIsControlled(false);
    if (Path* b = PathB.Get()) b->SetIsControlled(false);
    // The generator reports changes in either direction, so while running it would also report an
    // accident count that falls back to zero.
    if (TutorialEventGenerator* g = GetComponent<TutorialEventGenerator>()) g->SetEnabled(false);
    if (GameManager* gm = GameManager::Instance()) gm->ResetProgress();
    if (engine::GameObject* bar = ProgressBar.Get()) bar->SetActive(true);
    if (LevelEndScreen* end = EndScreenInstance.Get()) end->MuteStarsSound();
}

void TutorialManager::ShowEndMessage() {
    engine::GameObject* popup = endMessage.Get();
    if (!popup) return;
    popup->SetActive(true);
    const std::vector<engine::ui::Graphic*> parts =
        popup->GetComponentsInChildren<engine::ui::Graphic>();
    // The callbacks run after this function returns, so they share one counter on the heap. With
    // three parts, the first two finished fades raise it to 1 and 2, and the third reaches the
    // count and hides the popup. A popup without graphics schedules nothing and stays active.
    auto shown = std::make_shared<size_t>(0);
    const engine::ObjectRef popupRef(popup);
    const float fade = TextFadeDuration;
    for (engine::ui::Graphic* g : parts) {
        // The target keeps the authored colour but is always fully opaque: a part authored with
        // alpha 0.5 ends at 1.
        const engine::Color full = ViruVeveva::Helper::ChangeColorAlpha(g->color, 1);
        g->color = ViruVeveva::Helper::ChangeColorAlpha(g->color, 0);
        engine::Ref<engine::ui::Graphic> ref(g);
        auto get = [ref] { return ref.Get() ? ref->color : engine::Color{}; };
        auto set = [ref](engine::Color c) {
            if (engine::ui::Graphic* gr = ref.Get()) gr->color = c;
        };
        auto alive = [ref] { return static_cast<bool>(ref); };
        ViruVeveva::Helper::ChangeColor(get, set, full, fade, {}, alive);
        // The wait is counted from now, so it includes the fade in: with a fade of 1 second, the
        // message stays fully visible for EndMessageSeconds before fading out. The copied `parts`
        // serves only for its size, since its raw pointers may be stale by then.
        ViruVeveva::Helper::WaitAndDo(fade + EndMessageSeconds, [=] {
            ViruVeveva::Helper::ChangeColor(
                get, set, ViruVeveva::Helper::ChangeColorAlpha(full, 0), fade,
                [shown, popupRef, count = parts.size()] {
                    // The last part to fade out hides the message.
                    if (++*shown == count)
                        if (engine::GameObject* o = popupRef.Get()) o->SetActive(false);
                },
                alive);
        });
    }
}

void TutorialManager::Start() {
    // The progress bar and the end screen live inside the HUD and menu templates.
    if (!ProgressBar)
        if (InGameUIManager* hud = InGameUIManager::Instance())
            if (engine::anim::Animator* fill = hud->ProgressBar.Get()) {
                // The whole bar: the fill's parent carries the backdrop and the car icon too.
                engine::GameObject* bar = fill->Object().Parent();
                // A fill without a parent stands in for the whole bar itself.
                ProgressBar = bar ? bar : &fill->Object();
            }
    if (!EndScreenInstance)
        if (InGameMenu* menu = InGameMenu::Instance()) EndScreenInstance = menu->EndScreen;

    if (GameManager* gm = GameManager::Instance())
        gm->LevelIsTutorail();
    else
        engine::Log::Error("TutorialManager: no GameManager in the tutorial scene.");
    if (SoundManager* sound = SoundManager::Instance()) sound->OnTutorial();
    if (TrafficLight* light = Light.Get()) light->Deactivate();
    HideAlpha(TextRenderer);
    HideAlpha(TutorialCircle);
    if (Path* a = PathA.Get()) a->SetIsControlled(true);
    if (Path* b = PathB.Get()) b->SetIsControlled(true);
    // Needs the lookup at the top of Start, which may only just have found the bar.
    if (engine::GameObject* bar = ProgressBar.Get()) bar->SetActive(false);

    engine::Ref<TutorialManager> self(this);
    // Until the delay ends no step is set here, and events raised meanwhile have no receiver.
    ViruVeveva::Helper::WaitAndDo(FirstStepDelay, [self] {
        if (TutorialManager* m = self.Get()) m->SetState(std::make_shared<State1>(*m));
    });

    if (engine::ui::Text* t = endMessageShort.Get())
        t->text = LocalizationManager::GetMessage("POPUP_1");
    // GetMessage strips line breaks from its result, so the blank line between the two paragraphs
    // has to be added here.
    if (engine::ui::Text* t = endMessageFull.Get())
        t->text = LocalizationManager::GetMessage("POPUP_2") + "\n\n" +
                  LocalizationManager::GetMessage("POPUP_3");
}

void TutorialManager::Update() {
    engine::render::SpriteRenderer* circle = TutorialCircle.Get();
    // A circle hidden only by its alpha keeps turning; an inactive one is skipped.
    if (!circle || !circle->Object().ActiveInHierarchy()) return;
    engine::GameObject& o = circle->Object();
    // Scaling by the frame time keeps the speed independent of the frame rate: at a speed of 90, a
    // frame of 0.02 seconds adds 1.8.
    o.SetRotation(o.Rotation() + engine::Time::DeltaTime() * CircleTurnSpeed);
}

}  // namespace Veloran::Tutorial
