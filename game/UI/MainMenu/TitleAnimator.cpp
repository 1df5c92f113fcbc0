/*
 * Runs the title as a chain of delayed calls: OnCreate hides the words, Start enters LoopAnimation
 * at 0, and each call shows one word and schedules the next index. The call past the last word
 * marks the title as played, schedules the finishing object and starts LoopRoadColor, which keeps
 * rescheduling itself. The static AnimationPlayed flag is shared by all instances, which is how a
 * later visit knows to skip the chain.
 */
#include "UI/MainMenu/TitleAnimator.h"

#include "ViruVeveva/Helper.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace Veloran::MainMenu {

using ViruVeveva::Helper;

namespace {
constexpr float FinishDelay = 0.5f;
constexpr float DelayStep = 0.01f;
}  // namespace

void MainMenu_TitleAnimator::OnCreate() {
    if (AnimationPlayed) {
        // Disables the animators but not their objects, so the words stay visible.
        for (auto& a : AllAnimators)
            if (engine::anim::Animator* anim = a.Get()) anim->SetEnabled(false);
        return;
    }
    if (engine::GameObject* end = ActivateAtEnd.Get()) end->SetActive(false);
    for (auto& a : AllAnimators)
        if (engine::anim::Animator* anim = a.Get()) anim->Object().SetActive(false);
}

void MainMenu_TitleAnimator::Start() {
    if (!AnimationPlayed) LoopAnimation(0);
}

void MainMenu_TitleAnimator::LoopAnimation(int i) {
    engine::Ref<MainMenu_TitleAnimator> self(this);
    if (i < static_cast<int>(AllAnimators.size())) {
        // An empty entry shows nothing but still takes its turn, so the chain goes on.
        if (engine::anim::Animator* a = AllAnimators[static_cast<size_t>(i)].Get())
            a->Object().SetActive(true);
        Helper::WaitAndDo(waitTimeForNextWord, [self, i] {
            if (MainMenu_TitleAnimator* t = self.Get()) t->LoopAnimation(i + 1);
        });
        return;
    }
    // Set only after the last word has had its time; leaving the menu earlier makes the next visit
    // start the title again.
    AnimationPlayed = true;
    engine::ObjectRef end = ActivateAtEnd;
    // With three words and the default 0.3 seconds, the words appear at 0, 0.3 and 0.6, this point
    // is reached at 0.9, and the object appears at about 1.7.
    Helper::WaitAndDo(waitTimeForNextWord + FinishDelay, [end] {
        if (engine::GameObject* o = end.Get()) o->SetActive(true);
    });
    engine::render::SpriteRenderer* road = RoadRenderer.Get();
    if (!road) return;
    // Switched off first, since a running animator could overwrite the sprite and colour set
    // below.
    if (auto* anim = road->GetComponent<engine::anim::Animator>()) anim->SetEnabled(false);
    if (RoadSprite) road->sprite = RoadSprite;
    if (RoadColors.size() < 2) {
        engine::Log::Error("MainMenu_TitleAnimator: RoadColors needs two colours or more");
        if (!RoadColors.empty()) road->color = RoadColors[0];
        return;
    }
    road->color = RoadColors[0];
    LoopRoadColor(1);
}

void MainMenu_TitleAnimator::LoopRoadColor(int i) {
    engine::render::SpriteRenderer* road = RoadRenderer.Get();
    // Returning here also ends the cycle, because the next step is scheduled only further down.
    if (!road || i < 0 || i >= static_cast<int>(RoadColors.size())) return;
    engine::Ref<engine::render::SpriteRenderer> r(road);
    Helper::ChangeColor([r] { return r ? r->color : engine::Color::White(); },
                        [r](engine::Color c) {
                            if (engine::render::SpriteRenderer* x = r.Get()) x->color = c;
                        },
                        RoadColors[static_cast<size_t>(i)], RoadColorDuration, {},
                        [r] { return static_cast<bool>(r); });
    // Wraps at the end: with three colours the targets run 1, 2, 0, 1 and so on.
    const int next = i + 1 == static_cast<int>(RoadColors.size()) ? 0 : i + 1;
    engine::Ref<MainMenu_TitleAnimator> self(this);
    // The extra step lets one fade finish before the next begins, so that two fades do not write
    // the colour at once.
    Helper::WaitAndDo(RoadColorDuration + DelayStep, [self, next] {
        if (MainMenu_TitleAnimator* t = self.Get()) t->LoopRoadColor(next);
    });
}

void MainMenu_TitleAnimator::Validate(engine::scene::ValidationContext& ctx) const {
    if (RoadRenderer && RoadColors.size() < 2)
        ctx.Report("RoadColors", "needs two colours or more (the cycle starts at the second)");
    for (const auto& a : AllAnimators)
        if (!a) ctx.Report("AllAnimators", "an entry is missing");
}

}  // namespace Veloran::MainMenu
