#pragma once
// The car templates of a level: the main template and the other templates with the chance each
// one has within its block of draws (see GameManager::CreateCar).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

struct CarsSpawnData {
    /// One other car template and its chance within its block of draws (0 to 1).
    struct Other {
        std::shared_ptr<const engine::Template> Template;
        float Probabilty = 0;

        /// "{name}({probability})" when the template is set, else "".
        std::string ToString() const;

        static void Describe(engine::scene::FieldList<Other>& f) {
            f.Field("Template", &Other::Template);
            f.Field("Probabilty", &Other::Probabilty);
        }
    };

    /// The main car template (carries a disabled Cars component).
    std::shared_ptr<const engine::Template> Main;
    std::vector<Other> otherCars;

    /// The template index of a draw `a` from 1 to 100 * otherCars.size() + 100: 0 (Main) for
    /// 1..100; otherwise block k = ceil(a / 100) picks otherCars[k - 2] when the hundredths of
    /// the draw (a mod 100, over 100) are at most its Probabilty, else Main.
    int TemplateIndexForDraw(int a) const;

    /// The template of a template index: 0 is Main, k >= 1 the Template of otherCars[k - 1].
    /// Null when the index is out of range or the slot is empty.
    const engine::Template* TemplateAt(int index) const;

    static void Describe(engine::scene::FieldList<CarsSpawnData>& f) {
        f.Field("Main", &CarsSpawnData::Main);
        f.Field("otherCars", &CarsSpawnData::otherCars);
    }
};

}  // namespace Veloran
