// Level flow of GameManager: creation, counting, the end of the level and its stars, chaos
// mode, pause, sound and colour-blind mode, and the tutorial hooks.
#include "Game/GameManager.h"

#include "Game/Cars.h"
#include "Game/Path.h"
#include "Game/SavedData/CloudAccess.h"
#include "Game/SavedData/GameProgress.h"
#include "Game/SavedData/GameSettings.h"
#include "Game/SceneLoader.h"
#include "Game/TrafficLight.h"
#include "UI/EndGameInfo.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/ScreenFader.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

// The HUD, the in-game menu and the audio director are built in parallel; until their headers
// are in the tree the calls to them are left out here (TEMPORARY: remove these guards when
// they land).
#if __has_include("UI/InGameMenu.h") && __has_include("UI/InGameUIManager.h")
#define VELORAN_HAS_LEVEL_UI 1
#include "UI/InGameMenu.h"
#include "UI/InGameUIManager.h"
#else
// With 0 the Hud and Menu helpers below get empty bodies, so the level flow can call them without
// guards of its own.
#define VELORAN_HAS_LEVEL_UI 0
#endif
#if __has_include("Audio/SoundManager.h")
#define VELORAN_HAS_SOUND 1
#include "Audio/SoundManager.h"
#else
#define VELORAN_HAS_SOUND 0
#endif

