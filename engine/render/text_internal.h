#pragma once
// Shared between the font providers and the text layout.
#include <memory>

#include "engine/render/render.h"

namespace engine::text_detail {

/// The font provider in use (the system's unless one was set).
FontProvider& Provider();
/// The provider slot itself (null until first use or after a reset).
std::unique_ptr<FontProvider>& ProviderSlot();

}  // namespace engine::text_detail
