/*
 * Builds the list of levels by copying one authored entry, then runs its fades, selection colours
 * and buttons. OnCreate claims the single live instance and fills allButton from the saved
 * progress; Start relies on that list when it hands the entries to the scroller and picks the
 * starting level. Show and Hide start fades and leave delayed steps behind, tied together by the
 * phase counter. Update recolours the entries and switches the play button only while Visible is
 * set, which happens once a show has run to its end.
 */
#include "UI/MainMenu/LevelSelectScreen.h"

#include <fmt/format.h>

#include <algorithm>

#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "Game/Level/SavedData/CloudAccess.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SceneLoader.h"
#include "Localization/LocalizationManager.h"
#include "UI/MainMenu/MainMenu.h"
#include "ViruVeveva/Helper.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace Veloran::MainMenu {

using SavedData::GameProgress;
using SavedData::LevelState;
using ViruVeveva::Helper;

namespace {

constexpr engine::Color ClearWhite{1, 1, 1, 0};
constexpr engine::Color OpaqueWhite{1, 1, 1, 1};
constexpr float DelayStep = 0.01f;
constexpr const char* UsingCloudKey = "UsingCloud";

/// Fades a UI graphic's colour; the fade ends quietly when the graphic goes.
void FadeGraphic(engine::ui::Graphic* g, engine::Color to, float duration) {
    // Callers pass the result of Ref::Get() straight in, so an unassigned graphic is skipped here.
    if (!g) return;
    engine::Ref<engine::ui::Graphic> ref(g);
    // The getter and setter look the graphic up through the reference on every call, because the
    // fade outlives this function and the graphic may be destroyed halfway.
    Helper::ChangeColor([ref] { return ref ? ref->color : engine::Color::White(); },
                        [ref](engine::Color c) {
                            if (engine::ui::Graphic* x = ref.Get()) x->color = c;
                        },
                        to, duration, {}, [ref] { return static_cast<bool>(ref); });
}

// The cloud switch goes through the level controller when one is live; the menu scene has
// none, so it keeps the same choice in the preference store and signs in or out itself.
bool CloudStatus() {
    if (GameManager* gm = GameManager::Instance()) return gm->GetCloudStatus();
    // The default of 1 means the cloud counts as on until a choice has been stored.
    return engine::platform::Preferences::GetInt(UsingCloudKey, 1) != 0;
}

// Takes the old state as well as the new one, so that without a level controller the sign-in and
// sign-out run only on a real change. A live controller takes over the whole switch, and the
// preference is then not written here.
void SetCloud(bool wasOn, bool usingCloud) {
    if (GameManager* gm = GameManager::Instance()) {
        gm->TurnOnOffCloud(usingCloud);
        return;
    }
    if (engine::cloud::CloudSave* cloud = SavedData::CloudProvider()) {
        if (wasOn && !usingCloud) {
            cloud->SignOut();
            GameProgress::ForgetCloudCopy();
        } else if (!wasOn && usingCloud) {
            // The cloud copy is forgotten in both directions, here before signing in, so that
            // nothing held from an earlier session is carried into the new one.
            GameProgress::ForgetCloudCopy();
            cloud->SignIn();
        }
    }
    // Stored even when there is no cloud provider, so CloudStatus returns this choice the next
    // time the menu starts.
    engine::platform::Preferences::SetInt(UsingCloudKey, usingCloud ? 1 : 0);
}

// Levels without a saved entry count as locked: with 5 saved states, index 5 gives Locked, as does
// every index when no progress is loaded.
LevelState SavedState(int index) {
    const auto& stars = GameProgress::StarsReceived;
    if (!stars || index < 0 || index >= static_cast<int>(stars->size())) return LevelState::Locked;
    return (*stars)[static_cast<size_t>(index)];
}

}  // namespace

// ---- LevelButton ----------------------------------------------------------------------------

std::string LevelButton::CityName() const {
    return CityNameText ? CityNameText->text : std::string();
}

void LevelButton::SetCityName(const std::string& name) {
    if (engine::ui::Text* t = CityNameText.Get()) t->text = name;
}

