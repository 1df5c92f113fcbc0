#pragma once
// The systems of an engine, added in the one order they run in (systems run in the order they
// were added):
//   1. physics world      fixed steps and their trigger and contact callbacks
//   2. animation          animators, after the updates
//   3. tweens
//   4. object pool
//   5. audio              the mixer (a null mixer tracks every source without a device)
//   6. cloud              only when a cloud store is given
//   7. renderer           only when a display is asked for
//   8. UI                 reads input and draws above the world
// Every engine that runs systems is started by AddSystems: the game, the simulator, the tools,
// tests and benchmarks. Nothing adds a system on first use.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/cloud/cloud.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

namespace engine {

struct SystemOptions {
    enum class Display {
        None,     // no renderer (the fastest simulation; the UI lays out without drawing)
        Backend,  // a renderer drawing through `renderBackend` (software rendering into memory)
        Window,   // a renderer without a backend yet: the window gives it one when it opens
    };
    Display display = Display::None;
    std::unique_ptr<render::RenderBackend> renderBackend;
    audio::AudioBackend audio = audio::AudioBackend::Null;
    std::unique_ptr<cloud::CloudSave> cloud;  // none: no cloud system
};

/// Adds every system to a new engine (one that has none yet) in the order above.
void AddSystems(Engine& engine, SystemOptions options = {});

}  // namespace engine
