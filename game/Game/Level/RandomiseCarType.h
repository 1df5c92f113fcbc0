#pragma once
// Turns some of the scoring main-template cars into VIP (police) cars: from level 20 on, or in
// chaos mode, about one in ten; on level 20 the first eligible car always.
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class Cars;

class RandomiseCarType : public engine::Behaviour {
  public:
    static constexpr int First_VIP_Level = 20;
    static constexpr int VIPSpawnChance = 10;

    /// May make the car a VIP car (with NoAngry set).
    void TestCar(Cars& car);
    /// Level 20 or later, or chaos mode, and the car may be a VIP.
    bool CanSpawnVIP(const Cars& car) const;
    bool FirstVIP() const { return _firstVIP; }

    void Start() override;

  private:
    bool _firstVIP = false;
};

}  // namespace Veloran
