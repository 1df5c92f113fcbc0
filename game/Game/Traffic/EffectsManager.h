#pragma once
// Short-lived pulse effects: a green pulse for something good, a red one for something cleared
// or lost. Each pulse is a copy of its template from the object pool, returned after
// PulseLifetime seconds of game time.
#include <memory>

#include "ViruVeveva/Singleton.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class EffectsManager : public ViruVeveva::Singleton<EffectsManager> {
  public:
    static constexpr float PulseLifetime = 1.0f;

    // ---- authored ----
    std::shared_ptr<const engine::Template> PulseGreen;
    std::shared_ptr<const engine::Template> PulseRed;

    /// Spawns the green (`positive`) or red pulse at `position`, without rotation, and returns
    /// it to the pool PulseLifetime seconds later. A missing template logs one warning line.
    /// Answers the pulse object, or null.
    engine::GameObject* CreatePulse(engine::Vec3 position, bool positive);

    static void Describe(engine::scene::FieldList<EffectsManager>& f) {
        f.Field("PulseGreen", &EffectsManager::PulseGreen);
        f.Field("PulseRed", &EffectsManager::PulseRed);
    }
};

}  // namespace Veloran
