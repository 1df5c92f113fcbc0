#pragma once
// The live renderer components and cameras (enabled and active), kept by the components
// themselves: they join on enable and leave on disable, so an engine without a Renderer system
// still knows its cameras for screen-to-world conversion.
#include <algorithm>
#include <vector>

#include "engine/render/render.h"

namespace engine::render {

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
    /// The members that still resolve; one that reads as none (destroyed without a disable
    /// call reaching the list) is dropped.
    const std::vector<T*>& Live() {
        scratch.clear();
        size_t keep = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (T* t = items[i].Get()) {
                scratch.push_back(t);
                items[keep++] = items[i];
            }
        items.resize(keep);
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
    uint64_t nextRank = 1;  // creation rank of the next renderer
    /// The current engine's registry (engine::Engine::Context).
    static RenderRegistry& Get();
};

}  // namespace engine::render
