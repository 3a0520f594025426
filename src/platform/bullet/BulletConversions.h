#pragma once

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

// Conversions between the engine's math types and Bullet's, for the sources of this folder only.
namespace velmora::bullet {

inline btVector3 ToBullet(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Both are Hamilton quaternions stored as (x, y, z, w).
inline btQuaternion ToBullet(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace velmora::bullet