// Switches both pictures off first and then one back on, so an entry never shows lock and stars
// together, whatever it showed before. The state is stored before anything else because
// StateToStarIndex reads it from the field.
void LevelButton::ChangeLevelState(LevelState newState,
                                   const std::vector<engine::render::SpritePtr>& starsImages) {
    currentLevelState = newState;
    if (engine::ui::Image* lock = LockedImageComponent.Get()) lock->Object().SetActive(false);
    if (engine::ui::Image* star = StarImageComponent.Get()) star->Object().SetActive(false);
    if (newState == LevelState::Locked) {
        if (engine::ui::Image* lock = LockedImageComponent.Get()) lock->Object().SetActive(true);
        return;
    }
    engine::ui::Image* star = StarImageComponent.Get();
    if (!star) return;
    star->Object().SetActive(true);
    const int i = StateToStarIndex();
    // The star count is the index into the pictures: three stars take starsImages[3]. A count
    // beyond the list is logged and the star image keeps the sprite it had.
    if (i >= 0 && i < static_cast<int>(starsImages.size())) {
        star->sprite = starsImages[static_cast<size_t>(i)];
    } else {
        engine::Log::Errorf("Level select: no star picture for {} stars (level state {})", i,
                            static_cast<int>(newState));
    }
}

int LevelButton::StateToStarIndex() const {
    return GameProgress::ToStarCount(currentLevelState);
}

// Overwrites the whole label colour including its alpha, which would spoil a running fade; this is
// why Update waits for Visible before calling it.
void LevelButton::MakeButtonDull() {
    if (engine::ui::Text* t = CityNameText.Get()) t->color = Dull;
}

void LevelButton::MakeButtonBright() {
    if (engine::ui::Text* t = CityNameText.Get()) t->color = Bright;
}

// Returns two slots in a fixed order, label first and picture second, and FadeIn depends on that
// order. Either slot may be null, so callers check before use. Which picture is returned follows
// the current state, so change the state before fading.
std::vector<engine::ui::Graphic*> LevelButton::GetActiveUI() const {
    std::vector<engine::ui::Graphic*> out;
    out.push_back(CityNameText.Get());
    out.push_back(currentLevelState == LevelState::Locked
                      ? static_cast<engine::ui::Graphic*>(LockedImageComponent.Get())
                      : static_cast<engine::ui::Graphic*>(StarImageComponent.Get()));
    return out;
}

void LevelButton::SetActiveUIColor(engine::Color color) {
    for (engine::ui::Graphic* g : GetActiveUI())
        if (g) g->color = color;
}

void LevelButton::FadeIn(float duration) {
    auto ui = GetActiveUI();
    // The label fades to the dull colour rather than to white; Update brightens the selected entry
    // once the screen is Visible.
    FadeGraphic(ui[0], Dull, duration);
    FadeGraphic(ui[1], OpaqueWhite, duration);
}

void LevelButton::FadeOut(float duration) {
    for (engine::ui::Graphic* g : GetActiveUI()) FadeGraphic(g, ClearWhite, duration);
}

void LevelButton::OnPointerClick(const engine::PointerEvent&) {
    LevelSelectScreen* screen = LevelSelectScreen::Instance();
    // Visible is set at the end of the fade-in and cleared as soon as Hide runs, so taps during
    // either fade do not move the list.
    if (!screen || !screen->Visible) return;
    if (engine::ui::SnapScroller* s = screen->ScrollObject.Get()) s->ScrollTo(Index);
}

// ---- LevelSelectScreen ----------------------------------------------------------------------

void LevelSelectScreen::Describe(engine::scene::FieldList<LevelSelectScreen>& f) {
    f.Field("ParentRaycaster", &LevelSelectScreen::ParentRaycaster);
    f.Field("VisibleOnStart", &LevelSelectScreen::VisibleOnStart);
    f.Required("PlayButton", &LevelSelectScreen::PlayButton);
    f.Required("HomeButton", &LevelSelectScreen::HomeButton);
    f.Field("CloudButtonOn", &LevelSelectScreen::CloudButtonOn);
    f.Field("CloudButtonOff", &LevelSelectScreen::CloudButtonOff);
    f.Field("playText", &LevelSelectScreen::playText);
    f.Required("FirstButton", &LevelSelectScreen::FirstButton,
               "the first entry is needed to build the list");
    f.Required("LevelListBox", &LevelSelectScreen::LevelListBox);
    f.Required("ScrollObject", &LevelSelectScreen::ScrollObject);
    f.Field("DullLevelButton", &LevelSelectScreen::DullLevelButton);
    f.Field("BrightLevelButton", &LevelSelectScreen::BrightLevelButton);
    f.Field("StarsSprites", &LevelSelectScreen::StarsSprites);
    f.Required("Background", &LevelSelectScreen::Background);
    f.Field("Line", &LevelSelectScreen::Line);
    f.Field("BGFadeDuration", &LevelSelectScreen::BGFadeDuration);
    f.Field("TextFadeInWait", &LevelSelectScreen::TextFadeInWait);
    f.Field("TextFadeInTime", &LevelSelectScreen::TextFadeInTime);
    f.Field("MainScreen", &LevelSelectScreen::MainScreen);
}

