#pragma once

#include "platform/engine/ComponentRegistry.h"

namespace velmora {

/// Registers the collider components (BoxCollider, MeshCollider, TerrainCollider) for scenes.
void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace velmora
