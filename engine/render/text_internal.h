#pragma once
// Shared between the font providers and the text layout.
#include <memory>

#include "engine/render/render.h"

namespace engine::render::text_detail {

/// The font provider in use: the one set on the current engine, else the system's.
FontProvider& Provider();
/// The current engine's provider slot (null: the system's provider).
std::unique_ptr<FontProvider>& ProviderSlot();

}  // namespace engine::render::text_detail