void LevelSelectScreen::Validate(engine::scene::ValidationContext& ctx) const {
    if (!CloudButtonOn || !CloudButtonOff) ctx.Report("CloudButtonOn", "both cloud faces needed");
    // One picture for each value StateToStarIndex can give for an unlocked level, 0 to 6.
    if (StarsSprites.size() != 7) ctx.Report("StarsSprites", "needs 7 pictures (0 to 6 stars)");
}

void LevelSelectScreen::OnCreate() {
    // A second screen removes its own object and leaves the first one registered. OnDestroy makes
    // the matching check, so the duplicate's end does not clear the live screen's registration.
    if (instance && instance.Get() != this) {
        engine::Engine::Current().Destroy(&Object());
        return;
    }
    instance = engine::Ref<LevelSelectScreen>(this);
    engine::Ref<LevelSelectScreen> self(this);
    // The callback holds a reference instead of the raw pointer, so a request that comes after the
    // screen is gone does nothing. The object is activated before Show because Hide leaves it
    // inactive.
    MenuRequests::RegisterLiveLevelSelect(Object().Handle(), [self] {
        if (LevelSelectScreen* s = self.Get()) {
            s->Object().SetActive(true);
            s->Show();
        }
    });

    // The entries show the saved states; read them now if nothing has yet.
    if (!GameProgress::StarsReceived) GameManager::LoadData(false);

    // Level indices start after the scenes that are not levels: with 12 scenes and an ExtraLevel
    // of 2 there would be 10 entries, 0 to 9. The lower bound keeps a short scene list from giving
    // a negative size.
    const int n = std::max(0, SceneLoader::TotalScenes() - SceneLoader::ExtraLevel);
    // Sized before any entry is configured, because ConfigureLevelButton stores an entry only if
    // its index already fits.
    allButton.assign(static_cast<size_t>(n), {});
    LevelButton* first = FirstButton.Get();
    if (!first) {
        engine::Log::Error("Level select: no FirstButton to build the list from");
        return;
    }
    if (n == 0) {
        first->Object().SetActive(false);
        return;
    }
    ConfigureLevelButton(*first, 0);
    // Without a list box the copies go beside the first entry, under the same parent.
    engine::GameObject* box = LevelListBox ? &LevelListBox->Object() : first->Object().Parent();
    engine::Engine& e = engine::Engine::Current();
    for (int i = 1; i < n; ++i) {
        LevelButton* src = FirstButton.Get();
        if (!src) break;
        engine::GameObject* clone = engine::scene::CopyObject(e, src->Object(), box);
        // Copies start out with the first entry's name, index and state, so each is configured
        // anew. A copy without a LevelButton leaves its slot empty, which the loops over allButton
        // allow for.
        if (LevelButton* lb = clone->GetComponent<LevelButton>()) ConfigureLevelButton(*lb, i);
    }
    BindButtons();
}

// Each listener keeps a reference and a member pointer, so a click after the screen is destroyed
// is ignored. Both cloud faces share one handler because it toggles the state.
void LevelSelectScreen::BindButtons() {
    engine::Ref<LevelSelectScreen> self(this);
    auto bind = [self](engine::ui::Button* b, void (LevelSelectScreen::*handler)()) {
        if (!b) return;
        b->AddClickListener([self, handler] {
            if (LevelSelectScreen* s = self.Get()) (s->*handler)();
        });
    };
    bind(PlayButton.Get(), &LevelSelectScreen::PlayButtonDown);
    bind(HomeButton.Get(), &LevelSelectScreen::OnHomeDown);
    bind(CloudButtonOn.Get(), &LevelSelectScreen::OnCloudButtonDown);
    bind(CloudButtonOff.Get(), &LevelSelectScreen::OnCloudButtonDown);
}

