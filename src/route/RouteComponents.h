#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the route's component types: the circuit, the progress tracker and the waypoint follower.
void RegisterRouteComponents(ComponentRegistry& registry);

}  // namespace velmora
