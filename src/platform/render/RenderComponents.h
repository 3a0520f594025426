#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the rendering component types (cameras, animators, ...) that scenes may name.
void RegisterRenderComponents(ComponentRegistry& registry);

}  // namespace velmora
