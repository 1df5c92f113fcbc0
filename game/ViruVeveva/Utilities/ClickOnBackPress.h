#pragma once
// Lets the device's back key (Escape on desktops) press the button on the same object, as a
// tap on it would.
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace ViruVeveva::UI {

class ClickOnBackPress : public engine::Component {
  public:
    void Update() override;
    void Validate(engine::scene::ValidationContext& ctx) const;
};

ENGINE_COMPONENT(ClickOnBackPress);

}  // namespace ViruVeveva::UI
