#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the start-up scene's components: `TestScene`, `ProgressBar`, `Frame03`.
void RegisterLoadingComponents(ComponentRegistry& registry);

}  // namespace velmora
