/*
 * Turns the authored road type into draw orders and a physics layer for cars. Start derives the
 * collision mask once from roadType, and ChangeCarCollisionLayer later converts that mask to a
 * layer index, so Start has to run first. The two draw-order methods read roadType directly and do
 * not depend on it.
 */
#include "Game/Traffic/LayerChanger.h"

#include "Game/Constant.h"
#include "Game/Traffic/Cars.h"
#include "engine/core/log.h"

namespace Veloran {

ENGINE_COMPONENT(LayerChanger);

void LayerChanger::Start() {
    if (engine::physics::BoxCollider2D* box =
            Object().GetComponent<engine::physics::BoxCollider2D>())
        box->SetIsTrigger(true);
    collisionLayer = engine::physics::LayerMask(roadType == RoadType::Bridge
                                                    ? Constant::LayerMasks::CollisionLayer2()
                                                    : Constant::LayerMasks::CollisionLayer1());
}

void LayerChanger::ChangeCarLayer(Cars& c) const {
    c.SetSortingOrder(roadType == RoadType::Bridge ? Constant::LayerOrder::Car_Bridge
                                                   : Constant::LayerOrder::Car_Road);
}

void LayerChanger::ChangeShadowLayer(engine::render::MeshRenderer& shadow) const {
    shadow.sortingOrder = roadType == RoadType::Bridge ? Constant::LayerOrder::Shadow_Bridge
                                                       : Constant::LayerOrder::Shadow_Road;
}

void LayerChanger::ChangeCarCollisionLayer(Cars& c) const {
    // A negative index means the mask was empty; returning here keeps -1 from reaching SetLayer.
    const int layer = LayermaskToLayer(collisionLayer);
    if (layer < 0) {
        engine::Log::Errorf("LayerChanger '{}': no car collision layer for this road level",
                            Object().Name());
        return;
    }
    c.Object().SetLayer(layer);
}

// Counts the shifts needed to empty the mask, starting from -1. Mask 8 takes four shifts (8, 4, 2,
// 1, 0) and gives layer 3; with several bits set the highest wins.
int LayerChanger::LayermaskToLayer(engine::physics::LayerMask mask) {
    uint32_t value = mask.value;
    int layer = -1;
    while (value != 0) {
        value >>= 1;
        ++layer;
    }
    return layer;
}

void LayerChanger::Validate(engine::scene::ValidationContext& ctx) const {
    if (!Object().GetComponent<engine::physics::BoxCollider2D>())
        ctx.Report("", "a road-level changer needs a BoxCollider2D");
    if (!Object().CompareTag(Constant::Tags::LayerChanger))
        ctx.Report("", "a road-level changer must be tagged \"Change\"");
}

}  // namespace Veloran
