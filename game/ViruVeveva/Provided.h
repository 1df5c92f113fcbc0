#pragma once
// A seam between two parts of the game where the lower part declares an interface and a higher
// part implements it: the higher part says once, at start-up, how its live instance is found,
// and the lower part reaches that instance as the interface without naming its class.
namespace ViruVeveva {

template <typename Interface>
class Provided {
  public:
    using Finder = Interface* (*)();

    /// The live implementation, or null when there is none (or no part provides one).
    static Interface* Get() { return finder ? finder() : nullptr; }

    /// Names how the implementation is found; returns true so that a namespace-scope constant
    /// of the implementing file can make the call during static initialisation.
    static bool Provide(Finder f) {
        finder = f;
        return true;
    }

  private:
    static inline Finder finder = nullptr;
};

}  // namespace ViruVeveva