void LevelSelectScreen::ConfigureLevelButton(LevelButton& lb, int index) {
    lb.Object().SetName(fmt::format("Level {}", index));
    lb.Index = index;
    const std::string key = GetMapName(index);
    // A level whose data gives no city name is labelled with its index instead.
    lb.SetCityName(key.empty() ? std::to_string(index) : LocalizationManager::GetMessage(key));
    lb.ChangeLevelState(SavedState(index), StarsSprites);
    if (index >= 0 && index < static_cast<int>(allButton.size()))
        allButton[static_cast<size_t>(index)] = engine::Ref<LevelButton>(&lb);
}

std::string LevelSelectScreen::GetMapName(int index) {
    if (index == 0) return "Tutorial";
    // Goes from level index to build index to the number in the scene's file name, since the data
    // files follow that number and not the list position. A scene at "Scenes/7.scene.json" gives 7
    // and so loads "Data/LevelData/Level7".
    const int n = GetSceneNumber(index + SceneLoader::ExtraLevel);
    if (n < 0) {
        engine::Log::Errorf("Level select: the scene of level {} is not named by a number", index);
        return {};
    }
    // LoadResource logs a missing or damaged file itself.
    auto data = LevelData::LoadResource(fmt::format("{}Level{}", LeveDataFolderPath, n));
    return data ? data->Location : std::string();
}

int LevelSelectScreen::GetSceneNumber(int buildIndex) {
    engine::Engine& e = engine::Engine::Current();
    if (buildIndex < 0 || buildIndex >= e.SceneCount()) return -1;
    return engine::scene::SceneNumber(e.ScenePath(buildIndex));
}

void LevelSelectScreen::Start() {
    if (engine::ui::Text* t = playText.Get()) t->text = LocalizationManager::GetMessage("play");
    FitListToScreen();

    std::vector<engine::ObjectRef> elements;
    int last = 0;
    for (size_t i = 0; i < allButton.size(); ++i) {
        LevelButton* lb = allButton[i].Get();
        // A missing entry still adds an empty element, so that scroller positions and level
        // indices stay the same numbers.
        elements.push_back(lb ? lb->ObjectHandle() : engine::ObjectRef());
        // Ends as the highest unlocked index, even past a gap: with 0, 1 and 3 unlocked and 2
        // locked, it is 3.
        if (lb && lb->CurrentLevelState() != LevelState::Locked) last = static_cast<int>(i);
    }
    if (SelectLevelIndex == -1) {
        LastUnlockedLevel = last;
    } else {
        LastUnlockedLevel = SelectLevelIndex;
        // A preselection is used once; the next start falls back to the last unlocked level unless
        // a new one is requested.
        SelectLevelIndex = -1;
    }
    if (engine::ui::SnapScroller* s = ScrollObject.Get()) {
        s->SetElements(elements);
        s->SetEnabled(false);
        s->SetStartingIndex(LastUnlockedLevel);
    }

    _usingCloud = CloudStatus();
    ApplyCloudFaces();

    // These colours are shared by all entries and must be set before MakeButtonDull and FadeIn
    // read them.
    LevelButton::Dull = DullLevelButton;
    LevelButton::Bright = BrightLevelButton;
    for (auto& b : allButton)
        if (LevelButton* lb = b.Get()) lb->MakeButtonDull();

    // A pending request overrides the authored setting. It is not cleared here; Hide later turns
    // it into a hide request.
    if (ToShowUI) VisibleOnStart = *ToShowUI;
    Visible = VisibleOnStart;
    if (Visible) {
        // Shown at the end of Show's fade-in: until then the entries keep fading instead of
        // taking their selection colours.
        Visible = false;
        // Must be set before SetAllToTransparent, which then leaves the background alone, and
        // before Show, which then makes it opaque at once instead of fading it in.
        _preloadBackground = true;
        SetAllToTransparent();
        engine::Ref<LevelSelectScreen> self(this);
        Helper::WaitAndDo(DelayStep, [self] {
            if (LevelSelectScreen* s = self.Get()) s->Show();
        });
    } else {
        Hide(0);
    }
}

