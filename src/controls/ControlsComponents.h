#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the headset-control component types: BackOVR, TriggerOVR, LookAtCam.
void RegisterControlsComponents(ComponentRegistry& registry);

}  // namespace velmora
