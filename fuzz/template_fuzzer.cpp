// Templates: any text, placed beside the packaged templates (so it may name them, or itself),
// either gives a template that builds and is destroyed again, or is refused with a reason.
#include "engine/core/core.h"
#include "engine/scene/scene.h"
#include "engine/systems/systems.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    engine::scene::RegisterBuiltinComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Engine* e = [] {
        auto* made = new engine::Engine();
        engine::AddSystems(*made);
        return made;
    }();
    fuzz::WriteFile(fuzz::ContentMirror() / "Templates" / "Fuzz.json", fuzz::AsText(data, size));
    // Templates are cached by a content folder: a fresh one reads this input.
    engine::scene::Content content(fuzz::ContentMirror().string());

    engine::scene::ProblemList problems;
    auto t = content.LoadTemplate("Templates/Fuzz", &problems);
    fuzz::Check(t != nullptr || !problems.empty(), "a refused template comes with a reason");
    if (!t) return 0;
    e->BeginBatch();
    t->Build(*e, nullptr);
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* r : e->Roots())
        if (!r->IsDestroyed()) roots.push_back(r);
    for (engine::GameObject* r : roots) e->Destroy(r);
    e->EndBatch();
    e->Frame(0);
    return 0;
}
