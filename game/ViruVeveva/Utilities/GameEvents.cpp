/*
 * Stores the one listener and hands events to it. SetListener updates the listener and the flag
 * Emit tests together, so the two agree.
 */
#include "ViruVeveva/Utilities/GameEvents.h"

namespace ViruVeveva {

namespace {
// Built on first call, so it is ready however early SetListener runs.
GameEvents::Listener& CurrentListener() {
    static GameEvents::Listener listener;
    return listener;
}
}  // namespace

const GameEventValue* GameEvent::Find(std::string_view key) const {
    for (const auto& f : fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

void GameEvents::SetListener(Listener l) {
    CurrentListener() = std::move(l);
    active = static_cast<bool>(CurrentListener());
}

void GameEvents::Deliver(const GameEvent& e) {
    if (CurrentListener()) CurrentListener()(e);
}

}  // namespace ViruVeveva
