#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// What a window draws for its object: a named built-in shape in a colour, sized before the object's own
/// scale. Headless it draws nothing. Shapes: "Box" (unit cube times `size`, centred), "Plane" (`size.x` by
/// `size.z` in the object's x-z plane), "Sphere" (diameter `size`), "Globe" (radius `size.x`, an earth
/// texture), "Bicycle" and "Rider" (animated by an `Animator` on the same object), "Boat" (scaled by `size`), "Banner"
/// (a finish-line arch), "Pier" (a wooden pier `size.x` wide, out along +z for `size.z`), "Farm" (a farmhouse,
/// a barn and a silo, walls in the colour), "Tower" (a stone lookout tower, stone in the colour), "Terrain" (the
/// `TerrainCollider` grid of the object), "Mesh" (the `MeshCollider` triangles of the object). An unknown shape draws
/// nothing.
class Model : public Component {
public:
    ~Model() override;

    /// The shape's name, as listed above.
    std::string shape;
    /// Main colour of the shape (the tint of the built-in models that have several colours).
    Color color = Color::White();
    /// Size in the object's local units, before the object's scale.
    Vector3 size{1.0f, 1.0f, 1.0f};
    /// How much of the shape covers what is behind it, 0..1: below 1 the whole shape is drawn see-through
    /// (a ghost), whatever the colours of its parts.
    float opacity = 1.0f;
};

}  // namespace velmora
