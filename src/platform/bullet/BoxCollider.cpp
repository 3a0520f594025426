#include "platform/bullet/BoxCollider.h"

#include <btBulletCollisionCommon.h>

#include <cmath>

#include "platform/bullet/BulletConversions.h"

namespace velmora {

namespace {
Vector3 Absolute(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

BoxCollider::~BoxCollider() { ReleaseShape(); }

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(std::string& problem) {
    (void)problem;
    builtSize_ = size;
    // Bullet keeps the box's margin inside its half extents, so the surface is exactly where the size says.
    return std::make_unique<btBoxShape>(bullet::ToBullet(Absolute(size) * 0.5f));
}

Vector3 BoxCollider::ShapeScaling(Vector3 worldScale) const { return Absolute(worldScale); }

bool BoxCollider::ShapeOutdated() const {
    return size.x != builtSize_.x || size.y != builtSize_.y || size.z != builtSize_.z;
}

}  // namespace velmora
