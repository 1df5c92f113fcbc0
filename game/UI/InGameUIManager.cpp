/*
 * Shows the progress and failures of a running level and passes pause clicks on to the
 * GameManager. Start empties the bar and collects the failure marks, whose number decides how many
 * failures end the level. IncreaseCross then walks along them with one index, and the level
 * controller makes its calls through ILevelHud.
 */
#include "UI/InGameUIManager.h"

#include "Game/Constant.h"
#include "Game/Level/GameManager.h"
#include "Localization/LocalizationManager.h"
#include "UI/ScreenSounds.h"

namespace Veloran {

namespace {
// The level controller reaches the HUD of the scene as its ILevelHud.
[[maybe_unused]] const bool providesLevelHud = ViruVeveva::Provided<ILevelHud>::Provide(
    []() -> ILevelHud* { return InGameUIManager::Instance(); });
}  // namespace

void InGameUIManager::Validate(engine::scene::ValidationContext& ctx) const {
    if (!GetComponent<engine::ui::Canvas>()) ctx.Report("", "the HUD object needs its Canvas");
}

void InGameUIManager::OnCreate() {
    Init();
    engine::Ref<InGameUIManager> self(this);
    if (PauseButton)
        PauseButton->AddClickListener([self] {
            if (self) self->OnPauseClick();
        });
}

void InGameUIManager::Start() {
    if (CityName) {
        const GameManager* gm = GameManager::Instance();
        const LevelData* data = gm ? gm->CurrentLevelData() : nullptr;
        CityName->text = LocalizationManager::GetMessage(data ? data->Location : "");
    }
    if (engine::ui::Image* fill = FillImage()) fill->fillAmount = 0;
    // The list is rebuilt and the index reset together; marks are later crossed in the order in
    // which the search returns them.
    _diamonds.clear();
    if (engine::GameObject* parent = DiamondsParent.Get())
        for (engine::anim::Animator* a : parent->GetComponentsInChildren<engine::anim::Animator>())
            _diamonds.emplace_back(a);
    _currentCrossIndex = 0;
}

engine::ui::Image* InGameUIManager::FillImage() const {
    return ProgressBar ? ProgressBar->GetComponent<engine::ui::Image>() : nullptr;
}

float InGameUIManager::FillAmount() const {
    const engine::ui::Image* fill = FillImage();
    return fill ? fill->fillAmount : 0.0f;
}

void InGameUIManager::Toggle(bool val) {
    if (engine::ui::Canvas* canvas = GetComponent<engine::ui::Canvas>()) canvas->SetEnabled(val);
}

void InGameUIManager::ChangeScoreFillAmount(float value) {
    engine::ui::Image* fill = FillImage();
    if (!fill) return;
    // The old amount must be read before it is overwritten, as the sign of the change picks the
    // animation.
    const float before = fill->fillAmount;
    fill->fillAmount = value;
    if (!ProgressBar) return;
    // No change counts as a gain: 0.4 to 0.4 plays Progress_Gain, 0.4 to 0.2 plays Progress_Lose.
    const int state = value - before >= 0 ? Constant::Animations::UI::Progress_Gain()
                                          : Constant::Animations::UI::Progress_Lose();
    ProgressBar->Play(state, 0, 0.0f);
}

void InGameUIManager::IncreaseCross() {
    const int count = static_cast<int>(_diamonds.size());
    // Stops calls past the last mark, so AllDiamondCrossed is reported once: with 3 marks the
    // third call reports it and a fourth returns here. With no marks it is not reported at all.
    if (_currentCrossIndex >= count) return;
    if (engine::anim::Animator* mark = _diamonds[static_cast<size_t>(_currentCrossIndex)].Get())
        mark->SetTrigger(Constant::Animations::UI::UI_Cross());
    // The index advances even if the mark's animator is gone, so the failure still counts.
    ++_currentCrossIndex;
    if (_currentCrossIndex == count)
        if (GameManager* gm = GameManager::Instance()) gm->AllDiamondCrossed();
}

void InGameUIManager::OnPauseClick() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->LevelActive()) return;
    gm->TogglePauseGame();
    ScreenSounds::Play(ScreenSounds::Event::PlayUIForward);
}

}  // namespace Veloran
