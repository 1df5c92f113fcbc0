/*
 * Takes a pulse from the object pool and schedules its return, so the caller need not hand it
 * back.
 */
#include "Game/Traffic/EffectsManager.h"

#include "ViruVeveva/Helper.h"
#include "engine/core/log.h"
#include "engine/pool/pool.h"

namespace Veloran {

ENGINE_COMPONENT(EffectsManager);

engine::GameObject* EffectsManager::CreatePulse(engine::Vec3 position, bool positive) {
    const std::shared_ptr<const engine::Template>& t = positive ? PulseGreen : PulseRed;
    if (!t) {
        engine::Log::Warningf("EffectsManager: no {} pulse template", positive ? "green" : "red");
        return nullptr;
    }
    engine::GameObject* pulse = engine::pool::ObjectPool::Get().Spawn(*t, position, 0.0f);
    if (!pulse) return nullptr;
    // The delayed callback keeps a reference instead of the raw pointer, so a pulse that is gone
    // by then is skipped.
    engine::ObjectRef ref(pulse);
    ViruVeveva::Helper::WaitAndDo(PulseLifetime, [ref] {
        if (engine::GameObject* o = ref.Get()) engine::pool::ObjectPool::Get().Return(*o);
    });
    return pulse;
}

}  // namespace Veloran
