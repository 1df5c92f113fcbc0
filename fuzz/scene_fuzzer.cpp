// Scene files: any text, loaded as a scene of a content folder that has every packaged
// template, sprite and sound, either builds (with its problems listed) or is refused with a
// reason; what it built is then destroyed, as the content check does for every scene.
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
    static engine::scene::Content* content =
        new engine::scene::Content(fuzz::ContentMirror().string());
    static engine::Engine* e = [] {
        auto* made = new engine::Engine();
        engine::AddSystems(*made);
        return made;
    }();
    fuzz::WriteFile(fuzz::ContentMirror() / "Fuzz" / "input.scene.json", fuzz::AsText(data, size));

    engine::scene::ProblemList problems;
    e->BeginBatch();
    const bool built = content->LoadScene(*e, "Fuzz/input.scene.json", &problems);
    fuzz::Check(built || !problems.empty(), "a refused scene comes with a reason");
    for (const engine::scene::Problem& p : problems)
        fuzz::Check(!p.ToString().empty(), "every problem has a text");
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* r : e->Roots())
        if (!r->IsDestroyed()) roots.push_back(r);
    for (engine::GameObject* r : roots) e->Destroy(r);
    e->EndBatch();
    e->Frame(0);
    return 0;
}
