#pragma once
// The show and hide operations shared by the in-level screens.

namespace Veloran {

class IGameUI {
  public:
    virtual ~IGameUI() = default;
    /// Shows the screen.
    virtual void ActivateUI() = 0;
    /// Hides the screen.
    virtual void DeactivateUI() = 0;
};

}  // namespace Veloran
