#pragma once
// Single-instance base of the game's managers. Every instance sets the class-wide Instance when
// it is created, so the last one created is the one reached; nothing is destroyed. A subclass
// with its own creation step calls Init() itself, first thing.
#include "engine/core/core.h"

namespace ViruVeveva {

template <typename T>
class Singleton : public engine::Component {
  public:
    /// The last created instance, or null once it was destroyed (with its scene).
    static T* Instance() { return instance.Get(); }

    void OnCreate() override { Init(); }

  protected:
    void Init() { instance = static_cast<T*>(this); }

  private:
    static inline engine::Ref<T> instance;
};

}  // namespace ViruVeveva
