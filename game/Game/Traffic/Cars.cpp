/*
 * Runs one car from spawn to return. Enabling it resets the state; each physics step looks ahead
 * for a waiting car or a light that is not green, eases the speed factor and sets the body's
 * velocity, while each frame runs the two wait timers that end in anger. Moving, StopPosition and
 * _obstacle carry the look-ahead's decision to the speed step, so the look-ahead comes first.
 * Trigger areas and contacts report finishes, crashes and returns to the level, which may be
 * absent and is checked before use.
 */
#include "Game/Traffic/Cars.h"

#include <cmath>

#include "Audio/SoundManager.h"
#include "Game/Constant.h"
#include "Game/ExtraVehicles/ExtraVehicle.h"
#include "Game/Traffic/EffectsManager.h"
#include "Game/Traffic/ITrafficLevel.h"
#include "Game/Traffic/LayerChanger.h"
#include "Game/Traffic/Path.h"
#include "Game/Traffic/Shadow.h"
#include "Game/Traffic/TrafficLight.h"
#include "ViruVeveva/Helper.h"
#include "ViruVeveva/Utilities/GameEvents.h"
#include "engine/tween/tween.h"

namespace Veloran {

using engine::Vec2;
using engine::Vec3;
using StatusIds = Constant::Animations::CarStatus;

ENGINE_COMPONENT(Cars);

namespace {

/// Runs `f` with the audio director when there is one.
template <typename F>
void Sound(F&& f) {
    if (SoundManager* sm = SoundManager::Instance()) f(*sm);
}

/// Hits of the look-ahead query, reused by every car (everything runs on the main thread).
std::vector<engine::physics::Collider2D*>& QueryBuffer() {
    static std::vector<engine::physics::Collider2D*> hits;
    return hits;
}

const std::string IconSpriteFolder = "Sprites/Cars/";

}  // namespace

// The timer callbacks hold a plain pointer to this car, so it must stay at its address for as long
// as the timers can fire.
Cars::Cars()
    : _timer1(Wait1Time, [this] { OnTimer1Finished(); }),
      _timer2(Wait2Time, [this] { OnTimer2Finished(); }) {}

// ---------------------------------------------------------------------------------------------
// Creation and reset

void Cars::OnCreate() {
    engine::GameObject& o = Object();
    if (engine::GameObject* icon = o.Child(0)) {
        Status = icon->GetComponent<engine::anim::Animator>();
        iconSprite = icon->GetComponent<engine::render::SpriteRenderer>();
        // The icon's state machine names its pictures; they live under Sprites/Cars/.
        if (iconSprite) iconSprite->spriteFolder = IconSpriteFolder;
    }
    // The part references must be filled before the sorting order and the box size are taken from
    // them.
    _qr.Init(o);
    shadow = o.GetComponentInChildren<Shadow>(true);
    SetSortingOrder(Constant::LayerOrder::Car_Road);
    // Half the box's length plus a margin, in local units: a box 2 long gives 1.1, so CarFront and
    // CarBack lie just outside the body.
    if (engine::physics::BoxCollider2D* box = _qr.boxCollider.Get())
        mySize = box->Size().x * 0.5f + 0.1f;
    // The search circle is centred this far beyond CarFront. With a radius of 1 the offset is 0.6,
    // so at scale 1 the circle reaches 0.4 behind CarFront and into the car's own box;
    // CheckInFront must therefore skip the car itself.
    raycastOffset = ObstacleSearchCircleRadius * 0.5f + 0.1f;
}

// A car is reused, so whatever an earlier life may have changed has to be put back here. Setting
// the status to Normal also ends fades still running from that life, since they go on only while
// it is Dead.
void Cars::OnEnable() {
    splinePercent = 1;
    SpeedMul = 1;
    Moving = true;
    QuickAngry = false;
    NoAngry = false;
    StopForOtherCars = true;
    Waiting = false;
    CountPoint = true;
    CanBeVIP = false;
    CrossedRoadEnd = false;
    finished = false;
    _carStatus = CarStatus::Normal;
    _obstacle = nullptr;
    UndampWreck();

    if (engine::anim::Animator* icon = Status.Get()) {
        // A trigger raised but not yet used in the last life could otherwise change the icon at
        // the start of this one.
        icon->ResetTrigger(StatusIds::Waiting());
        icon->ResetTrigger(StatusIds::Angry());
    }
    if (engine::render::SpriteRenderer* s = IconSprite()) s->color = engine::Color::White();

    _timer1.Reset();

    // The lines below use the body's parts without checking them one by one, so they depend on
    // this test.
    if (HasParts()) {
        _qr.spriteRenderer->color = engine::Color::White();
        // StartFading turned the box into a trigger; a new life needs it solid again to have
        // contacts.
        _qr.boxCollider->SetIsTrigger(false);
        _qr.rigidBody->Sleep();
        _qr.spriteRenderer->color = UtilityMethods::SetAlpha(_qr.spriteRenderer->color, 1);
        if (Shadow* sh = shadow.Get()) sh->FixAplha();
        if (engine::anim::Animator* icon = Status.Get()) icon->Play(StatusIds::Null());
    }

    // Gives the first direction when the path was set before enabling; a path set later is picked
    // up by ManageSpeedMul.
    if (Path* p = currentPath.Get()) p->CorrectDirection(direction);
}

void Cars::SetCurrentPath(Path* p) {
    currentPath = p;
}

// ---------------------------------------------------------------------------------------------
// Physics step

void Cars::FixedUpdate() {
    // Runs before ManageSpeedMul, so a stop decided now already brakes in this step.
    if (CountPoint) CheckInFront();
    ManageSpeedMul();
    // From here on a wreck is left to physics: writing the velocity again would wipe out the push
    // of the crash.
    if (_carStatus == CarStatus::Damaged || _carStatus == CarStatus::Dead) return;
    engine::physics::Rigidbody2D* rb = _qr.rigidBody.Get();
    if (!rb) return;
    rb->SetVelocity(direction * (Speed * SpeedMul));
    // Direction (1, 0) gives 0 degrees and (0, 1) gives 90. The velocity follows the direction at
    // once, while the body turns only part of the way in each step, by TurnDamp.
    float target = std::atan2(direction.y, direction.x) * Constant::RadToDeg;
    float factor = engine::Time::FixedDeltaTime() * TurnDamp;
    float current = rb->Rotation();
    float next = engine::Mathf::NlerpAngle(current, target, factor);
    // Writing an unchanged rotation would only make the body resync its transform.
    if (engine::Mathf::DeltaAngle(current, next) != 0.0f) rb->SetRotation(next);
}

// The nose points along local +x, which matches the angle FixedUpdate takes from the direction.
Vec2 Cars::CarFront() const {
    return Object().TransformPoint(Vec3(mySize, 0, 0)).XY();
}

Vec2 Cars::CarBack() const {
    return Object().TransformPoint(Vec3(-mySize, 0, 0)).XY();
}

void Cars::ManageSpeedMul() {
    // The direction is refreshed even while the car stands, so it is up to date when the car moves
    // off.
    if (Path* p = currentPath.Get()) {
        if (p->Mode == Path::FollowMode::Spline)
            CalculateSplineDirection();
        else
            p->CorrectDirection(direction);
    }
    const float dt = engine::Time::FixedDeltaTime();
    if (Moving) {
        if (SpeedMul != 1.0f) {
            // Each step closes a share of the gap to 1: with a share of 0.1 a standing car goes 0,
            // 0.1, 0.19, 0.271. Such steps never quite arrive, hence the jump to 1 from 0.98.
            SpeedMul = engine::Mathf::Lerp(SpeedMul, 1.0f, AcceraltionDamp * dt);
            if (SpeedMul >= 0.98f) SpeedMul = 1.0f;
        }
    } else if (SpeedMul != 0.0f) {
        // The factor is the distance left, less 0.1, so the car slows as it nears the stop: 1.1 or
        // more away gives full speed, 0.6 gives 0.5, and 0.12 or less stops it. Once at 0 it stays
        // there until Moving is set again.
        SpeedMul = engine::Mathf::Clamp01(Vec2::Distance(CarFront(), StopPosition) - 0.1f);
        if (SpeedMul <= 0.02f) SpeedMul = 0.0f;
    }
}

// Chases a point on the lane's curve: splinePercent 50 asks for the curve at 0.5, and the point
// moves on only when the car is close to it. At most one advance is made per step, and this step
// still aims at the point just reached.
void Cars::CalculateSplineDirection() {
    Path* p = currentPath.Get();
    engine::spline::Spline* s = p ? p->spline.Get() : nullptr;
    if (!s) return;
    Vec3 target = s->GetPosition(splinePercent * 0.01f);
    direction = target.XY() - Object().Position().XY();
    // Must be tested before the direction is normalized, while its length is still the distance to
    // the point.
    if (direction.Length() <= WaypointPrecision) {
        splinePercent += SplinePrecision;
        // Past the lane's end: stop steering; the body coasts out to the lane's end area.
        if (splinePercent >= 100.3f) SetEnabled(false);
    }
    direction = direction.Normalized();
}

// Decides whether the car has to wait. An early return keeps or begins a wait; reaching the end of
// the method means the way is clear.
void Cars::CheckInFront() {
    if (!CountPoint) return;
    ITrafficLevel* gm = TrafficLevel();
    // Only the car's own layer and the level's light layers are searched, so a car on another
    // layer does not block this one.
    engine::physics::LayerMask mask = engine::physics::LayerMask::Of(Object().Layer());
    if (gm) mask = mask | gm->TrafficLightLayers();
    Vec2 searchPoint = Object().TransformPoint(Vec3(mySize + raycastOffset, 0, 0)).XY();
    std::vector<engine::physics::Collider2D*>& hits = QueryBuffer();
    engine::physics::Physics().OverlapCircleAll(searchPoint, ObstacleSearchCircleRadius, mask,
                                                hits);

    // While the car has an obstacle, only that object matters. A vehicle holds it for as long as
    // the circle finds it, whether or not that vehicle still waits; a light holds it only while
    // not green and farther than MinTrafficLightDis, here measured from the car's centre. An
    // obstacle that no longer exists reads as null, and a new search starts at once.
    if (engine::GameObject* obstacle = _obstacle.Get()) {
        for (engine::physics::Collider2D* hit : hits) {
            if (&hit->Object() != obstacle) continue;
            if (obstacle->CompareTag(Constant::Tags::Vehicle)) return;
            engine::GameObject* parent = obstacle->Parent();
            if (parent && parent->CompareTag(Constant::Tags::TrafficLight)) {
                TrafficLight* light = parent->GetComponent<TrafficLight>();
                if (light && !light->isGreen() &&
                    Vec2::Distance(Object().Position().XY(), parent->Position().XY()) >
                        MinTrafficLightDis)
                    return;
            }
            // The obstacle is still there but no longer holds the car, so it is released below;
            // other obstacles are looked for from the next step on.
            break;
        }
    } else {
        engine::GameObject* self = &Object();
        for (engine::physics::Collider2D* hit : hits) {
            engine::GameObject& other = hit->Object();
            if (&other == self) continue;
            if (StopForOtherCars && other.CompareTag(Constant::Tags::Vehicle)) {
                Cars* car = other.GetComponent<Cars>();
                // Only a car that waits itself counts, so a queue grows backwards: the first car
                // stops for the light, the second for the first. A moving car ahead does not cause
                // a stop here.
                if (car && car->Waiting) {
                    _obstacle = &other;
                    StopPosition = GetCorrectStopLoc(*hit);
                    StartWaiting();
                    Moving = false;
                    return;
                }
            }
            engine::GameObject* parent = other.Parent();
            if (parent && parent->CompareTag(Constant::Tags::TrafficLight)) {
                TrafficLight* light = parent->GetComponent<TrafficLight>();
                // A light nearer to the front than MinTrafficLightDis is ignored even when not
                // green, so a car already that close drives on.
                if (light && !light->isGreen() &&
                    Vec2::Distance(CarFront(), parent->Position().XY()) > MinTrafficLightDis) {
                    engine::GameObject* marker = light->StopPosition.Get();
                    StopPosition = (marker ? marker : parent)->Position().XY();
                    _obstacle = &other;
                    StartWaiting();
                    Moving = false;
                    return;
                }
            }
        }
    }
    // Waiting is left as it is. A car that creeps forward in a queue keeps its anger timers
    // running; StopWaiting or a new life clears the flag.
    Moving = true;
    _obstacle = nullptr;
}

// Picks where to stop behind another car: a point the path gives for DistanceBetweenCars from that
// car's back, or the back itself without a path.
Vec2 Cars::GetCorrectStopLoc(engine::physics::Collider2D& hit) {
    Cars* other = hit.Object().GetComponent<Cars>();
    if (!other) return CarFront();
    Vec2 back = other->CarBack();
    Path* p = currentPath.Get();
    Vec2 candidate = p ? p->GetPointDistanceAway(back, DistanceBetweenCars) : back;
    // Already too close: the car's own front becomes the stop point, so the distance is 0, the
    // speed factor clamps to 0 and the car stops in this step.
    if (Vec2::Distance(CarFront(), back) <= DistanceBetweenCars) return CarFront();
    return candidate;
}

// ---------------------------------------------------------------------------------------------
// Waiting and anger

void Cars::StartWaiting() {
    // Without this test each new obstacle during one wait would restart the timers, and a car in a
    // creeping queue might never grow angry.
    if (Waiting) return;
    _timer1.Reset();
    _timer2.Reset();
    Waiting = true;
}

engine::GameObject* Cars::Icon() const {
    if (engine::anim::Animator* a = Status.Get()) return &a->Object();
    return Object().Child(0);
}

void Cars::StopWaiting() {
    // Only a Normal car shrinks its icon and switches it to moving; an angry or police car keeps
    // the icon it has.
    if (Waiting && _carStatus == CarStatus::Normal) {
        if (engine::GameObject* icon = Icon()) {
            engine::Ref<Cars> self(this);
            engine::ObjectRef iconRef(icon);
            // The callback runs 0.25 seconds later, when car or icon may be gone, so both are
            // looked up again. The scale is put back because the same icon object is shown again.
            engine::tween::TweenSystem::Get().LocalScale(
                *icon, Vec3(0, 0, 0), 0.25f, {.onComplete = [self, iconRef] {
                    if (engine::GameObject* i = iconRef.Get()) i->SetLocalScale(Vec3(3, 3, 3));
                    if (Cars* c = self.Get()) c->ChangeStatusToMoving();
                }});
        }
    }
    // Outside the test above, so that an angry or police car also stops counting as waiting and no
    // longer holds up the cars behind it as a new obstacle.
    Waiting = false;
}

void Cars::Update() {
    // The timers run one after the other: the first ends in the waiting icon, the second in anger.
    // QuickAngry cuts the first one short, and NoAngry stops both.
    if (_carStatus == CarStatus::Normal && Waiting && !NoAngry) {
        if (_timer1.Done) {
            _timer2.Update();
        } else {
            if (QuickAngry) _timer1.FinishNow();
            _timer1.Update();
        }
    }
    // The icon is a child and turns with the car, so its rotation is set back to the camera's
    // upright each frame, and written only when it differs.
    if (engine::GameObject* icon = Icon()) {
        const float upright = engine::render::Camera::UprightRotation();
        if (icon->Rotation() != upright) icon->SetRotation(upright);
    }
}

void Cars::OnTimer1Finished() {
    ChangeStatusToWaiting();
    Sound([](auto& sm) { sm.OnWaitTimer(); });
    _timer2.Reset();
}

void Cars::ReportStatus() {
    ViruVeveva::GameEvents::Emit("car", "status", "car", Object().InstanceId(), "status",
                                 CarStatusName(_carStatus));
}

void Cars::OnTimer2Finished() {
    // The same steps as setting Angry through SetCurrentCarStatus. Leaving Normal also stops
    // Update from running the timers.
    GotAngry();
    _carStatus = CarStatus::Angry;
    ReportStatus();
}

void Cars::GotAngry() {
    _timer1.Reset();
    _timer2.Reset();
    Sound([](auto& sm) { sm.OnCarAngry(); });
    if (ITrafficLevel* gm = TrafficLevel()) gm->OnCarAngry();
    // The player sees which car it was: its icon turns angry and a short warning pulse rings.
    if (engine::anim::Animator* icon = Status.Get()) {
        // Older triggers are cleared first so that none of them can take the icon away from the
        // angry state.
        icon->ResetTrigger(StatusIds::Waiting());
        icon->ResetTrigger(StatusIds::Moving());
        icon->SetTrigger(StatusIds::Angry());
    }
    if (EffectsManager* fx = EffectsManager::Instance())
        fx->CreatePulse(Object().Position(), false);
}

// ---------------------------------------------------------------------------------------------
// Status

void Cars::SetCurrentCarStatus(CarStatus value) {
    // Each case runs the effects of its status as well as storing it, and the report comes last so
    // that it carries the stored value.
    switch (value) {
        case CarStatus::Angry:
            GotAngry();
            _carStatus = value;
            break;
        case CarStatus::VIP:
            if (VIP(value)) _carStatus = value;
            break;
        case CarStatus::Damaged:
            ChangeStatusToCrashed();
            Moving = false;
            _carStatus = value;
            DampWreck();
            break;
        case CarStatus::Dead:
            // The fades started here go on only while the status is Dead, so it has to be stored
            // before their first check.
            StartFading();
            _carStatus = value;
            break;
        case CarStatus::Normal:
            _carStatus = value;
            break;
    }
    ReportStatus();
}

// Callers store the status only when this returns true, so a car without an icon animator does not
// become a police car.
bool Cars::VIP(CarStatus& value) {
    if (engine::anim::Animator* icon = Status.Get()) {
        icon->SetTrigger(StatusIds::VIP());
        return true;
    }
    engine::Log::Error("'Status' Null therefore setting carStatus to Normal");
    value = CarStatus::Normal;
    return false;
}

void Cars::SetVIP() {
    CarStatus value = CarStatus::VIP;
    if (VIP(value)) _carStatus = value;
    ReportStatus();
    ITrafficLevel* gm = TrafficLevel();
    // Chaos mode keeps the police sound quiet; without a level it still plays.
    if (!gm || !gm->ChaosMode()) Sound([this](auto& sm) { sm.OnPoliceCarMove(*this); });
}

void Cars::DampWreck() {
    engine::physics::Rigidbody2D* rb = _qr.rigidBody.Get();
    // The flag stops a second call from saving the wreck's drag as the normal one. With a live
    // drag of 0, a repeat would store WreckDamping, and UndampWreck would then hand that to the
    // next life.
    if (!rb || wreckDamped) return;
    liveLinearDrag = rb->LinearDrag();
    liveAngularDrag = rb->AngularDrag();
    rb->SetLinearDrag(WreckDamping);
    rb->SetAngularDrag(WreckDamping);
    wreckDamped = true;
}

void Cars::UndampWreck() {
    if (!wreckDamped) return;
    wreckDamped = false;
    if (engine::physics::Rigidbody2D* rb = _qr.rigidBody.Get()) {
        rb->SetLinearDrag(liveLinearDrag);
        rb->SetAngularDrag(liveAngularDrag);
    }
}

void Cars::Crashed() {
    ChangeStatusToCrashed();
    Moving = false;
}

void Cars::ChangeStatusToWaiting() {
    if (engine::anim::Animator* icon = Status.Get()) {
        icon->ResetTrigger(StatusIds::Moving());
        icon->SetTrigger(StatusIds::Waiting());
    }
}

void Cars::ChangeStatusToMoving() {
    if (engine::anim::Animator* icon = Status.Get()) {
        icon->ResetTrigger(StatusIds::Waiting());
        icon->SetTrigger(StatusIds::Moving());
    }
}

void Cars::ChangeStatusToCrashed() {
    if (engine::anim::Animator* icon = Status.Get()) icon->Play(StatusIds::Crashed_Start());
}

void Cars::ChangeStatusToVIP() {
    if (engine::anim::Animator* icon = Status.Get()) icon->SetTrigger(StatusIds::VIP());
}

void Cars::TapDown() {
    // A second touch finds the car Dead and does nothing, so one crash starts one fade and one
    // return.
    if (_carStatus == CarStatus::Damaged) SetCurrentCarStatus(CarStatus::Dead);
}

void Cars::StartFading() {
    // As a trigger the fading wreck no longer pushes or stops the bodies that touch it.
    if (engine::physics::BoxCollider2D* box = _qr.boxCollider.Get()) box->SetIsTrigger(true);
    if (EffectsManager* fx = EffectsManager::Instance())
        fx->CreatePulse(Object().Position(), false);
    Sound([](auto& sm) { sm.OnCrashedCarClean(); });
    ChangeStatusToCrashed();

    // The fades end silently once the car has left its faded life (returned and spawned again).
    engine::Ref<Cars> self(this);
    auto fading = [self] {
        Cars* c = self.Get();
        return c && c->_carStatus == CarStatus::Dead;
    };
    const engine::Color clear(1, 1, 1, 0);
    if (engine::render::SpriteRenderer* body = _qr.spriteRenderer.Get()) {
        engine::Ref<engine::render::SpriteRenderer> ref(body);
        // The end of the body's fade is what returns the car to the level, so the icon and shadow
        // fades below carry no such step. The status is tested again there because the car may
        // have begun another life by then.
        ViruVeveva::Helper::ChangeColor([ref] { return ref->color; },
                                        [ref](engine::Color c) { ref->color = c; }, clear,
                                        FadeOutTime,
                                        [self] {
                                            Cars* c = self.Get();
                                            ITrafficLevel* gm = TrafficLevel();
                                            if (c && gm && c->_carStatus == CarStatus::Dead)
                                                gm->DestroyCar(*c);
                                        },
                                        [ref, fading] { return ref && fading(); });
    } else {
        // Without a body sprite there is no fade to wait for, so a plain delay of the same length
        // returns the car.
        ViruVeveva::Helper::WaitAndDo(FadeOutTime, [self] {
            Cars* c = self.Get();
            ITrafficLevel* gm = TrafficLevel();
            if (c && gm && c->_carStatus == CarStatus::Dead) gm->DestroyCar(*c);
        });
    }
    if (engine::render::SpriteRenderer* icon = IconSprite()) {
        engine::Ref<engine::render::SpriteRenderer> ref(icon);
        ViruVeveva::Helper::ChangeColor([ref] { return ref->color; },
                                        [ref](engine::Color c) { ref->color = c; }, clear,
                                        FadeOutTime, {}, [ref, fading] { return ref && fading(); });
    }
    if (Shadow* sh = shadow.Get()) {
        engine::Ref<Shadow> ref(sh);
        // The shadow takes half the time: with a fade of 2 seconds it is gone after 1, before the
        // body.
        ViruVeveva::Helper::ChangeColor([ref] { return ref->material().color; },
                                        [ref](engine::Color c) { ref->material().color = c; },
                                        clear, FadeOutTime * 0.5f, {},
                                        [ref, fading] { return ref && fading(); });
    }
}

void Cars::SetCountPoint(bool b) {
    // More than a matter of colour: while this is off, FixedUpdate skips the look-ahead, so the
    // last decision about moving stands, and the finish area is ignored.
    CountPoint = b;
    if (engine::render::SpriteRenderer* s = _qr.spriteRenderer.Get()) {
        ITrafficLevel* gm = TrafficLevel();
        s->color = b || !gm ? engine::Color::White() : gm->NonScoringCarColor();
    }
}

void Cars::TurnOff() {
    if (engine::physics::BoxCollider2D* box = _qr.boxCollider.Get()) box->SetEnabled(false);
    SetEnabled(false);
}

void Cars::SetSortingOrder(int order) {
    if (engine::render::SpriteRenderer* s = _qr.spriteRenderer.Get()) s->sortingOrder = order;
    // The icon is drawn one step above its own body: order 5 for the body gives 6 for the icon.
    if (engine::render::SpriteRenderer* s = IconSprite()) s->sortingOrder = order + 1;
}

// ---------------------------------------------------------------------------------------------
// Trigger areas and contacts

void Cars::OnTriggerEnter(engine::physics::Collider2D& other) {
    engine::GameObject& area = other.Object();
    if (area.CompareTag(Constant::Tags::LayerChanger)) {
        if (LayerChanger* lc = area.GetComponent<LayerChanger>()) {
            lc->ChangeCarLayer(*this);
            if (Shadow* sh = shadow.Get())
                if (engine::render::MeshRenderer* mr = sh->meshRenderer())
                    lc->ChangeShadowLayer(*mr);
            lc->ChangeCarCollisionLayer(*this);
        }
        return;
    }
    // Lanes that end on the same road may each bring their own finish area: a life is
    // reported once, at the first of them.
    if (area.CompareTag(Constant::Tags::TickState) && CountPoint && !finished) {
        // Set for every status, but only Normal and police cars are reported, and only a Normal
        // car shows the tick. An angry car passes without a score.
        finished = true;
        if (_carStatus == CarStatus::Normal)
            if (engine::anim::Animator* icon = Status.Get()) icon->SetTrigger(StatusIds::Tick());
        if (_carStatus == CarStatus::Normal || _carStatus == CarStatus::VIP) {
            if (ITrafficLevel* gm = TrafficLevel()) gm->OnCarFinish(*this);
            Sound([](auto& sm) { sm.OnCarReachedEnd(); });
        }
    }
}

void Cars::OnTriggerLeave(engine::physics::Collider2D& other) {
    engine::GameObject& area = other.Object();
    if (area.CompareTag(Constant::Tags::RoadEnd)) {
        // The first time the car leaves a road end area it has entered the map; the second time it
        // has driven out and goes back to the level.
        if (CrossedRoadEnd) {
            if (ITrafficLevel* gm = TrafficLevel()) gm->DestroyCar(*this);
        } else {
            CrossedRoadEnd = true;
            if (CountPoint) Sound([](auto& sm) { sm.OnCarWhiteEnter(); });
        }
    } else if (area.CompareTag(Constant::Tags::TrafficLightLeave)) {
        StopWaiting();
    } else if (area.CompareTag(Constant::Tags::TrafficLightCenter)) {
        if (TrafficLight* light = area.GetComponentInParent<TrafficLight>()) light->OnCarPass();
        Sound([](auto& sm) { sm.OnCarWhitePass(); });
    }
}

void Cars::OnContactEnter(const engine::physics::Contact2D& contact) {
    // A wreck that is hit again counts no second crash.
    if (_carStatus == CarStatus::Damaged) return;
    ITrafficLevel* gm = TrafficLevel();
    // Must be read before the status becomes Damaged below. A police car reports both its own
    // crash and the general hit.
    if (_carStatus == CarStatus::VIP) {
        if (gm) gm->VIPCrashed();
        Sound([](auto& sm) { sm.OnPoliceCarHit(); });
    }
    if (gm) gm->OnCarHit();
    Sound([](auto& sm) { sm.OnCarCrash(); });
    ChangeStatusToCrashed();
    _carStatus = CarStatus::Damaged;
    ReportStatus();
    Moving = false;
    DampWreck();

    // The push takes the contact point in the car's own frame where the body expects a
    // position: a small shove whose turning part depends on where the car was hit.
    if (engine::physics::Rigidbody2D* rb = _qr.rigidBody.Get()) {
        Vec3 local = Object().InverseTransformPoint(Vec3(contact.Point(0)));
        rb->AddImpulseAtPosition(contact.normal * OnHitTorque, local.XY());
    }

    // The other body's object is preferred because a collider may sit on a child that lacks the
    // tag; with neither, there is nothing to notify.
    engine::GameObject* otherObject = contact.otherRigidbody  ? &contact.otherRigidbody->Object()
                                      : contact.otherCollider ? &contact.otherCollider->Object()
                                                              : nullptr;
    if (otherObject && otherObject->CompareTag(Constant::Tags::ExtraVehicle)) {
        if (ExtraVehicle* ev = otherObject->GetComponentInParent<ExtraVehicle>()) ev->GotHit();
    }
}

// Reports what the code above relies on: OnCreate takes the first child as the icon, and other
// cars find this one in their look-ahead only by its tag.
void Cars::Validate(engine::scene::ValidationContext& ctx) const {
    const engine::GameObject& o = Object();
    if (!o.GetComponent<engine::physics::Rigidbody2D>())
        ctx.Report("", "a car needs a Rigidbody2D");
    if (!o.GetComponent<engine::physics::BoxCollider2D>())
        ctx.Report("", "a car needs a BoxCollider2D");
    if (!o.GetComponent<engine::render::SpriteRenderer>())
        ctx.Report("", "a car needs a body sprite");
    if (!o.CompareTag(Constant::Tags::Vehicle)) ctx.Report("", "a car must be tagged \"Vehicle\"");
    engine::GameObject* icon = o.Child(0);
    if (!icon || !icon->GetComponent<engine::anim::Animator>())
        ctx.Report("", "a car's first child must be its status icon with an Animator");
}

}  // namespace Veloran
