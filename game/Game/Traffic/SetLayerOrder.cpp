/*
 * Turns a sprite kind into a draw order: most kinds take a constant, while a wave derives its
 * order from the sprite just before it under the same parent. That neighbour is read once, when
 * Apply runs, so it must already hold its final order by then.
 */
#include "Game/Traffic/SetLayerOrder.h"

#include "Game/Constant.h"
#include "engine/core/log.h"
#include "engine/render/render.h"

namespace Veloran {

ENGINE_COMPONENT(SetLayerOrder);

int SetLayerOrder::OrderFor(SpriteType t) {
    switch (t) {
        case SpriteType::Road:
            return Constant::LayerOrder::Road;
        case SpriteType::Bridge:
            return Constant::LayerOrder::Bridge;
        case SpriteType::TrafficLight_Road:
            return Constant::LayerOrder::TrafficLight_Road;
        case SpriteType::TrafficLight_Bridge:
            return Constant::LayerOrder::TrafficLight_Bridge;
        case SpriteType::Airplane:
            return Constant::LayerOrder::Airplane;
        case SpriteType::TrafficLight_Wave:
            break;
    }
    // Reached by the wave, which Apply handles without calling this, and by values outside the
    // enum.
    return 0;
}

void SetLayerOrder::Apply() {
    engine::GameObject& o = Object();
    engine::render::SpriteRenderer* sprite = o.GetComponent<engine::render::SpriteRenderer>();
    if (!sprite) {
        engine::Log::Warningf("SetLayerOrder on '{}': no sprite to order", o.Name());
        return;
    }
    if (type != SpriteType::TrafficLight_Wave) {
        sprite->sortingOrder = OrderFor(type);
        return;
    }
    engine::GameObject* parent = o.Parent();
    const int index = o.SiblingIndex();
    // A first child has no previous sibling; testing the index first also keeps -1 from becoming a
    // huge size_t.
    engine::GameObject* previous =
        parent && index > 0 ? parent->Child(static_cast<size_t>(index - 1)) : nullptr;
    engine::render::SpriteRenderer* under =
        previous ? previous->GetComponent<engine::render::SpriteRenderer>() : nullptr;
    if (!under) {
        engine::Log::Warningf(
            "SetLayerOrder on '{}': a wave needs a sprite on its previous sibling", o.Name());
        return;
    }
    // A light on the bridge at 20 puts its wave at 19, just beneath it.
    sprite->sortingOrder = under->sortingOrder - 1;
}

}  // namespace Veloran
