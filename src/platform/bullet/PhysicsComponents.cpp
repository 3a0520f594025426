/*
 * Maps component names to collider types and lists the fields that can be set on each by name.
 */
#include "platform/bullet/PhysicsComponents.h"

#include "platform/bullet/BoxCollider.h"
#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/TerrainCollider.h"

namespace velmora {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    // isTrigger is declared in Collider, so its address is a bool Collider::*; the cast makes it a
    // member pointer of BoxCollider.
    registry.Register<BoxCollider>("BoxCollider")
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size)
        .Field("isTrigger", static_cast<bool BoxCollider::*>(&BoxCollider::isTrigger));
    registry.Register<MeshCollider>("MeshCollider")
        .Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles, FieldLimits::AtLeast(0));
    // The height grid comes from the terrain component in code.
    registry.Register<TerrainCollider>("TerrainCollider");
}

}  // namespace velmora
