#include "platform/bullet/TerrainCollider.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

namespace velmora {

TerrainCollider::~TerrainCollider() { ReleaseShape(); }

void TerrainCollider::SetHeights(int columns, int rows, std::vector<float> heights, Vector2 cellSize) {
    // A shape exists only while the collider is in a world, and ShapeChanged rebuilds it from the new
    // grid before any query can read the old one.
    columns_ = columns;
    rows_ = rows;
    heights_ = std::move(heights);
    cellSize_ = cellSize;
    ShapeChanged();
}

float TerrainCollider::HeightAt(int x, int z) const {
    if (x < 0 || z < 0 || x >= columns_ || z >= rows_ || heights_.size() != std::size_t(columns_) * rows_) return 0.0f;
    return heights_[std::size_t(z) * columns_ + x];
}

std::unique_ptr<btCollisionShape> TerrainCollider::BuildShape(std::string& problem) {
    if (columns_ < 2 || rows_ < 2) {
        problem = columns_ == 0 && rows_ == 0 ? "" : "a height grid needs at least 2 by 2 samples";
        return nullptr;
    }
    if (heights_.size() != std::size_t(columns_) * std::size_t(rows_)) {
        problem = "the height grid has " + std::to_string(heights_.size()) + " samples, not " +
                  std::to_string(columns_) + " x " + std::to_string(rows_);
        return nullptr;
    }
    if (!(cellSize_.x > 0.0f) || !(cellSize_.y > 0.0f) || !std::isfinite(cellSize_.x) || !std::isfinite(cellSize_.y)) {
        problem = "the cell size must be positive";
        return nullptr;
    }
    if (!std::all_of(heights_.begin(), heights_.end(), [](float h) { return std::isfinite(h); })) {
        problem = "the height grid has a height that is not a finite number";
        return nullptr;
    }
    auto [low, high] = std::minmax_element(heights_.begin(), heights_.end());
    minHeight_ = *low;
    maxHeight_ = *high;
    auto shape =
        std::make_unique<btHeightfieldTerrainShape>(columns_, rows_, heights_.data(), minHeight_, maxHeight_, 1, false);
    // Ray casts walk the grid chunk by chunk instead of cell by cell.
    shape->buildAccelerator();
    return shape;
}

Vector3 TerrainCollider::ShapeOffset() const {
    // Bullet centres a height field on its bounds; the grid's first sample belongs at the object's origin.
    return {0.5f * static_cast<float>(columns_ - 1) * cellSize_.x, 0.5f * (minHeight_ + maxHeight_),
            0.5f * static_cast<float>(rows_ - 1) * cellSize_.y};
}

Vector3 TerrainCollider::ShapeScaling(Vector3 worldScale) const {
    return {worldScale.x * cellSize_.x, worldScale.y, worldScale.z * cellSize_.y};
}

}  // namespace velmora
