#pragma once
// A game event's fields as a JSON object (the simulator's event log and the browser page's
// test hook write the same lines).
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

#include "ViruVeveva/Utilities/GameEvents.h"

namespace veloran_boot {

inline nlohmann::ordered_json EventValueJson(const ViruVeveva::GameEventValue& v) {
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v);
    if (std::holds_alternative<int64_t>(v)) return std::get<int64_t>(v);
    if (std::holds_alternative<double>(v)) return std::get<double>(v);
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return nullptr;
}

inline nlohmann::ordered_json EventFieldsJson(const ViruVeveva::GameEvent& e) {
    nlohmann::ordered_json f = nlohmann::ordered_json::object();
    for (const auto& [key, value] : e.fields) f[std::string(key)] = EventValueJson(value);
    return f;
}

}  // namespace veloran_boot
