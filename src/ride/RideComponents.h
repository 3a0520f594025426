#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the ride scene's component types.
void RegisterRideComponents(ComponentRegistry& registry);

}  // namespace velmora
