#pragma once

#include "platform/bullet/Collider.h"

namespace velmora {

/// A box collider: `size` (edge lengths) around `center`, both in the object's local space, turned and
/// scaled with the object (the absolute value of the object's scale). Changes to `center` and `size` take
/// effect at the next sync.
class BoxCollider : public Collider {
public:
    ~BoxCollider() override;

    /// Centre of the box in the object's local space.
    Vector3 center{0.0f, 0.0f, 0.0f};
    /// Edge lengths of the box in the object's local space.
    Vector3 size{1.0f, 1.0f, 1.0f};

protected:
    std::unique_ptr<btCollisionShape> BuildShape(std::string& problem) override;
    Vector3 ShapeOffset() const override { return center; }
    Vector3 ShapeScaling(Vector3 worldScale) const override;
    bool ShapeOutdated() const override;

private:
    Vector3 builtSize_{};
};

}  // namespace velmora
