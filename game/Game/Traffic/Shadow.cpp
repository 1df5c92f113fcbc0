/*
 * Builds a four-vertex shadow mesh and reshapes it as the light or the parent moves. Start caches
 * the renderer and the parent's collider, prepares the material and the fixed triangles, then
 * draws the first quad; Update repeats the drawing while realtime updates are on. Each redraw
 * turns the light position into a unit direction, asks GetBoundEdge for one point on the body,
 * mirrors it for the other, and pushes both away from the light.
 */
#include "Game/Traffic/Shadow.h"

#include <algorithm>
#include <cmath>

#include "Game/Constant.h"
#include "Game/Traffic/ITrafficLevel.h"
#include "engine/core/log.h"

namespace Veloran {

ENGINE_COMPONENT(Shadow);

namespace {
constexpr float kEdgeLimit = 0.48f;
}  // namespace

std::shared_ptr<engine::render::Material> Shadow::DefaultMaterial() {
    // Built on the first call only, so the gradient sprite is loaded then and reused by later
    // copies.
    static const std::shared_ptr<const engine::render::Material> shared = [] {
        auto m = std::make_shared<engine::render::Material>();
        m->name = "Shadow";
        m->color = engine::Color(0, 0, 0, ShadowAlpha);
        m->texture = engine::render::SpriteLibrary::Get().Load(GradientSprite);
        return m;
    }();
    // Each caller gets its own copy, so a renderer may treat it as authored and shared.
    return std::make_shared<engine::render::Material>(*shared);
}

engine::render::Material& Shadow::material() {
    if (engine::render::MeshRenderer* r = _meshRenderer.Get()) return r->GetMaterial();
    // Callers get a valid reference even without a renderer; writes to the spare are not drawn.
    return spare;
}

void Shadow::FixAplha() {
    if (!hasMaterial) return;
    material().color.a = ShadowAlpha;
}

void Shadow::Start() {
    engine::GameObject& o = Object();
    // The edge points are worked out in the parent's frame but stored as this object's vertices,
    // so both origins must coincide.
    o.SetLocalPosition({0, 0, 0});
    _meshRenderer = o.GetComponent<engine::render::MeshRenderer>();
    engine::GameObject* parent = o.Parent();
    _parentCollider = parent ? parent->GetComponent<engine::physics::BoxCollider2D>() : nullptr;

    if (engine::render::MeshRenderer* r = _meshRenderer.Get()) {
        engine::render::Material& m = r->GetMaterial();  // the renderer's own copy from now on
        // Scene files give a mesh renderer a colour only; the gradient is the shadow's texture.
        if (!m.texture) m.texture = engine::render::SpriteLibrary::Get().Load(GradientSprite);
        hasMaterial = true;
        FixAplha();
        // The quad: vertices 0 and 1 at the body, 2 and 3 at the far end.
        r->vertices.assign(4, engine::Vec3{});
        // The triangles share the diagonal 1-2 and wind the same way. These indices and the uvs
        // rely on the vertex order that UpdateShadow writes.
        r->triangles = {0, 2, 1, 2, 3, 1};
        r->uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        if (UseCustomSortingOrder) {
            r->sortingOrder = SortingOrder;
        } else if (engine::render::SpriteRenderer* body =
                       parent ? parent->GetComponent<engine::render::SpriteRenderer>() : nullptr) {
            // Read once, so the body needs its final order before this Start runs.
            r->sortingOrder = body->sortingOrder - 1;
        } else {
            r->sortingOrder = Constant::LayerOrder::Shadow_Road;
        }
    }

    if (!_parentCollider) {
        engine::Log::Errorf(
            "Shadow needs a BoxCollider as parent to work properly.Turning Shadow off");
        o.SetActive(false);
    } else if (!_meshRenderer) {
        engine::Log::Errorf("Shadow needs a MeshRenderer on its object.Turning Shadow off");
        o.SetActive(false);
    } else {
        // Draws the first quad even with realtime updates off; the shape then stays as it is until
        // UpdateShadow is called.
        UpdateShadow();
    }
}

void Shadow::Update() {
    if (DoRealtimeUpdate) UpdateShadow();
}

void Shadow::UpdateShadow() {
    UpdateShadow(ITrafficLevel::LightSourcePosition());
}

void Shadow::UpdateShadow(engine::Vec3 lightPos) {
    engine::GameObject* parent = Object().Parent();
    if (!parent) return;
    engine::Vec2 toLight = lightPos.XY() - parent->Position().XY();
    const float length = std::sqrt(toLight.x * toLight.x + toLight.y * toLight.y);
    // With the light exactly over the parent there is no direction. Zero avoids a division by zero
    // and gives a zero reach, so the quad has no area.
    const engine::Vec2 l =
        length > 0 ? engine::Vec2{toLight.x / length, toLight.y / length} : engine::Vec2{0, 0};
    const engine::Vec3 e = GetBoundEdge(engine::Vec3(l));
    const engine::Vec2 d = Object().InverseTransformDirection(l);
    const engine::Vec3 reach(d.x * ShadowLength, d.y * ShadowLength, 0);
    // The body side runs from -e to e through the parent's origin. Subtracting the reach moves the
    // far side away from the light, because the direction points towards it.
    pos[0] = engine::Vec3(-e.x, -e.y, -e.z);
    pos[1] = e;
    pos[2] = engine::Vec3(-e.x - reach.x, -e.y - reach.y, 0);
    pos[3] = engine::Vec3(e.x - reach.x, e.y - reach.y, 0);
    if (engine::render::MeshRenderer* r = _meshRenderer.Get())
        r->vertices.assign(pos.begin(), pos.end());
}

engine::Vec3 Shadow::GetBoundEdge(engine::Vec3 lightDir) const {
    const engine::physics::BoxCollider2D* box = _parentCollider.Get();
    const engine::GameObject* parent = Object().Parent();
    if (!box || !parent) return {};
    const float a = box->Size().x;
    const float b = box->Size().y;
    const float lambda = std::atan2(lightDir.y, lightDir.x);
    const engine::Vec2 right = parent->Right();
    float h = std::atan2(right.y, right.x) * Constant::RadToDeg;
    // Adding 180 degrees flips the sign of both sine and cosine, so the result becomes the
    // opposite point. The quad uses both points, so its outline stays the same.
    if (h < 0) h += 180.0f;
    const float theta = (h - lambda * Constant::RadToDeg) * engine::kPi / 180.0f;
    // (sin, cos) of theta is the perpendicular to the light in the box's frame. At least one of
    // the two exceeds 0.48 in size, so the clamp puts the point on a slightly shrunken outline.
    // For a 1 by 2 box with its right axis at 0 degrees and the light at 45, theta is -45 and the
    // point is the corner (-0.48, 0.96).
    const float x = std::clamp(a * std::sin(theta), -kEdgeLimit * a, kEdgeLimit * a);
    const float y = std::clamp(b * std::cos(theta), -kEdgeLimit * b, kEdgeLimit * b);
    return {x, y, 0};
}

void Shadow::Validate(engine::scene::ValidationContext& ctx) const {
    if (!Object().GetComponent<engine::render::MeshRenderer>())
        ctx.Report("", "a shadow needs a MeshRenderer on its own object");
    const engine::GameObject* parent = Object().Parent();
    if (!parent || !parent->GetComponent<engine::physics::BoxCollider2D>())
        ctx.Report("", "a shadow needs a BoxCollider2D on its parent");
}

}  // namespace Veloran
