// Level flow of GameManager: creation, counting, the end of the level and its stars, chaos
// mode, pause, sound and colour-blind mode, and the tutorial hooks.
#include "Game/Level/GameManager.h"

#include "Audio/SoundManager.h"
#include "Game/Level/ILevelScreens.h"
#include "Game/Level/SavedData/CloudAccess.h"
#include "Game/Level/SavedData/GameProgress.h"
#include "Game/Level/SavedData/GameSettings.h"
#include "Game/Level/SceneLoader.h"
#include "Game/Traffic/Cars.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/TrafficLight.h"
#include "UI/EndGameInfo.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/ScreenFader.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace Veloran {

using SavedData::GameProgress;
using SavedData::GameSettings;

namespace {
// Preference key under which the player's cloud choice is kept between sessions, stored as 0 or 1.
constexpr const char* UsingCloudKey = "UsingCloud";
constexpr float InputDelayAfterStart = 0.5f;
constexpr float SwitchOffDelayAfterEnd = 1.5f;
// The traffic reaches the level of the scene as its ITrafficLevel.
[[maybe_unused]] const bool providesTrafficLevel = ViruVeveva::Provided<ITrafficLevel>::Provide(
    []() -> ITrafficLevel* { return GameManager::Instance(); });
}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

void GameManager::OnCreate() {
    Init();
    engine::Engine::Current().Time().targetFrameRate = 60;

    if (engine::platform::Preferences::HasKey(UsingCloudKey)) {
        // Any stored value other than 0 counts as on.
        _usingCloud = engine::platform::Preferences::GetInt(UsingCloudKey, 1) != 0;
    } else {
        _usingCloud = true;
        engine::platform::Preferences::SetInt(UsingCloudKey, 1);
    }

    // Start and the score code work with these copies, so they must be in place before the first
    // SetCurrentScore.
    if (levelData) {
        MaxPoints = levelData->CarNeeded;
        CarsData = levelData->SpawnData;
    }

    chaosMode = false;
    processInput = true;
    canFail = true;
    levelActive = true;

    // The template is needed only when no fader is present yet; an existing one is reused.
    if (!ViruVeveva::ScreenFader::Instance()) {
        if (ScreenFaderTemplate) {
            engine::Engine::Current().Instantiate(*ScreenFaderTemplate);
        } else {
            engine::Log::Error("GameManager: no ScreenFaderTemplate to create the screen fader");
        }
    }

    SubscribeToCloud();

    // Runs after the cloud choice has been read, since the next line depends on _usingCloud.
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
    // Sets the stored count and the bar together. The goal must be above 0 here, or the level
    // would complete on this call.
    SetCurrentScore(0);
    // A level left for the background (another app, the phone locked, the tab hidden) waits
    // behind its pause menu for the player's return.
    engine::Ref<GameManager> self(this);
    backgroundSubscription =
        engine::Engine::Current().AddApplicationPauseListener([self](bool paused) {
            GameManager* gm = self.Get();
            // TogglePauseGame flips the state, so without the gamePaused check leaving an already
            // paused level would resume it. On the goal screen levelActive is false and nothing
            // happens. The return itself (paused is false) does not resume the level.
            if (paused && gm && gm->levelActive && !gm->gamePaused) gm->TogglePauseGame();
        });
}

void GameManager::Update() {
    ManageInput();
}

void GameManager::OnDestroy() {
    UnsubscribeFromCloud();
    // The id is still 0 when Start returned early for lack of level data, and then there is
    // nothing to remove.
    if (backgroundSubscription)
        engine::Engine::Current().RemoveApplicationPauseListener(backgroundSubscription);
    backgroundSubscription = 0;
}

void GameManager::SubscribeToCloud() {
    // Makes repeated calls harmless to the count of listeners: the old one goes before a new one
    // is added.
    UnsubscribeFromCloud();
    if (engine::cloud::CloudSave* cloud = SavedData::CloudProvider()) {
        engine::Ref<GameManager> self(this);
        cloudSubscription = cloud->AddLoadListener([self](bool success) {
            if (GameManager* manager = self.Get()) manager->Cloud_OnCloudLoadComplete(success);
        });
    }
}

void GameManager::UnsubscribeFromCloud() {
    // 0 stands for no registration, so OnDestroy can call this whether or not a cloud provider was
    // found.
    if (cloudSubscription == 0) return;
    if (engine::cloud::CloudSave* cloud = SavedData::CloudProvider()) {
        cloud->RemoveLoadListener(cloudSubscription);
    }
    cloudSubscription = 0;
}

