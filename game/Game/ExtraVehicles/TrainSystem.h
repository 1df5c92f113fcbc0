#pragma once
// A level crossing: a train that appears at one end of a straight track, crosses at a fixed
// speed along its parent's local x axis and disappears at the other end, with two warning
// lights that switch on as it sets off and off a quarter second after its rear has passed the
// second light. Runs on its own timer or under a ControlExtraVehicleSpawn.
#include "Game/ExtraVehicles/ExtraVehicle.h"
#include "Game/ExtraVehicles/IVehicleMove.h"
#include "ViruVeveva/Helper.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran::VehicleUtilites {

class TrainSystem : public ExtraVehicle, public IVehicleMove {
  public:
    /// Train speed in world units per second, shared by every crossing.
    static inline float Speed = 5;

    // ---- authored ----
    /// The train body: a child with a box collider, shown only during a run.
    engine::ObjectRef Train;
    /// Local positions (in the train's parent space) where a run starts and ends.
    engine::ObjectRef StartPoint;
    engine::ObjectRef EndPoint;
    /// The warning lights; the train's rear must pass Light2 before they switch off.
    engine::Ref<engine::anim::Animator> Light1;
    engine::Ref<engine::anim::Animator> Light2;
    /// Pause before each self-scheduled run (seconds).
    ViruVeveva::Helper::Range RandomTime{10, 20};

    // ---- ExtraVehicle ----
    ViruVeveva::Helper::Range SpawnDelay() const override { return RandomTime; }
    void SetSpawnDelay(ViruVeveva::Helper::Range value) override { RandomTime = value; }
    void GotHit() override;

    // ---- IVehicleMove ----
    bool IsControlled() const override { return isControlled; }
    void SetIsControlled(bool value) override { isControlled = value; }
    void StartMoving(float delay) override;
    engine::GameObject& GetSceneObject() override { return Object(); }
    bool Busy() const override { return isBusy; }

    void StartMovingTrain();
    void ToggleTrain(bool val);
    void ToggleLights();
    /// World position of the middle of the train's rear edge.
    engine::Vec3 TrainEnd() const;
    float GetRandomTime() const { return RandomTime.Random(); }

    bool TrainMoving() const { return trainMoving; }
    float TrainSize() const { return _trainSize; }

    void OnCreate() override;
    void Start() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<TrainSystem>& f) {
        f.Required("Train", &TrainSystem::Train, "missing the train body");
        f.Required("StartPoint", &TrainSystem::StartPoint);
        f.Required("EndPoint", &TrainSystem::EndPoint);
        f.Field("Light1", &TrainSystem::Light1);
        f.Field("Light2", &TrainSystem::Light2);
        f.Field("RandomTime", &TrainSystem::RandomTime);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    /// The lights' state machines name their pictures; they live under Sprites/Vehicles/.
    static void NameLightSprites(engine::anim::Animator* light);

    bool trainMoving = false;
    float _trainSize = 0;
    bool isControlled = false;
    bool isBusy = false;
};

}  // namespace Veloran::VehicleUtilites
