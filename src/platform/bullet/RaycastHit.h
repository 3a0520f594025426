#pragma once

#include "platform/math/Vector3.h"

namespace velmora {

class Collider;

/// The closest surface a ray cast found. Copied by value; `collider` is valid while that collider lives
/// (until its object is destroyed), so do not keep the record across frames.
struct RaycastHit {
    /// World position of the hit, on the surface.
    Vector3 point;
    /// Unit surface normal at the hit, world space, on the side the ray came from.
    Vector3 normal;
    /// Distance from the ray's origin to `point`, world units.
    float distance = 0.0f;
    /// The collider that was hit (a BoxCollider, MeshCollider or TerrainCollider component).
    Collider* collider = nullptr;
};

}  // namespace velmora
