#pragma once
// The game's way to the cloud-save provider: the engine's CloudSystem when one is installed.
// Without one there is no account: nothing is signed in, loads and pushes are skipped.
#include "engine/cloud/cloud.h"
#include "engine/core/core.h"

namespace Veloran::SavedData {

/// The provider of the current engine, or null when the engine has no cloud system.
inline engine::cloud::CloudSave* CloudProvider() {
    if (!engine::Engine::HasCurrent()) return nullptr;
    auto* system = engine::Engine::Current().FindSystem<engine::cloud::CloudSystem>();
    return system ? &system->Cloud() : nullptr;
}

}  // namespace Veloran::SavedData
