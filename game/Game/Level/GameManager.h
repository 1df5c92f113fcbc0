#pragma once
// The controller of one level: goal and running counts, the reports of the cars, the end of the
// level and its stars, chaos mode, pause, sound and colour-blind mode; plus the car creation and
// removal, the player's input, the scene navigation and the saved-progress operations that the
// level flow needs. One per level scene, reached through Instance().
//
// Its implementation is split by concern:
//   GameManager.cpp          creation, counting, end of level, modes (level flow)
//   GameManager_Cars.cpp     CreateCar, CreateCarForChaosMode, the car-making step, DestroyCar
//   GameManager_Input.cpp    ManageInput, RaycastTrafficLight, RaycastAllCars, ToggleInteractables
//   GameManager_Scenes.cpp   NextLevel ... LoadAsynced (scene navigation behind the fader)
//   GameManager_Saved.cpp    LoadData ... UnlockLevel1 (saved progress and the cloud switch)
#include <memory>
#include <optional>
#include <vector>

#include "Game/Level/CarsSpawnData.h"
#include "Game/Level/LevelData.h"
#include "Game/Traffic/ITrafficLevel.h"
#include "UI/EndGameInfo.h"
#include "ViruVeveva/Singleton.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Cars;
class Path;
class TrafficLight;

class GameManager : public ViruVeveva::Singleton<GameManager>, public ITrafficLevel {
  public:
    // ---- authored ----
    float TapRadius = 0.5f;
    std::shared_ptr<const engine::Template> ScreenFaderTemplate;
    engine::Color BlackCarsColor{0.18f, 0.18f, 0.2f, 1};
    engine::physics::LayerMask VehicleMask;
    engine::physics::LayerMask TrafficLightMask;
    std::shared_ptr<const engine::anim::Controller> ColorBlind_TL_Controller;
    std::shared_ptr<const engine::anim::Controller> Normal_TL_Controller;
    std::shared_ptr<const LevelData> levelData;

    // ---- copied at creation ----
    CarsSpawnData CarsData;
    int MaxPoints = 0;

