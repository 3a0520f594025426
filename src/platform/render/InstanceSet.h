#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// Many copies of a few built-in shapes (trees, bushes, lamp posts), drawn by instancing: each copy is a place,
/// a turn about the vertical and a size. Filled in code with SetInstances; headless it draws nothing. Copies
/// nearer the eye than `nearDistance` are drawn in full, farther ones as flat shapes turned toward the eye,
/// none beyond `farDistance`.
class InstanceSet : public Component {
public:
    enum class Shape : std::uint8_t { Pine = 0, Broadleaf = 1, Bush = 2, Lamp = 3 };
    static constexpr int ShapeCount = 4;

    struct Instance {
        /// Where the shape stands (its foot), in the object's local frame.
        Vector3 position;
        /// Turn about the vertical, degrees.
        float yaw = 0.0f;
        /// Size, 1 the shape's own (a pine about 11 m tall, a broadleaf 9 m, a bush 1.5 m, a lamp 5 m).
        float scale = 1.0f;
        Shape shape = Shape::Pine;
    };

    ~InstanceSet() override;

    /// Distance, metres, within which the copies are drawn in full, and beyond which they are not drawn.
    float nearDistance = 70.0f;
    float farDistance = 1600.0f;

    void SetInstances(std::vector<Instance> instances);
    const std::vector<Instance>& instances() const { return instances_; }
    /// How many copies of `shape` there are.
    std::size_t Count(Shape shape) const;
    /// Goes up with every SetInstances.
    std::uint64_t revision() const { return revision_; }

private:
    std::vector<Instance> instances_;
    std::uint64_t revision_ = 0;
};

}  // namespace velmora