void LevelSelectScreen::FitListToScreen() {
    engine::ui::SnapScroller* s = ScrollObject.Get();
    const engine::ui::RectTransform* screen = GetComponent<engine::ui::RectTransform>();
    engine::ui::RectTransform* list = s ? s->GetComponent<engine::ui::RectTransform>() : nullptr;
    engine::ui::UIRect whole, shown;
    if (!list || !screen || !screen->ScreenRect(whole) || !list->ScreenRect(shown)) return;
    const float scale = list->Object().LocalScale().x;
    // Guards the divisions below while the layout still has no width or the list is scaled to
    // zero.
    if (whole.Size().x <= 0 || shown.Size().x <= 0 || scale <= 0) return;
    // The list laid out for a landscape screen is wider than an upright phone: it shrinks to
    // the screen's width less a margin on each side, never grows.
    const float natural = shown.Size().x / scale;
    // Dividing by the present scale makes the result stable from frame to frame. On a screen 1000
    // wide, 920 is usable; a list 1150 wide at scale 1 gets 0.8. Next frame it measures 920 at
    // scale 0.8, which is again 1150 unscaled, so the scale stays 0.8.
    const float fit = std::min(1.0f, whole.Size().x * (1.0f - 2.0f * ListMargin) / natural);
    if (std::fabs(fit - scale) > 1e-3f) list->Object().SetLocalScale({fit, fit, 1});
}

void LevelSelectScreen::Update() {
    // Runs even while the screen is not yet Visible, so the list already fits during the fade-in
    // and follows a change of screen size.
    FitListToScreen();
    if (!Visible) return;
    engine::ui::SnapScroller* s = ScrollObject.Get();
    // The empty check also protects the clamp below, whose upper bound would otherwise be -1,
    // under its lower one.
    if (!s || allButton.empty()) return;
    const int sel = std::clamp(s->SelectedIndex(), 0, static_cast<int>(allButton.size()) - 1);
    for (size_t i = 0; i < allButton.size(); ++i) {
        LevelButton* lb = allButton[i].Get();
        if (!lb) continue;
        if (static_cast<int>(i) == sel)
            lb->MakeButtonBright();
        else
            lb->MakeButtonDull();
    }
    // Plays the scroll sound once per change of selection, not on every frame.
    if (sel != _lastSelected) {
        ScrollValueChanged();
        _lastSelected = sel;
    }
    if (engine::ui::Button* play = PlayButton.Get()) {
        LevelButton* lb = allButton[static_cast<size_t>(sel)].Get();
        play->Object().SetActive(lb && lb->CurrentLevelState() != LevelState::Locked);
    }
}

void LevelSelectScreen::OnDestroy() {
    // The reference may already read as empty while its own screen is being destroyed, so an empty
    // instance also counts as this one.
    if (instance.Get() == this || !instance) MenuRequests::RegisterLiveLevelSelect({}, {});
}

std::vector<engine::ui::Image*> LevelSelectScreen::ButtonImages(bool withCloud) const {
    std::vector<engine::ui::Button*> buttons{PlayButton.Get(), HomeButton.Get()};
    if (withCloud) {
        buttons.push_back(CloudButtonOff.Get());
        buttons.push_back(CloudButtonOn.Get());
    }
    std::vector<engine::ui::Image*> out;
    for (engine::ui::Button* b : buttons)
        if (b)
            if (engine::ui::Image* im = b->GetComponent<engine::ui::Image>()) out.push_back(im);
    return out;
}

void LevelSelectScreen::Show() {
    // Makes the waiting steps of an earlier Show or Hide stale: they compare the phase they
    // captured with the current one and stop if it differs.
    ++phase;
    if (engine::ui::Image* bg = Background.Get()) {
        if (_preloadBackground)
            bg->color = OpaqueWhite;
        else
            FadeGraphic(bg, OpaqueWhite, BGFadeDuration);
    }
    if (engine::ui::SnapScroller* s = ScrollObject.Get()) {
        s->SetEnabled(true);
        s->SetScrollViewEnabled(true);
    }
    engine::Ref<LevelSelectScreen> self(this);
    const int shown = phase;
    // With the default times, the background is opaque after 1.0 s, the line, buttons and entries
    // fade in from 1.5 s, and Visible is set at 2.5 s. The phase is checked again at each delayed
    // step.
    Helper::WaitAndDo(TextFadeInWait, [self, shown] {
        LevelSelectScreen* s = self.Get();
        if (!s || s->phase != shown) return;
        const float t = s->TextFadeInTime;
        FadeGraphic(s->Line.Get(), OpaqueWhite, t);
        for (engine::ui::Image* im : s->ButtonImages(true)) FadeGraphic(im, OpaqueWhite, t);
        for (auto& b : s->allButton)
            if (LevelButton* lb = b.Get()) lb->FadeIn(t);
        Helper::WaitAndDo(t, [self, shown] {
            LevelSelectScreen* x = self.Get();
            if (x && x->phase == shown) x->Visible = true;
        });
    });
    // The instant background serves the first show only; later ones fade it in.
    _preloadBackground = false;
}

