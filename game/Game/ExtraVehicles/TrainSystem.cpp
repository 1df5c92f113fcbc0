/*
 * Runs a train over a level crossing and switches its two warning lights. StartMoving marks the
 * system busy and waits, StartMovingTrain shows and places the train, and Update moves it until it
 * nears EndPoint, where it is hidden and, if uncontrolled, the next run is booked. isBusy spans
 * the wait and the crossing, while trainMoving covers the crossing alone. The lights go off on
 * their own timer, worked out from distance and speed at departure, not from the train's later
 * position.
 */
#include "Game/ExtraVehicles/TrainSystem.h"

#include <string>

#include "Audio/SoundManager.h"
#include "Game/Constant.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace Veloran::VehicleUtilites {

ENGINE_COMPONENT(TrainSystem);

namespace {
constexpr const char* LightSpriteFolder = "Sprites/Vehicles/";
}  // namespace

void TrainSystem::NameLightSprites(engine::anim::Animator* light) {
    if (!light) return;
    // A light without a sprite renderer is left as it is, and setting the folder twice does no
    // harm, which lets OnCreate and Start both call this.
    if (auto* sprite = light->Object().GetComponent<engine::render::SpriteRenderer>())
        sprite->spriteFolder = LightSpriteFolder;
}

void TrainSystem::OnCreate() {
    NameLightSprites(Light1.Get());
    NameLightSprites(Light2.Get());
}

void TrainSystem::Start() {
    NameLightSprites(Light1.Get());  // lights assigned after creation
    NameLightSprites(Light2.Get());
    engine::GameObject* train = Train.Get();
    if (!train) {
        engine::Log::Error("TrainSystem " + Object().Name() + ": no Train body; it never runs");
    } else if (const auto* box = train->GetComponent<engine::physics::BoxCollider2D>()) {
        _trainSize = box->Size().x;
    } else {
        engine::Log::Warning("TrainSystem " + Object().Name() +
                             ": the Train body has no BoxCollider2D; its length counts as 0");
    }
    // Hidden until a run shows it. A scheduler may already have started a run in this frame
    // (its first frame can come before ours), so only the picture is reset here, not the
    // busy flag of that run.
    if (train && !trainMoving) train->SetActive(false);
    // A controlled system books nothing here; its runs come from the scheduler's StartMoving
    // calls.
    if (!isControlled) StartMoving(GetRandomTime());
}

void TrainSystem::StartMoving(float delay) {
    isBusy = true;
    engine::Ref<TrainSystem> self(this);
    ViruVeveva::Helper::WaitAndDo(delay, [self] {
        if (TrainSystem* t = self.Get()) t->StartMovingTrain();
    });
}

void TrainSystem::StartMovingTrain() {
    engine::GameObject* train = Train.Get();
    engine::GameObject* start = StartPoint.Get();
    if (!train || !start) {
        engine::Log::Error("TrainSystem " + Object().Name() +
                           ": a run needs its Train and StartPoint; run skipped");
        // Also clears the isBusy set by StartMoving; otherwise a scheduler would go on seeing the
        // skipped run as under way.
        ToggleTrain(false);
        return;
    }
    ToggleTrain(true);
    ToggleLights();
    if (SoundManager* sm = SoundManager::Instance()) sm->OnTrainMove();
    train->SetLocalPosition(start->LocalPosition());
    // The lights stay on until a quarter second after the rear has passed the second light.
    engine::Vec3 lightPos = Light2 ? Light2->Object().Position() : train->Position();
    // Measured after the train has been put at the start point, since the distance has to be that
    // of this run.
    engine::Vec3 rear = TrainEnd();
    float d = (lightPos - rear).Length();
    engine::Ref<TrainSystem> self(this);
    // With the rear 20 units from the light and Speed 5, the lights toggle again after 20 / 5 +
    // 0.25 = 4.25 seconds.
    ViruVeveva::Helper::WaitAndDo(d / Speed + 0.25f, [self] {
        if (TrainSystem* t = self.Get()) t->ToggleLights();
    });
}

void TrainSystem::Update() {
    if (!trainMoving) return;
    engine::GameObject* train = Train.Get();
    engine::GameObject* end = EndPoint.Get();
    if (!train) {
        ToggleTrain(false);
        return;
    }
    float dt = engine::Time::DeltaTime();
    // Scaled by the frame time, so the speed does not depend on the frame rate: at Speed 5, a
    // frame of 0.02 seconds moves the train 0.1 units.
    train->SetLocalPosition(train->LocalPosition() + engine::Vec3(1, 0, 0) * (Speed * dt));
    if (!end) return;  // reported by the scene check; the train runs on out of the map
    engine::Vec3 diff = train->LocalPosition() - end->LocalPosition();
    // Compares the squared distance, so the run ends less than 1 unit from EndPoint. The train
    // moves along x alone, so EndPoint must lie within 1 unit of its line in y and z together.
    if (diff.x * diff.x + diff.y * diff.y + diff.z * diff.z < 1) {
        ToggleTrain(false);
        if (!isControlled) StartMoving(GetRandomTime());
    }
}

void TrainSystem::ToggleTrain(bool val) {
    trainMoving = val;
    if (engine::GameObject* train = Train.Get()) train->SetActive(val);
    // Cleared here but not set, because a run already counts as busy during its delay, before the
    // train is shown.
    if (!val) isBusy = false;
}

// The same trigger serves for on and off, so each run has to fire it exactly twice to leave the
// lights as it found them.
void TrainSystem::ToggleLights() {
    int toggle = Constant::Animations::TrainLight_Toggle();
    if (engine::anim::Animator* l = Light1.Get()) l->SetTrigger(toggle);
    if (engine::anim::Animator* l = Light2.Get()) l->SetTrigger(toggle);
}

engine::Vec3 TrainSystem::TrainEnd() const {
    const engine::GameObject* train = Train.Get();
    if (!train) return Object().Position();
    // Half the length behind the train's origin: a size of 6 gives local x -3. The collider's
    // offset is not read, so the box is taken as centred.
    return train->TransformPoint(engine::Vec3(-_trainSize * 0.5f, 0, 0));
}

void TrainSystem::GotHit() {
    if (SoundManager* sm = SoundManager::Instance()) sm->OnTrainHit();
}

void TrainSystem::Validate(engine::scene::ValidationContext& ctx) const {
    if (RandomTime.Minimum > RandomTime.Maximum)
        ctx.Report("RandomTime", "minimum is larger than maximum");
    if (!Light1 || !Light2) ctx.Report("Light1", "both warning lights are needed");
    // The train moves only towards larger x: from a start at 0, an end at -5 would only get
    // farther away.
    if (StartPoint && EndPoint && EndPoint->LocalPosition().x <= StartPoint->LocalPosition().x)
        ctx.Report("EndPoint", "must lie ahead of StartPoint along the local x axis");
}

}  // namespace Veloran::VehicleUtilites
