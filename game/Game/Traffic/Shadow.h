#pragma once
// A projected shadow: a quad on a mesh renderer of a child object that starts at the two points
// of the parent's box outline across the light direction and reaches ShadowLength units away
// from the light source. The texture coordinate v runs from 0 at the body to 1 at the far end.
//
// The shadow object carries the MeshRenderer (its vertices are the mesh); its parent carries the
// BoxCollider2D whose size shapes the quad. The renderer gets its own copy of its material, with
// alpha ShadowAlpha.
#include <array>
#include <memory>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Shadow : public engine::Behaviour {
  public:
    static constexpr float ShadowLength = 5.0f;
    static constexpr float ShadowAlpha = 0.3f;
    /// The gradient of the shared shadow material (dark at the body, clear at the far end).
    static constexpr const char* GradientSprite = "Sprites/Effects/ShadowGradient";

    // ---- authored ----
    int SortingOrder = 2;
    /// Use Shadow defined above
    bool UseCustomSortingOrder = false;
    /// Update in Realtime
    bool DoRealtimeUpdate = true;

    engine::render::MeshRenderer* meshRenderer() const { return _meshRenderer.Get(); }
    /// This shadow's own copy of the renderer's material (a spare one while it has no
    /// renderer).
    engine::render::Material& material();
    engine::physics::BoxCollider2D* parentCollider() const { return _parentCollider.Get(); }
    /// The current quad in the shadow object's local coordinates.
    const std::array<engine::Vec3, 4>& Vertices() const { return pos; }

    /// Recomputes the quad for the level controller's light source.
    void UpdateShadow();
    /// Recomputes the quad for a light at `lightPos` (world).
    void UpdateShadow(engine::Vec3 lightPos);
    /// The point of the parent's box outline across the light direction `lightDir` (world,
    /// unit), in the parent's local frame, kept just inside the box.
    engine::Vec3 GetBoundEdge(engine::Vec3 lightDir) const;
    /// Alpha ShadowAlpha on the material once it exists (after a fade-out made it clear).
    void FixAplha();

    /// A black material with the shadow gradient, shared by shadows built in code.
    static std::shared_ptr<engine::render::Material> DefaultMaterial();

    void Start() override;
    void Update() override;

    static void Describe(engine::scene::FieldList<Shadow>& f) {
        f.Field("SortingOrder", &Shadow::SortingOrder);
        f.Field("UseCustomSortingOrder", &Shadow::UseCustomSortingOrder);
        f.Field("DoRealtimeUpdate", &Shadow::DoRealtimeUpdate);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    engine::Ref<engine::render::MeshRenderer> _meshRenderer;
    engine::Ref<engine::physics::BoxCollider2D> _parentCollider;
    engine::render::Material spare;
    bool hasMaterial = false;
    std::array<engine::Vec3, 4> pos{};
};

}  // namespace Veloran