void LevelSelectScreen::Hide(float duration) {
    ++phase;
    if (engine::ui::SnapScroller* s = ScrollObject.Get()) {
        s->SetScrollViewEnabled(false);
        s->SetEnabled(false);
    }
    engine::Ref<LevelSelectScreen> self(this);
    const int shown = phase;
    // Waits slightly longer than the fades, so the object is switched off after they end:
    // Hide(0.5) deactivates it after 0.51 s.
    Helper::WaitAndDo(duration + DelayStep, [self, shown] {
        // A screen shown again in the meantime stays.
        LevelSelectScreen* s = self.Get();
        if (s && s->phase == shown) s->Object().SetActive(false);
    });
    FadeGraphic(Background.Get(), ClearWhite, duration);
    FadeGraphic(Line.Get(), ClearWhite, std::min(0.1f, duration));
    for (engine::ui::Image* im : ButtonImages(true)) FadeGraphic(im, ClearWhite, duration);
    for (auto& b : allButton)
        if (LevelButton* lb = b.Get()) lb->FadeOut(duration);
    // Changes a pending request to hide but does not create one, so without a request the next
    // start still follows VisibleOnStart.
    if (ToShowUI) ToShowUI = false;
    // Stops Update from repainting the labels over the fade-out that has just begun.
    Visible = false;
}

void LevelSelectScreen::SetAllToTransparent() {
    auto clearAlpha = [](engine::ui::Graphic* g) {
        if (g) g->color.a = 0;
    };
    if (!_preloadBackground) clearAlpha(Background.Get());
    clearAlpha(Line.Get());
    // The cloud buttons are left out and keep their present alpha.
    for (engine::ui::Image* im : ButtonImages(false)) clearAlpha(im);
    for (auto& b : allButton)
        if (LevelButton* lb = b.Get()) lb->SetActiveUIColor(ClearWhite);
}

void LevelSelectScreen::PlayButtonDown() {
    if (MainMenu* menu = MainMenu::Instance()) PlayMenuClip(menu->Forward, "Forward");
    const int level = ScrollObject ? ScrollObject->SelectedIndex() : 0;
    // Checks the saved progress itself instead of relying on the play button having been hidden
    // for a locked level.
    if (!GameProgress::LevelUnlocked(level)) {
        if (engine::ui::Button* play = PlayButton.Get()) play->Object().SetActive(false);
        return;
    }
    GameManager::LoadLevelAsynced(level);
    // With the raycaster off, further taps cannot start a second load while this one runs.
    if (engine::ui::GraphicRaycaster* r = ParentRaycaster.Get()) r->SetEnabled(false);
}

void LevelSelectScreen::OnHomeDown() {
    if (MainMenu* menu = MainMenu::Instance()) PlayMenuClip(menu->Backward, "Backward");
    Hide(0.5f);
    if (MainMenu* main = MainScreen.Get()) main->Show();
}

void LevelSelectScreen::OnCloudButtonDown() {
    const bool wasOn = _usingCloud;
    _usingCloud = !_usingCloud;
    ApplyCloudFaces();
    // Needs both values, as _usingCloud has already been flipped by now.
    SetCloud(wasOn, _usingCloud);
    if (MainMenu* menu = MainMenu::Instance()) PlayMenuClip(menu->Backward, "Backward");
}

void LevelSelectScreen::ScrollValueChanged() {
    if (MainMenu* menu = MainMenu::Instance())
        PlayMenuClip(menu->ScrollValueChangeSFX, "ScrollValueChangeSFX");
}

// Shows one face at a time, and as each is a button, the visible one is what the next tap toggles.
void LevelSelectScreen::ApplyCloudFaces() {
    if (engine::ui::Button* on = CloudButtonOn.Get()) on->Object().SetActive(_usingCloud);
    if (engine::ui::Button* off = CloudButtonOff.Get()) off->Object().SetActive(!_usingCloud);
}

}  // namespace Veloran::MainMenu
