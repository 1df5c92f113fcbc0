#pragma once
// The car template the car scenarios and the traffic benchmark build their cars from, in code:
// the same parts as the content's car templates, without their art.
#include <memory>
#include <string>

#include "Game/Traffic/Cars.h"
#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace traffic_test {

/// A car: dynamic body, box collider tagged "Vehicle" on "CarCollisionLayer1", body sprite,
/// status icon (sprite + animator, scale 3) as first child, Cars stored disabled.
class CarTemplate final : public engine::Template {
  public:
    explicit CarTemplate(std::string name_, engine::Vec2 size_ = {1.0f, 0.5f})
        : name(std::move(name_)), size(size_) {
        controller = engine::anim::LoadController(std::string(VELORAN_CONTENT_DIR) +
                                                  "/Animations/CarStatus.json");
    }
    engine::GameObject* Build(engine::Engine& e, engine::GameObject* parent) const override {
        engine::GameObject* car = e.CreateObject(name, parent);
        car->SetTag("Vehicle");
        engine::physics::SetLayerByName(*car, "CarCollisionLayer1");
        car->AddComponent<engine::physics::Rigidbody2D>(engine::physics::BodyType::Dynamic);
        car->AddComponent<engine::physics::BoxCollider2D>(size);
        car->AddComponent<engine::render::SpriteRenderer>();
        engine::GameObject* icon = e.CreateObject("Status", car);
        icon->SetLocalScale({3, 3, 3});
        icon->AddComponent<engine::render::SpriteRenderer>();
        icon->AddComponent<engine::anim::Animator>(controller);
        car->AddComponent<Veloran::Cars>()->SetEnabled(false);
        return car;
    }
    const std::string& Name() const override { return name; }

  private:
    std::string name;
    engine::Vec2 size;
    std::shared_ptr<const engine::anim::Controller> controller;
};

}  // namespace traffic_test