namespace Veloran {

using SavedData::GameProgress;
using SavedData::GameSettings;

namespace {
constexpr const char* UsingCloudKey = "UsingCloud";
constexpr float InputDelayAfterStart = 0.5f;
constexpr float SwitchOffDelayAfterEnd = 1.5f;

// The calls into the HUD, the in-game menu and the audio director, each skipped when that
// manager is not in the scene.
void HudFill(int score, int maxPoints) {
#if VELORAN_HAS_LEVEL_UI
    if (!InGameMenu::Instance()) return;
    if (InGameUIManager* hud = InGameUIManager::Instance()) {
        // The casts keep the fraction, so 5 of 20 fills 0.25 of the bar. A goal of 0 gives an
        // empty bar instead of a division by zero.
        hud->ChangeScoreFillAmount(
            maxPoints > 0 ? static_cast<float>(score) / static_cast<float>(maxPoints) : 0.0f);
    }
#else
    (void)score, (void)maxPoints;
#endif
}
void HudCross() {
#if VELORAN_HAS_LEVEL_UI
    HudCross();
#endif
}
void HudToggle(bool on) {
#if VELORAN_HAS_LEVEL_UI
    if (InGameUIManager* hud = InGameUIManager::Instance()) hud->Toggle(on);
#else
    (void)on;
#endif
}
void MenuShowEndScreen(const EndGameInfo& info) {
#if VELORAN_HAS_LEVEL_UI
    MenuShowEndScreen(info);
#else
    (void)info;
#endif
}
void MenuTogglePause(bool show) {
#if VELORAN_HAS_LEVEL_UI
    if (InGameMenu* menu = InGameMenu::Instance()) menu->TogglePauseUI(show);
#else
    (void)show;
#endif
}
enum class AudioEvent { LevelStart, ChaosMode, GamePause, GameUnPause };
// Looks the sound manager up on each call and drops the event when there is none, so no pointer is
// held between events.
void Audio(AudioEvent event) {
#if VELORAN_HAS_SOUND
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    switch (event) {
        case AudioEvent::LevelStart:
            sound->OnLevelStart();
            break;
        case AudioEvent::ChaosMode:
            sound->OnChaosMode();
            break;
        case AudioEvent::GamePause:
            sound->OnGamePause();
            break;
        case AudioEvent::GameUnPause:
            sound->OnGameUnPause();
            break;
    }
#else
    (void)event;
#endif
}
void SetMuted(bool muted) {
#if VELORAN_HAS_SOUND
    SoundManager::SetMuted(muted);
#else
    (void)muted;
#endif
}
}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

void GameManager::OnCreate() {
    Init();
    engine::Engine::Current().Time().targetFrameRate = 60;

    // A stored choice wins. Without one the cloud is switched on and the choice is written down,
    // so the next start finds the key.
    if (engine::Preferences::HasKey(UsingCloudKey)) {
        _usingCloud = engine::Preferences::GetInt(UsingCloudKey, 1) != 0;
    } else {
        _usingCloud = true;
        engine::Preferences::SetInt(UsingCloudKey, 1);
    }

    // The goal must be copied before Start runs, because SetCurrentScore clamps against MaxPoints
    // and compares with it.
    if (levelData) {
        MaxPoints = levelData->CarNeeded;
        CarsData = levelData->SpawnData;
    }

    chaosMode = false;
    processInput = true;
    canFail = true;
    levelActive = true;

    // A fader that already exists is kept; a second one is not created.
    if (!ViruVeveva::ScreenFader::Instance()) {
        if (ScreenFaderTemplate) {
            engine::Engine::Current().Instantiate(*ScreenFaderTemplate);
        } else {
            engine::Log::Error("GameManager: no ScreenFaderTemplate to create the screen fader");
        }
    }

    SubscribeToCloud();

    LoadDataIfNeccesary();
    if (_usingCloud) GameProgress::UpdatedFromCloud();
}

void GameManager::Start() {
    if (!levelData) {
        engine::Log::Error("LevelData not assigned. Cannot Run The Game!");
        // Without a goal the level must not run: a score of 0 out of 0 would end it at once
        // and store a perfect result.
        levelActive = false;
        processInput = false;
        return;
    }
    // Setting 0 through the setter also empties the score bar, not just the stored count.
    SetCurrentScore(0);
}

void GameManager::Update() {
    ManageInput();
}

void GameManager::OnDestroy() {
    UnsubscribeFromCloud();
}

void GameManager::SubscribeToCloud() {
    // Drops an earlier registration first, so calling this twice still leaves one listener.
    UnsubscribeFromCloud();
    if (engine::CloudSave* cloud = SavedData::CloudProvider()) {
        // The listener may outlive the manager, so it holds a Ref and does nothing once the
        // manager is gone.
        engine::Ref<GameManager> self(this);
        cloudSubscription = cloud->AddLoadListener([self](bool success) {
            if (GameManager* manager = self.Get()) manager->Cloud_OnCloudLoadComplete(success);
        });
    }
}

void GameManager::UnsubscribeFromCloud() {
    // An id of 0 means no listener is registered. The id is cleared below even if the provider is
    // no longer there, so a second call returns here.
    if (cloudSubscription == 0) return;
    if (engine::CloudSave* cloud = SavedData::CloudProvider()) {
        cloud->RemoveLoadListener(cloudSubscription);
    }
    cloudSubscription = 0;
}

void GameManager::Validate(engine::scene::ValidationContext& ctx) const {
    if (!levelData) ctx.Report("levelData", "a level needs its LevelData");
    if (!ScreenFaderTemplate) ctx.Report("ScreenFaderTemplate", "needed to create the fader");
    if (!Normal_TL_Controller) ctx.Report("Normal_TL_Controller", "missing");
    if (!ColorBlind_TL_Controller) ctx.Report("ColorBlind_TL_Controller", "missing");
}

// ---- score and failures ---------------------------------------------------------------------

void GameManager::SetCurrentScore(int value) {
    if (value > MaxPoints) value = MaxPoints;
    if (value < 0) value = 0;
    HudFill(value, MaxPoints);
    // Must be stored before LevelCompleted, which reads _currentScore to decide on the stars.
    _currentScore = value;
    if (value >= MaxPoints) LevelCompleted();
}

void GameManager::OnCarFinish(Cars& car) {
    if (!levelActive) return;
    const CarStatus status = car.CurrentCarStatus();
    const Path* lane = car.CurrentPath();
    // A car scores only if it finishes as Normal or VIP and on a path that counts points. A car
    // without a path scores nothing.
    if ((status == CarStatus::Normal || status == CarStatus::VIP) && lane && lane->CountPoint) {
        SetCurrentScore(CurrentScore() + 1);
    }
}

void GameManager::OnCarHit() {
    // Failures are ignored in the tutorial, which clears canFail, and while the level is not
    // running.
    if (!canFail || !levelActive) return;
    ++_collision;
    HudCross();
}

void GameManager::OnCarAngry() {
    if (!canFail || !levelActive) return;
    ++_angry;
    HudCross();
}

void GameManager::VIPCrashed() {
    // Set before the call below, because LevelCompleted reads the flag and then gives 0 stars even
    // at a full score.
    _vipCrashed = true;
    LevelCompleted();
}

void GameManager::AllDiamondCrossed() {
    // Ends the level with the score as it stands, so stars are given only if the goal happens to
    // be reached.
    LevelCompleted();
}

// ---- end of the level -----------------------------------------------------------------------

void GameManager::LevelCompleted() {
    // The flag works as a latch: a goal and a crash that both report the end produce one result
    // and one save.
    if (!levelActive) return;
    levelActive = false;

    int stars = 0;
    if (!_vipCrashed && _currentScore == MaxPoints) {
        // Reaching the goal is worth one star, and having no angry car and no collision one more
        // each. A full score with 2 angry cars and no collision gives 2 stars.
        stars = 1 + (_angry == 0 ? 1 : 0) + (_collision == 0 ? 1 : 0);
    }
    // Compares with the stored stars, so it has to run before SaveLevelStar below. An unknown
    // level reads as -1 and counts as below 3.
    const bool chaosUnlocked = stars == 3 && GetStarForCurrentLevel() < 3;
    // Chaos results are saved 3 higher than normal ones: 2 stars in chaos mode are saved as 5. The
    // end screen's result does not carry this offset.
    const int saved = chaosMode ? stars + 3 : stars;

    HudToggle(false);
    lastResult =
        EndGameInfo(_currentScore, MaxPoints, _angry, _collision, _vipCrashed, chaosUnlocked);
    MenuShowEndScreen(*lastResult);

    DeactivateAllTrafficLights();

    engine::Ref<GameManager> self(this);
    ViruVeveva::Helper::WaitAndDo(SwitchOffDelayAfterEnd, [self] {
        // The cars are searched for when the delay is over, so those present then are switched
        // off, even if the manager itself is gone.
        for (Cars* car : engine::Engine::Current().FindAll<Cars>()) car->TurnOff();
        if (GameManager* manager = self.Get()) manager->ToggleInteractables(false);
    });

    SaveLevelStar(saved, _usingCloud);
}

int GameManager::GetStarForCurrentLevel() {
    LoadDataIfNeccesary();
    const int level = SceneLoader::CurrentLevelIndex();
    const auto& states = GameProgress::StarsReceived;
    // Returns -1 when no progress is loaded or the scene's index is outside the stored list. The
    // check on negative values must come before the cast to an unsigned index.
    if (!states || level < 0 || level >= static_cast<int>(states->size())) return -1;
    return GameProgress::ToStarCount((*states)[static_cast<std::size_t>(level)]);
}

void GameManager::DeactivateAllTrafficLights() {
    for (TrafficLight* light : engine::Engine::Current().FindAll<TrafficLight>()) {
        light->Deactivate();
    }
}

// ---- start, chaos mode and pause ------------------------------------------------------------

void GameManager::GameOnGoalScreen() {
    // Holds both input and counting until GameStarted turns them on again.
    processInput = false;
    levelActive = false;
}

void GameManager::GameStarted() {
    Audio(AudioEvent::LevelStart);
    levelActive = true;
    // The touch that pressed the start button must not act on the map.
    engine::Ref<GameManager> self(this);
    ViruVeveva::Helper::WaitAndDo(InputDelayAfterStart, [self] {
        if (GameManager* manager = self.Get()) manager->processInput = true;
    });
    // Only the colour-blind case needs work here; in normal mode the lights keep the controller
    // they have.
    if (ColorBlindMode()) ColorBlindModeChanged();
}

void GameManager::ActivateChaosMode() {
    chaosMode = true;
    Audio(AudioEvent::ChaosMode);
}

void GameManager::TogglePauseGame() {
    // The direction comes from the time scale, not from gamePaused: any scale above 0 pauses, and
    // 0 resumes at exactly 1.
    const bool running = engine::Time::TimeScale() > 0;
    MenuTogglePause(running);
    engine::Time::SetTimeScale(running ? 0.0f : 1.0f);
    gamePaused = running;
    Audio(running ? AudioEvent::GamePause : AudioEvent::GameUnPause);
}

void GameManager::ToggleSound(bool value) {
    // The argument means sound on, while the helper takes muted, hence the negation.
    SetMuted(!value);
}

// ---- colour-blind mode ----------------------------------------------------------------------

bool GameManager::ColorBlindMode() const {
    return GameSettings::ColorBlindMode();
}

void GameManager::SetColorBlindMode(bool value) {
    GameSettings::SetColorBlindMode(value);
    // The setting is stored first, because ColorBlindModeChanged reads it back to choose the
    // controller.
    ColorBlindModeChanged();
}

void GameManager::ColorBlindModeChanged() {
    const auto& controller = ColorBlindMode() ? ColorBlind_TL_Controller : Normal_TL_Controller;
    // Reaches the lights in the scene at this moment; a light added later needs another call.
    for (TrafficLight* light : engine::Engine::Current().FindAll<TrafficLight>()) {
        light->SetAnimationController(controller);
    }
}

// ---- tutorial -------------------------------------------------------------------------------

void GameManager::LevelIsTutorail() {
    // With canFail off, hits and angry cars are neither counted nor shown as crosses.
    canFail = false;
    UnlockLevel1();
    if (ColorBlindMode()) ColorBlindModeChanged();
}

void GameManager::ResetProgress() {
    // Goes through the setter so the bar is emptied too. With a goal above 0 this cannot end the
    // level.
    SetCurrentScore(0);
    _angry = 0;
    _collision = 0;
}

}  // namespace Veloran
