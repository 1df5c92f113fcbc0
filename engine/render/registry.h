#pragma once
// The live renderer components and cameras (enabled and active), kept by the components
// themselves: they join on enable and leave on disable, so an engine without a Renderer system
// still knows its cameras for screen-to-world conversion.
#include <algorithm>
#include <vector>

#include "engine/render/render.h"

namespace engine {

template <typename T>
class LiveList {
  public:
    void Add(T* c) {
        Ref<T> r(c);
        if (std::find(items.begin(), items.end(), r) == items.end()) items.push_back(r);
    }
    void Remove(T* c) {
        Ref<T> r(c);
        auto it = std::find(items.begin(), items.end(), r);
        if (it != items.end()) items.erase(it);
    }
    /// The members that still resolve (a destroyed one reads as none and is skipped).
    const std::vector<T*>& Live() {
        scratch.clear();
        for (const Ref<T>& r : items)
            if (T* t = r.Get()) scratch.push_back(t);
        return scratch;
    }
    size_t Size() const { return items.size(); }

  private:
    std::vector<Ref<T>> items;
    std::vector<T*> scratch;
};

struct RenderRegistry {
    LiveList<SpriteRenderer> sprites;
    LiveList<MeshRenderer> meshes;
    LiveList<Camera> cameras;
    static RenderRegistry& Get();
};

}  // namespace engine
