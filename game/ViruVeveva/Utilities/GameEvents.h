#pragma once
// A tiny observer of what the game does, for tools that watch a level from outside (the
// simulator's event log). Game code calls
//     GameEvents::Emit("game", "OnCarFinish", "crossed", n, "status", "Success");
// with the fields as flat key, value pairs (keys are string literals; values are bools, numbers
// or strings). Nothing is built and nothing is called while no listener is set: Emit returns at
// once on a null listener, before its fields are converted.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ViruVeveva {

/// One field value: null, a bool, an integer, a float or a string.
using GameEventValue = std::variant<std::nullptr_t, bool, int64_t, double, std::string>;

/// One event as the listener sees it; the fields keep the order they were given in.
struct GameEvent {
    std::string_view kind;
    std::string_view name;
    std::vector<std::pair<std::string_view, GameEventValue>> fields;

    /// The value of a field, or null when the event has none of that key.
    const GameEventValue* Find(std::string_view key) const;
};

class GameEvents {
  public:
    using Listener = std::function<void(const GameEvent&)>;

    /// Installs the listener (an empty function removes it). One listener at a time.
    static void SetListener(Listener l);
    static bool HasListener() { return active; }

    template <typename... Fields>
    static void Emit(std::string_view kind, std::string_view name, Fields&&... fields) {
        static_assert(sizeof...(Fields) % 2 == 0, "fields come as key, value pairs");
        if (!active) return;
        GameEvent e{kind, name, {}};
        e.fields.reserve(sizeof...(Fields) / 2);
        Collect(e, std::forward<Fields>(fields)...);
        Deliver(e);
    }

  private:
    static void Collect(GameEvent&) {}
    template <typename V, typename... Rest>
    static void Collect(GameEvent& e, std::string_view key, V&& value, Rest&&... rest) {
        e.fields.emplace_back(key, ToValue(std::forward<V>(value)));
        Collect(e, std::forward<Rest>(rest)...);
    }

    template <typename V>
    static GameEventValue ToValue(V&& v) {
        using T = std::decay_t<V>;
        if constexpr (std::is_same_v<T, bool>) {
            return GameEventValue(v);
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return GameEventValue(nullptr);
        } else if constexpr (std::is_enum_v<T>) {
            return GameEventValue(static_cast<int64_t>(v));
        } else if constexpr (std::is_integral_v<T>) {
            return GameEventValue(static_cast<int64_t>(v));
        } else if constexpr (std::is_floating_point_v<T>) {
            return GameEventValue(static_cast<double>(v));
        } else {
            return GameEventValue(std::string(std::string_view(v)));
        }
    }

    static void Deliver(const GameEvent& e);

    static inline bool active = false;
};

}  // namespace ViruVeveva
