#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the bicycle's component types (BicyclePowerSim, BicycleSplineController, GearShift) for scenes.
void RegisterBicycleComponents(ComponentRegistry& registry);

}  // namespace velmora
