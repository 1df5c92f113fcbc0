#pragma once
// Lets animation tracks and tweens reach a UI graphic: colour and alpha tracks write the
// graphic's colour on the same object, sprite tracks load the named sprite ("Sprites/UI/Star")
// into the image there.
#include <string>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace Veloran {

class UIGraphicTarget : public engine::Component,
                        public engine::anim::ColorTarget,
                        public engine::anim::SpriteTarget {
  public:
    engine::Color GetColor() const override;
    void SetColor(engine::Color c) override;
    void SetSprite(const std::string& spriteName) override;
};

ENGINE_COMPONENT(UIGraphicTarget);

}  // namespace Veloran
