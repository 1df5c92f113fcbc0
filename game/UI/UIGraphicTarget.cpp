/*
 * Passes colours and sprites to the graphic or image looked up at each call; without one, reads
 * give white and writes do nothing.
 */
#include "UI/UIGraphicTarget.h"

#include "engine/render/render.h"

namespace Veloran {

engine::Color UIGraphicTarget::GetColor() const {
    const engine::Graphic* g = GetComponent<engine::Graphic>();
    return g ? g->color : engine::Color::White();
}

void UIGraphicTarget::SetColor(engine::Color c) {
    if (engine::Graphic* g = GetComponent<engine::Graphic>()) g->color = c;
}

void UIGraphicTarget::SetSprite(const std::string& spriteName) {
    // An empty name clears the sprite without asking the library.
    if (engine::Image* image = GetComponent<engine::Image>())
        image->sprite =
            spriteName.empty() ? nullptr : engine::SpriteLibrary::Get().Load(spriteName);
}

}  // namespace Veloran