void GameManager::Validate(engine::scene::ValidationContext& ctx) const {
    if (!levelData) {
        // Tested before CarNeeded, which can only be read when levelData is set.
        ctx.Report("levelData", "a level needs its LevelData");
    } else if (levelData->CarNeeded <= 0) {
        ctx.Report("levelData", "CarNeeded must be above 0, or the level ends before it starts");
    }
}

// ---- score and failures ---------------------------------------------------------------------

void GameManager::SetCurrentScore(int value) {
    if (value > MaxPoints) value = MaxPoints;
    if (value < 0) value = 0;
    // The bar is updated only when both a menu and a HUD are available; the score below is stored
    // either way.
    if (LevelMenu()) {
        if (ILevelHud* hud = LevelHud()) {
            hud->ChangeScoreFillAmount(
                MaxPoints > 0 ? static_cast<float>(value) / static_cast<float>(MaxPoints) : 0.0f);
        }
    }
    // LevelCompleted compares _currentScore with MaxPoints, so the new value has to be in place
    // before that call.
    _currentScore = value;
    if (value >= MaxPoints) LevelCompleted();
}

void GameManager::OnCarFinish(Cars& car) {
    // Emitted ahead of the guard, so listeners also hear of cars that finish while the level is
    // not running and score nothing.
    ViruVeveva::GameEvents::Emit("game", "OnCarFinish", "car", car.Object().InstanceId());
    if (!levelActive) return;
    const CarStatus status = car.CurrentCarStatus();
    const Path* lane = car.CurrentPath();
    // Other statuses and paths without CountPoint leave the score alone. The null test on lane
    // covers a car that has no path.
    if ((status == CarStatus::Normal || status == CarStatus::VIP) && lane && lane->CountPoint) {
        SetCurrentScore(CurrentScore() + 1);
    }
}

void GameManager::OnCarHit() {
    ViruVeveva::GameEvents::Emit("game", "OnCarHit");
    // A short buzz on phones that have one.
    engine::platform::Vibrate(60);
    // The event and the buzz above happen for every hit; only the count and the cross depend on a
    // running level in which failing is possible.
    if (!canFail || !levelActive) return;
    ++_collision;
    if (ILevelHud* hud = LevelHud()) hud->IncreaseCross();
}

void GameManager::OnCarAngry() {
    ViruVeveva::GameEvents::Emit("game", "OnCarAngry");
    // Angry cars share the HUD's crosses with collisions but have their own count, since each kind
    // costs its own star.
    if (!canFail || !levelActive) return;
    ++_angry;
    if (ILevelHud* hud = LevelHud()) hud->IncreaseCross();
}

void GameManager::VIPCrashed() {
    ViruVeveva::GameEvents::Emit("game", "VIPCrashed");
    // Must precede LevelCompleted, which gives 0 stars when the flag is set, whatever the score.
    _vipCrashed = true;
    LevelCompleted();
}

void GameManager::AllDiamondCrossed() {
    ViruVeveva::GameEvents::Emit("game", "AllDiamondCrossed");
    // The score is not raised here. If it is below MaxPoints the level ends with 0 stars.
    LevelCompleted();
}

// ---- end of the level -----------------------------------------------------------------------

void GameManager::LevelCompleted() {
    // Lets the first report of an end through and stops later ones, so the result is shown, saved
    // and emitted once per run of the level.
    if (!levelActive) return;
    levelActive = false;

    int stars = 0;
    if (!_vipCrashed && _currentScore == MaxPoints) {
        // For a reached goal: no failures give 3, one angry car gives 2, one angry car and one
        // collision give 1. The number of failures of a kind makes no difference.
        stars = 1 + (_angry == 0 ? 1 : 0) + (_collision == 0 ? 1 : 0);
    }
    // The tutorial (level 0) has no chaos variant to open: its end screen says nothing of one.
    // What is saved for it is the same either way.
    const bool chaosUnlocked =
        stars == 3 && GetStarForCurrentLevel() < 3 && SceneLoader::CurrentLevelIndex() != 0;
    // Saved values from 3 upwards leave room for chaos results: 3 stars are saved as 3 normally
    // and as 6 in chaos mode.
    const int saved = chaosMode ? stars + 3 : stars;

    if (ILevelHud* hud = LevelHud()) hud->Toggle(false);
    // Kept in the member so LastResult can still return it after the end screen has been shown.
    lastResult =
        EndGameInfo(_currentScore, MaxPoints, _angry, _collision, _vipCrashed, chaosUnlocked);
    if (ILevelMenu* menu = LevelMenu()) menu->ShowEndScreen(*lastResult);

    DeactivateAllTrafficLights();

    engine::Ref<GameManager> self(this);
    ViruVeveva::Helper::WaitAndDo(SwitchOffDelayAfterEnd, [self] {
        // The search runs after the 1.5 second delay, so it covers the cars that exist then and
        // holds no pointers to cars removed meanwhile.
        for (Cars* car : engine::Engine::Current().FindAll<Cars>()) car->TurnOff();
        if (GameManager* manager = self.Get()) manager->ToggleInteractables(false);
    });

    // Comes after chaosUnlocked was worked out; saving earlier would let the new stars hide that
    // the level had fewer than 3 before.
    SaveLevelStar(saved, _usingCloud);
    // Carries the plain 0 to 3 stars, without the chaos offset that is in the saved value.
    ViruVeveva::GameEvents::Emit("game", "LevelCompleted", "stars", stars);
}

