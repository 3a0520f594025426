#pragma once

#include <cstdint>
#include <osg/BoundingBox>
#include <osg/Group>
#include <osg/ref_ptr>
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// A height grid as the terrain drawing needs it: `columns` x `rows` samples laid out row by row
/// (`heights[z * columns + x]`), `cell` apart along x and z, each with its normal and colour (engine-local).
struct TerrainGrid {
    int columns = 0;
    int rows = 0;
    Vector2 cell{1.0f, 1.0f};
    std::vector<float> heights;
    std::vector<Vector3> normals;
    std::vector<Color> colors;

    float HeightAt(int x, int z) const { return heights[static_cast<std::size_t>(z) * columns + x]; }
};

/// One square piece of a terrain with its levels of detail: level n samples every 2^n-th grid point (edges
/// always included), so level 0 is the grid itself. Each level hangs a skirt below its four edges, as deep
/// as the coarsest level strays from the grid, so neighbours drawn at different levels leave no gap between
/// them. When the scene is culled, the tile draws the coarsest level whose error, seen from the eye at the
/// tile's nearest point, stays under `TolerancePixels` on screen; every other traversal sees all levels.
class TerrainTile : public osg::Group {
public:
    /// Most a level may stray from the grid on screen, pixels.
    static constexpr float TolerancePixels = 1.0f;
    /// Name of every drawable of a terrain (the drawn-triangle count tells them apart by it).
    static constexpr const char* DrawableName = "terrain";

    /// The tile over grid columns [column0, column1] and rows [row0, row1] (inclusive sample indices), with
    /// the errors of its levels as LevelErrors gives them and skirts `skirtDepth` deep.
    TerrainTile(const TerrainGrid& grid, int column0, int row0, int column1, int row1, std::vector<float> errors,
                float skirtDepth);

    /// Levels of detail (children), finest first.
    int levels() const { return static_cast<int>(errors_.size()); }
    /// Most that `level` strays from the grid's samples in height, local units.
    float error(int level) const { return errors_[static_cast<std::size_t>(level)]; }
    /// Triangles that `level` draws, skirts included.
    std::uint32_t triangles(int level) const { return triangles_[static_cast<std::size_t>(level)]; }
    /// The level drawn for an eye at `eye` (OSG local coordinates) when one local unit at distance one
    /// covers `pixelsPerUnit` pixels.
    int LevelFor(const osg::Vec3& eye, float pixelsPerUnit) const;
    /// The level chosen at the last cull.
    int lastLevel() const { return lastLevel_; }

    void traverse(osg::NodeVisitor& visitor) override;

private:
    std::vector<float> errors_;
    std::vector<std::uint32_t> triangles_;
    osg::BoundingBox box_;
    int lastLevel_ = -1;
};

/// Most that each level of the tile over columns [column0, column1] and rows [row0, row1] strays in height
/// from the grid's samples, finest (0) first; level n takes every 2^n-th sample, down to one cell a side.
std::vector<float> LevelErrors(const TerrainGrid& grid, int column0, int row0, int column1, int row1);

/// The drawing of a whole grid: tiles of `tileCells` cells a side (the last row and column of tiles take
/// what is left). Empty for a grid of fewer than 2 x 2 samples.
osg::ref_ptr<osg::Group> BuildTerrainTiles(const TerrainGrid& grid, int tileCells = 32);

}  // namespace velmora
