#pragma once
// What animation tracks and tweens write through: a colour, a named sprite, named float
// properties. SpriteRenderer, Image and Text implement the first two; a component of the
// game's own implements whichever it needs.
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine::anim {

// ---- targets that animation tracks and tweens write through ----

/// Something with a colour (sprite, UI graphic, text). Implement on a component.
class ColorTarget {
  public:
    virtual ~ColorTarget() = default;
    virtual Color GetColor() const = 0;
    virtual void SetColor(Color c) = 0;
};

/// Something that shows a named sprite. Implement on a component.
class SpriteTarget {
  public:
    virtual ~SpriteTarget() = default;
    virtual void SetSprite(const std::string& spriteName) = 0;
};

/// Something with named float properties (a material). Implement on a component.
class FloatPropertyTarget {
  public:
    virtual ~FloatPropertyTarget() = default;
    virtual float GetFloat(std::string_view property) const = 0;
    virtual void SetFloat(std::string_view property, float value) = 0;
};

}  // namespace engine::anim