    static void Describe(engine::scene::FieldList<GameManager>& f) {
        f.Field("TapRadius", &GameManager::TapRadius);
        f.Required("ScreenFaderTemplate", &GameManager::ScreenFaderTemplate,
                   "needed to create the fader");
        f.Field("BlackCarsColor", &GameManager::BlackCarsColor);
        f.Field("VehicleMask", &GameManager::VehicleMask);
        f.Field("TrafficLightMask", &GameManager::TrafficLightMask);
        f.Required("ColorBlind_TL_Controller", &GameManager::ColorBlind_TL_Controller);
        f.Required("Normal_TL_Controller", &GameManager::Normal_TL_Controller);
        f.Field("levelData", &GameManager::levelData);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

    // ---- lifecycle ----
    void OnCreate() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // ---- level flow ----
    int CurrentScore() const { return _currentScore; }
    void SetCurrentScore(int value);
    void OnCarFinish(Cars& car) override;
    void OnCarHit() override;
    void OnCarAngry() override;
    void VIPCrashed() override;
    void AllDiamondCrossed();
    void LevelCompleted();
    void GameOnGoalScreen();
    void GameStarted();
    void ActivateChaosMode();
    void TogglePauseGame();
    void DeactivateAllTrafficLights();
    void ToggleSound(bool value);
    bool ColorBlindMode() const;
    void SetColorBlindMode(bool value);
    void ColorBlindModeChanged();
    void LevelIsTutorail();
    void ResetProgress();
    int GetStarForCurrentLevel();

    const LevelData* CurrentLevelData() const { return levelData.get(); }
    int GetAccidentCount() const { return _collision; }
    int GetAngryCount() const { return _angry; }
    bool IsVipCrashed() const { return _vipCrashed; }
    /// The result handed to the end screen, once the level has ended.
    const std::optional<EndGameInfo>& LastResult() const { return lastResult; }

    bool CanFail() const { return canFail; }
    bool LevelActive() const override { return levelActive; }
    /// The goal screen is up and the level has not started: the playfield stands still.
    bool OnGoalScreen() const { return onGoalScreen; }
    bool GamePaused() const { return gamePaused; }
    bool ChaosMode() const override { return chaosMode; }
    bool ProcessInput() const { return processInput; }

    // ---- cars ----
    Cars* CreateCar(Path& p, engine::Vec3 position) override;
    Cars* CreateCarForChaosMode(Path& p, engine::Vec3 position);
    void DestroyCar(Cars& c) override;
    /// The cars this manager made and has not destroyed since, in the order they were made:
    /// kept at spawn and despawn, so a look at the cars needs no walk through the scene. A car
    /// that left another way reads as disabled (pooled) or none (destroyed with its scene).
    const std::vector<engine::Ref<Cars>>& SpawnedCars() const { return spawnedCars; }

    // ---- input ----
    void ManageInput();
    TrafficLight* RaycastTrafficLight();
    /// One entry per collider on the car layers under the touch point; empty (null) where the
    /// collider's object has no Cars.
    std::vector<Cars*> RaycastAllCars();
    void ToggleInteractables(bool toggleVal);

    // ---- what the traffic reads of the level ----
    engine::physics::LayerMask VehicleLayers() const override { return VehicleMask; }
    engine::physics::LayerMask TrafficLightLayers() const override { return TrafficLightMask; }
    engine::Color NonScoringCarColor() const override { return BlackCarsColor; }

    // ---- scenes ----
    std::shared_ptr<engine::AsyncLoad> NextLevel();
    std::shared_ptr<engine::AsyncLoad> RestartLevel();
    std::shared_ptr<engine::AsyncLoad> LoadLevelSelect();
    std::shared_ptr<engine::AsyncLoad> LoadMainMenu();
    static std::shared_ptr<engine::AsyncLoad> LoadLevel(int levelIndex);
    static std::shared_ptr<engine::AsyncLoad> LoadScene(int sceneIndex);
    static void LoadAsynced(std::shared_ptr<engine::AsyncLoad> op, int fadeImgIndex);
    void NextLevelAsynced();
    void RestartLevelAsynced();
    void LoadMainMenuAsynced();
    void LoadLevelSelectAsynced(bool selectCurrentLevel);
    static void LoadLevelAsynced(int levelIndex);
    static void LoadSceneAsynced(int sceneIndex);
    static void ChangeLevelFadingImage(int index);

    // ---- saved progress and cloud ----
    static void LoadData(bool useCloud);
    void LoadDataIfNeccesary();
    bool GetCloudStatus() const { return _usingCloud; }
    void TurnOnOffCloud(bool usingCloud);
    void Cloud_OnCloudLoadComplete(bool success);
    static void SaveLevelStar(int starCount, bool useSaveCloud);
    static int ResolvedLevelIndex();
    bool IsNextLevelUnlocked();
    void UnlockLevel1();

  private:
    int _currentScore = 0;
    int _angry = 0;
    int _collision = 0;
    bool _vipCrashed = false;
    bool _usingCloud = true;
    bool canFail = true;
    bool levelActive = true;
    bool onGoalScreen = false;
    bool gamePaused = false;
    bool chaosMode = false;
    bool processInput = true;
    bool interactablesCollected = false;
    std::vector<engine::ObjectRef> allInteractables;
    std::optional<EndGameInfo> lastResult;
    int cloudSubscription = 0;       // load-complete listener id on the cloud provider, 0: none
    int backgroundSubscription = 0;  // application pause listener id, 0: none
    std::vector<engine::Ref<Cars>> spawnedCars;

    void SubscribeToCloud();
    void UnsubscribeFromCloud();

    /// The car-making step shared by CreateCar and CreateCarForChaosMode.
    Cars* MakeCar(Path& p, engine::Vec3 position, int templateIndex);
};

ENGINE_COMPONENT(GameManager);

}  // namespace Veloran