int GameManager::GetStarForCurrentLevel() {
    LoadDataIfNeccesary();
    const int level = SceneLoader::CurrentLevelIndex();
    const auto& states = GameProgress::StarsReceived;
    // -1 means no stored state: nothing loaded, or a scene index outside the list. It differs from
    // 0 stars, yet still passes a "below 3" test.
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
    processInput = false;
    levelActive = false;
    // Kept apart from levelActive, which is also false after the level has ended; this flag is
    // true only before the start.
    onGoalScreen = true;
}

void GameManager::GameStarted() {
    ViruVeveva::GameEvents::Emit("game", "GameStarted");
    if (SoundManager* sound = SoundManager::Instance()) sound->OnLevelStart();
    // Counting resumes at once, while the player's input follows 0.5 seconds later.
    levelActive = true;
    onGoalScreen = false;
    // The touch that pressed the start button must not act on the map.
    engine::Ref<GameManager> self(this);
    ViruVeveva::Helper::WaitAndDo(InputDelayAfterStart, [self] {
        if (GameManager* manager = self.Get()) manager->processInput = true;
    });
    if (ColorBlindMode()) ColorBlindModeChanged();
}

void GameManager::ActivateChaosMode() {
    ViruVeveva::GameEvents::Emit("game", "ActivateChaosMode");
    chaosMode = true;
    if (SoundManager* sound = SoundManager::Instance()) sound->OnChaosMode();
}

void GameManager::TogglePauseGame() {
    ViruVeveva::GameEvents::Emit("game", "TogglePauseGame");
    // Reads the current time scale, so the menu, the flag and the sound follow what the game is
    // really doing. Resuming sets the scale to 1, whatever it was before the pause.
    const bool running = engine::Time::TimeScale() > 0;
    if (ILevelMenu* menu = LevelMenu()) menu->TogglePauseUI(running);
    engine::Time::SetTimeScale(running ? 0.0f : 1.0f);
    gamePaused = running;
    if (SoundManager* sound = SoundManager::Instance()) {
        if (running) {
            sound->OnGamePause();
        } else {
            sound->OnGameUnPause();
        }
    }
}

void GameManager::ToggleSound(bool value) {
    // SetMuted is static, so this needs no sound manager in the scene.
    SoundManager::SetMuted(!value);
}

// ---- colour-blind mode ----------------------------------------------------------------------

bool GameManager::ColorBlindMode() const {
    return GameSettings::ColorBlindMode();
}

void GameManager::SetColorBlindMode(bool value) {
    // Has to be stored before the refresh, which asks the settings and not this argument.
    GameSettings::SetColorBlindMode(value);
    ColorBlindModeChanged();
}

void GameManager::ColorBlindModeChanged() {
    // Both outcomes are handled, so the same call switches the lights to the colour-blind
    // controller and back.
    const auto& controller = ColorBlindMode() ? ColorBlind_TL_Controller : Normal_TL_Controller;
    for (TrafficLight* light : engine::Engine::Current().FindAll<TrafficLight>()) {
        light->SetAnimationController(controller);
    }
}

// ---- tutorial -------------------------------------------------------------------------------

void GameManager::LevelIsTutorail() {
    // From here on OnCarHit and OnCarAngry still emit their events but no longer count.
    canFail = false;
    UnlockLevel1();
    if (ColorBlindMode()) ColorBlindModeChanged();
}

void GameManager::ResetProgress() {
    // The setter also redraws the bar. The two failure counts below are what LevelCompleted takes
    // stars off for, so a reset run can earn all 3 again.
    SetCurrentScore(0);
    _angry = 0;
    _collision = 0;
}

}  // namespace Veloran
