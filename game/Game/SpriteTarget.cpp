/*
 * Connects an object's animation target to its SpriteRenderer through callbacks that load sprites
 * by folder plus name and read or write the colour.
 */
#include "Game/SpriteTarget.h"

#include "engine/anim/anim.h"
#include "engine/render/render.h"

namespace Veloran {

void GiveSpriteTarget(engine::GameObject& object, const std::string& spriteFolder) {
    engine::SpriteRenderer* renderer = object.GetComponent<engine::SpriteRenderer>();
    if (!renderer || object.GetComponent<engine::anim::SpriteTarget>()) return;
    engine::Ref<engine::SpriteRenderer> ref(renderer);
    auto* target = object.AddComponent<engine::anim::FunctionTarget>();
    // The folder is joined to the name as is, so it must end in a slash. The Ref makes the
    // callback do nothing once the renderer is gone.
    target->setSprite = [ref, spriteFolder](const std::string& name) {
        if (engine::SpriteRenderer* r = ref.Get())
            r->sprite = engine::SpriteLibrary::Get().Load(spriteFolder + name);
    };
    target->getColor = [ref] { return ref ? ref->color : engine::Color::White(); };
    target->setColor = [ref](engine::Color c) {
        if (engine::SpriteRenderer* r = ref.Get()) r->color = c;
    };
}

}  // namespace Veloran
