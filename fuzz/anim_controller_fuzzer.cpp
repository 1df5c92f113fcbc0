// Animation controllers: any text either parses or logs one line; a parsed controller plays on
// an object with a child for every track path, through triggers, state jumps and odd steps.
#include <cmath>
#include <set>

#include "engine/anim/anim.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "fuzz_support.h"

using namespace engine;

namespace {

// Plays each parsed controller on a throwaway object tree inside one engine that is built on the
// first input that parses and then shared by later ones. The track paths are gathered first,
// MakePath turns them into children that each carry a FunctionTarget, and the Animator is added
// once that tree stands. Since the engine outlives the input, each full run ends by destroying its
// root and running a zero-length frame.
Engine& TheEngine() {
    static Engine* e = [] {
        auto* made = new Engine();
        made->AddSystem<anim::AnimationSystem>();
        return made;
    }();
    return *e;
}

// Every target an animator writes through, on `o`.
void AddTarget(GameObject* o) {
    auto* t = o->AddComponent<anim::FunctionTarget>();
    t->setColor = [](Color c) {
        fuzz::Check(std::isfinite(c.r) && std::isfinite(c.a), "animated colours are numbers");
    };
}

// The object at `path` below `root` ("a/b"), made on the way.
GameObject* MakePath(Engine& e, GameObject* root, const std::string& path) {
    GameObject* at = root;
    size_t start = 0;
    // The test is <= so a trailing slash still yields a last, empty name: "a/" gives "a", then
    // start equals the size 2 and "" follows. For "a/b" start goes 0, 2, 4 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(start, end - start);
        GameObject* next = nullptr;
        // Reusing a child of the same name lets "a/b" and "a/c" share one "a" instead of growing
        // twins.
        for (GameObject* c : at->Children())
            if (c->Name() == name) next = c;
        if (!next) {
            next = e.CreateObject(name, at);
            AddTarget(next);
        }
        at = next;
        start = end + 1;
    }
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    engine::platform::Resources::SetContentRoot(VELORAN_CONTENT_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto controller = anim::Controller::Parse(fuzz::AsText(data, size), "fuzz input");
    if (!controller) return 0;

    Engine& e = TheEngine();
    GameObject* root = e.CreateObject("Animated");
    AddTarget(root);
    std::set<std::string> paths;
    // The set drops duplicates and stops at 32 paths, so tracks beyond that play without a child
    // made for them. Empty paths are left out because MakePath would answer one with a nameless
    // child.
    for (const anim::Layer& layer : controller->Layers())
        for (const anim::State& state : layer.states)
            for (const anim::Track& track : state.tracks)
                if (!track.path.empty() && paths.size() < 32) paths.insert(track.path);
    for (const std::string& p : paths) MakePath(e, root, p);

    auto* animator = root->AddComponent<anim::Animator>(controller);
    for (float dt : {0.0f, 0.016f, 0.5f, 3.0f, 1e6f}) animator->Advance(dt);
    for (const std::string& trigger : controller->TriggerNames()) {
        animator->SetTrigger(trigger);
        animator->Advance(0.02f);
    }
    for (size_t l = 0; l < controller->Layers().size(); ++l) {
        for (const anim::State& state : controller->Layers()[l].states) {
            animator->Play(state.name, static_cast<int>(l), 0.5f);
            animator->Advance(0.25f);
            const float t = animator->NormalizedTime(static_cast<int>(l));
            fuzz::Check(std::isfinite(t) && t >= 0, "normalized time is a number from 0 up");
        }
    }
    root->SetActive(false);
    root->SetActive(true);
    animator->Advance(0.1f);
    e.Destroy(root);
    e.Frame(0);
    return 0;
}
