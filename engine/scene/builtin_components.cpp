// Registers the components of the engine's other subsystems with the scene registry.
#include "engine/scene/scene.h"

namespace engine::scene {

void RegisterBuiltinComponents() {}

}  // namespace engine::scene
