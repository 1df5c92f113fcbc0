#pragma once
// Shows a landscape map on a screen taller than wide turned a quarter: the camera turns so the
// map's long side runs along the screen's long side, and shows what a landscape screen as wide
// as this one is tall would show (the same half-height of the map, the same reach to its sides),
// so an upright phone sees the whole city instead of its middle third. The fit is made on the
// first frame and again whenever the screen changes shape; things that must read upright (car
// icons, light badges) follow `engine::render::Camera::UprightRotation()`.
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace ViruVeveva::Utilities {

class TurnUpright : public engine::Component {
  public:
    /// The camera's turn on an upright screen: the map's left side comes to the top.
    static constexpr float TurnDegrees = 90.0f;

    // ---- authored ----
    /// Half the length of the map's playable part along its long side (world units, from the
    /// camera's authored position); 0: no such part. It is kept on screen and clear of...
    float reach = 0;
    /// ...the band along the top of an upright screen that the HUD covers (a fraction of the
    /// screen's height).
    float topBand = 0;

    void Start() override;
    void Update() override;
    /// The half-height, turn and shift along the map's long side (towards its left end) for a
    /// screen of aspect `screenAspect` (width over height), for a camera authored with
    /// half-height `size` and turn `turn`.
    struct Fit {
        float size, turn, shift;
    };
    Fit FitFor(float size, float turn, float screenAspect) const;

    static void Describe(engine::scene::FieldList<TurnUpright>& f) {
        f.Field("reach", &TurnUpright::reach);
        f.Field("topBand", &TurnUpright::topBand);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    float authoredSize = 0, authoredTurn = 0;
    engine::Vec3 authoredPosition;
    int fittedWidth = 0, fittedHeight = 0;
    void Apply();
};

ENGINE_COMPONENT(TurnUpright);

}  // namespace ViruVeveva::Utilities
