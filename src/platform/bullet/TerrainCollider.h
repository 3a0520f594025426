#pragma once

#include <vector>

#include "platform/bullet/Collider.h"
#include "platform/math/Vector2.h"

namespace velmora {

/// A height-field collider for a terrain. The terrain component hands over its grid in code with
/// SetHeights; until then the collider is empty. The grid's first sample sits at the object's origin and
/// the grid extends along the object's +x and +z, as a terrain does; it turns and scales with the object.
class TerrainCollider : public Collider {
public:
    ~TerrainCollider() override;

    /// Replaces the height grid: `columns` samples along x by `rows` samples along z (each at least 2),
    /// `heights` row by row (`heights[z * columns + x]`, local y in world units before the object's scale),
    /// `cellSize` the spacing of the samples along x and z. A collider already in a world rebuilds at
    /// once. A grid that does not fit its counts, or with a height that is not finite, leaves the collider
    /// empty with a warning in the log.
    void SetHeights(int columns, int rows, std::vector<float> heights, Vector2 cellSize);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    /// Spacing of the samples along x and z, local units.
    Vector2 cellSize() const { return cellSize_; }
    /// Height of sample (x, z), local units; 0 outside the grid.
    float HeightAt(int x, int z) const;
    /// The samples, row by row (z), each row `columns()` long.
    const std::vector<float>& heights() const { return heights_; }

protected:
    std::unique_ptr<btCollisionShape> BuildShape(std::string& problem) override;
    Vector3 ShapeOffset() const override;
    Vector3 ShapeScaling(Vector3 worldScale) const override;

private:
    int columns_ = 0;
    int rows_ = 0;
    Vector2 cellSize_{1.0f, 1.0f};
    // Bullet reads the heights from here for as long as the shape lives.
    std::vector<float> heights_;
    float minHeight_ = 0.0f;
    float maxHeight_ = 0.0f;
};

}  // namespace velmora
