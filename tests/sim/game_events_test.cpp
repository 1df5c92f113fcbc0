// GameEvents: fields reach the listener in order and with their kinds; without a listener
// nothing is converted.
#include "ViruVeveva/Utilities/GameEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ViruVeveva::GameEvent;
using ViruVeveva::GameEvents;

/// Counts how often it is turned into text.
struct Counted {
    // Shared by all instances, so a test resets it before counting.
    static inline int conversions = 0;
    // Implicit, so Emit can take the object wherever it takes text.
    operator std::string_view() const {
        ++conversions;
        return "counted";
    }
};

// Green is 2 and not 1, so passing on the position instead of the value would be noticed.
enum class Colour { Red = 0, Green = 2 };

TEST(GameEvents, FieldsArriveInOrderWithTheirKinds) {
    std::vector<std::string> seen;
    GameEvent copy;
    std::vector<std::pair<std::string, ViruVeveva::GameEventValue>> fields;
    GameEvents::SetListener([&](const GameEvent& e) {
        // Copied into strings that stay valid after the callback returns.
        seen.push_back(std::string(e.kind) + "/" + std::string(e.name));
        fields.assign(e.fields.begin(), e.fields.end());
    });
    const std::string lane = "Lane 1";
    // After kind and name the arguments alternate between key and value. Integers and enums arrive
    // as int64_t, floats as double, and strings and literals as std::string.
    GameEvents::Emit("car", "spawn", "car", 42, "lane", lane, "vip", false, "speed", 1.5f, "colour",
                     Colour::Green, "template", "Car_Main");
    // The listener holds references to locals of this test, so it must go before they do.
    GameEvents::SetListener(nullptr);
    ASSERT_EQ(seen, std::vector<std::string>{"car/spawn"});
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0].first, "car");
    // std::get throws when the variant holds another kind, so these lines check kind and value
    // together.
    EXPECT_EQ(std::get<int64_t>(fields[0].second), 42);
    EXPECT_EQ(std::get<std::string>(fields[1].second), "Lane 1");
    EXPECT_EQ(std::get<bool>(fields[2].second), false);
    EXPECT_DOUBLE_EQ(std::get<double>(fields[3].second), 1.5);
    EXPECT_EQ(std::get<int64_t>(fields[4].second), 2);
    EXPECT_EQ(fields[5].first, "template");
    EXPECT_EQ(std::get<std::string>(fields[5].second), "Car_Main");
}

TEST(GameEvents, NoListenerNoWork) {
    Counted::conversions = 0;
    GameEvents::SetListener(nullptr);
    EXPECT_FALSE(GameEvents::HasListener());
    GameEvents::Emit("game", "OnCarFinish", "who", Counted{});
    EXPECT_EQ(Counted::conversions, 0);

    int calls = 0;
    GameEvents::SetListener([&](const GameEvent& e) {
        ++calls;
        ASSERT_NE(e.Find("who"), nullptr);
        EXPECT_EQ(std::get<std::string>(*e.Find("who")), "counted");
        EXPECT_EQ(e.Find("nobody"), nullptr);
    });
    GameEvents::Emit("game", "OnCarFinish", "who", Counted{});
    GameEvents::SetListener(nullptr);
    GameEvents::Emit("game", "OnCarFinish", "who", Counted{});
    EXPECT_EQ(calls, 1);
    // Three events were sent but only one had a listener, and looking the field up twice did not
    // convert it again.
    EXPECT_EQ(Counted::conversions, 1);
}

}  // namespace
