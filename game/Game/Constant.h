#pragma once
// The fixed vocabulary a level shares: draw orders, animation trigger and state ids, tag
// strings, the car collision layer masks and the fader's image indexes. The derived values are
// computed once, on first use, from the base ones.
#include <cstdint>

namespace Veloran {

struct Constant {
    /// Radians to degrees as the level's headings are computed: the seven-digit value, one
    /// float step above engine::kRadToDeg. Car headings, spawn rotations and shadows use it, so
    /// their angles stay what they were authored and recorded with.
    static constexpr float RadToDeg = 57.29578f;

    struct LayerOrder {
        static constexpr int Road = 1;
        static constexpr int Bridge = 11;
        static constexpr int Car_Road = 6;
        static constexpr int Car_Bridge = 16;
        static constexpr int Shadow_Road = Road + 1;
        static constexpr int Shadow_Bridge = Bridge + 1;
        static constexpr int Status_Road = Car_Road + 1;
        static constexpr int Status_Bridge = Car_Bridge + 1;
        static constexpr int TrafficLight_Road = Road + 9;
        static constexpr int TrafficLight_Bridge = Bridge + 9;
        static constexpr int Airplane = TrafficLight_Bridge + 1;
    };

    /// Animation ids of the names the code fires (the animation system's name-to-id function).
    struct Animations {
        static int Light_Yellow();
        static int Light_Red();
        static int Light_Green();
        static int TrainLight_Toggle();

        struct CarStatus {
            static int Null();
            static int Moving();
            static int Waiting();
            static int VIP();
            static int Breakdown();
            static int Breadown_Start();
            static int Breakdown_Tag();
            static int Crashed();
            static int Crashed_Start();
            static int Tick();
            /// Trigger and state: the car has turned angry.
            static int Angry();
        };

        struct UI {
            static int Progress_Gain();
            static int Progress_Lose();
            static int UI_Cross();
        };
    };

    struct Tags {
        static constexpr const char* Vehicle = "Vehicle";
        static constexpr const char* ExtraVehicle = "ExtraVehicle";
        static constexpr const char* LayerChanger = "Change";
        static constexpr const char* RoadEnd = "RoadEnd";
        static constexpr const char* TrafficLight = "TrafficLight";
        static constexpr const char* TrafficLightLeave = "TrafficLight_Leave";
        static constexpr const char* TrafficLightCenter = "TrafficLight_Center";
        static constexpr const char* TickState = "NearEnd";
        static constexpr const char* CarZoom = "CarZoom";
    };

    /// Physics layer masks, resolved by layer name on first use.
    struct LayerMasks {
        static uint32_t CollisionLayer1();
        static uint32_t CollisionLayer2();
    };

    struct FadeImages {
        static constexpr int White = 0;
        static constexpr int Purple = 1;
        static constexpr int Green = 2;
        static constexpr int Orange = 3;
    };
};

}  // namespace Veloran
