#pragma once
// Lets an object's animation state machine set the picture and colour of its sprite: the
// controllers name pictures by short name, looked up under one sprite folder.
#include <string>

#include "engine/core/core.h"

namespace Veloran {

/// Gives `object` an animation target that drives its SpriteRenderer, loading picture names
/// from `spriteFolder` (e.g. "Sprites/Cars/"). Does nothing when the object has no sprite or
/// already has a sprite target.
void GiveSpriteTarget(engine::GameObject& object, const std::string& spriteFolder);

}  // namespace Veloran
