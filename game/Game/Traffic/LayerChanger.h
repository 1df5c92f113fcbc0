#pragma once
// A trigger area tagged "Change" that puts a car on the ground road or on a bridge: the car's
// body and icon draw orders, its shadow's draw order and its physics layer (which is also the
// layer its look-ahead searches, so a car only queues behind cars on its own road level).
#include <cstdint>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Cars;

class LayerChanger : public engine::Behaviour {
  public:
    enum class RoadType { Road = 0, Bridge = 1 };

    // ---- authored ----
    /// The road level a car is on after entering this area.
    RoadType roadType = RoadType::Road;

    /// Body order 6 (road) or 16 (bridge); the icon one above.
    void ChangeCarLayer(Cars& c) const;
    /// Shadow order 2 (road) or 12 (bridge).
    void ChangeShadowLayer(engine::render::MeshRenderer& shadow) const;
    /// The car's physics layer becomes the one of CollisionLayer. An empty mask names no layer:
    /// the car keeps its layer and one error line is written.
    void ChangeCarCollisionLayer(Cars& c) const;
    /// Index of the highest set bit (-1 for an empty mask): the layer of a one-layer mask.
    static int LayermaskToLayer(engine::physics::LayerMask mask);

    engine::physics::LayerMask CollisionLayer() const { return collisionLayer; }

    void Start() override;

    static void Describe(engine::scene::FieldList<LayerChanger>& f) {
        f.Field("roadType", &LayerChanger::roadType);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    engine::physics::LayerMask collisionLayer;
};

ENGINE_ENUM(LayerChanger::RoadType, Road, Bridge)

}  // namespace Veloran
