#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers every component type of the platform and the subsystems, so that scenes may name them.
void RegisterAllComponents(ComponentRegistry& registry);

/// A registry with every component type, built once.
const ComponentRegistry& AllComponents();

}  // namespace velmora
