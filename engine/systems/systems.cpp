/*
 * Registers the engine's systems in a fixed sequence, moving the cloud store and render backend
 * out of the by-value options and handing the UI the renderer, or null when no display was asked
 * for.
 */
#include "engine/systems/systems.h"

#include <cassert>

#include "engine/anim/anim.h"
#include "engine/cloud/cloud.h"
#include "engine/physics/physics.h"
#include "engine/pool/pool.h"
#include "engine/render/render.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace engine {

using namespace engine::render;

void AddSystems(Engine& e, SystemOptions options) {
    // The physics world is added on every path, so finding one means this engine was already set
    // up.
    assert(!e.FindSystem<physics::PhysicsWorld>() && "AddSystems runs once, on a new engine");
    e.AddSystem<physics::PhysicsWorld>(e);
    e.AddSystem<anim::AnimationSystem>();
    e.AddSystem<tween::TweenSystem>();
    e.AddSystem<pool::ObjectPool>();
    e.AddSystem<audio::AudioSystem>(options.audio);
    if (options.cloud) e.AddSystem<cloud::CloudSystem>(std::move(options.cloud));
    Renderer* renderer = nullptr;
    if (options.display == SystemOptions::Display::Backend)
        renderer = &e.AddSystem<Renderer>(std::move(options.renderBackend));
    else if (options.display == SystemOptions::Display::Window)
        renderer = &e.AddSystem<Renderer>();
    e.AddSystem<ui::UISystem>(e, renderer);
}

}  // namespace engine
