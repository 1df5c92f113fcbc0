#pragma once
// Gives the sprite on its object the draw order of its kind: road 1, bridge 11, a light on the
// road 10, a light on the bridge 20, a plane 21, a light's highlight wave one below the sprite
// of its previous sibling. The orders are fixed when the object is created with its scene (or
// template); afterwards the component does nothing.
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class SetLayerOrder : public engine::Behaviour {
  public:
    enum class SpriteType {
        Road = 0,
        Bridge = 1,
        TrafficLight_Road = 2,
        TrafficLight_Bridge = 3,
        TrafficLight_Wave = 4,
        Airplane = 5
    };

    // ---- authored ----
    SpriteType type = SpriteType::Road;

    /// Writes the order of `type` to the sprite on the object (one warning line and no change
    /// when there is no sprite, or no sprite on the previous sibling for a wave).
    void Apply();
    /// The order of a kind that does not depend on a sibling (0 for the wave and unknown kinds).
    static int OrderFor(SpriteType t);

    void OnCreate() override { Apply(); }

    static void Describe(engine::scene::FieldList<SetLayerOrder>& f) {
        f.Field("spriteType", &SetLayerOrder::type);  // "type" names the component in files
    }
};

ENGINE_ENUM(SetLayerOrder::SpriteType, Road, Bridge, TrafficLight_Road, TrafficLight_Bridge,
            TrafficLight_Wave, Airplane)

}  // namespace Veloran
