#pragma once
// The components of one scene object that 2D behaviours use most, looked up once.
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

namespace ViruVeveva {

class QuickReference2D {
  public:
    engine::Ref<engine::physics::Rigidbody2D> rigidBody;
    engine::Ref<engine::render::SpriteRenderer> spriteRenderer;
    engine::Ref<engine::physics::BoxCollider2D> boxCollider;
    engine::Ref<engine::physics::CircleCollider2D> circleCollider;

    QuickReference2D() = default;
    explicit QuickReference2D(engine::GameObject& object) { Init(object); }

    /// Fills every reference from the object (none where it has no such component).
    void Init(engine::GameObject& object) {
        SetIfPossible(rigidBody, object);
        SetIfPossible(spriteRenderer, object);
        SetIfPossible(boxCollider, object);
        SetIfPossible(circleCollider, object);
    }

    /// The component of kind T on the object, or none.
    template <typename T>
    static void SetIfPossible(engine::Ref<T>& slot, engine::GameObject& object) {
        slot = object.GetComponent<T>();
    }
};

}  // namespace ViruVeveva
