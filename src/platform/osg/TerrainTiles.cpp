/*
 * Turns a height grid into a group of square tiles, each holding its surface at several sampling
 * steps, and picks one of them per tile while the scene is culled. BuildTerrainTiles first
 * measures the height errors of all tiles, then builds each tile with a skirt sized from its own
 * errors and its neighbours'. The errors move into the tile, where their count sets the number of
 * levels and their values decide during culling how coarse the drawing may be. The error measure
 * assumes the same cell diagonal as the mesh, so the two have to change together.
 */
#include "platform/osg/TerrainTiles.h"

#include <algorithm>
#include <cmath>
#include <osg/Geode>
#include <osgUtil/CullVisitor>

#include "platform/osg/MeshBuilder.h"
#include "platform/osg/OsgSpace.h"

namespace velmora {

namespace {

// The sample indices a level with `step` takes between first and last: every step-th, and always the last.
std::vector<int> LevelSamples(int first, int last, int step) {
    // Expects first < last. The final stride may be shorter: 0 to 10 by 4 gives 0, 4, 8, 10. Both
    // ends stay in at any step, which keeps a tile's border on the same grid lines at each level.
    std::vector<int> samples;
    for (int i = first; i < last; i += step) samples.push_back(i);
    samples.push_back(last);
    return samples;
}

// Doubles the step until one stride spans the longer side: 32 cells give 6 levels with steps 1 to
// 32, and 10 cells give 5, where the step of 16 leaves just the two end samples.
int LevelCount(int column0, int row0, int column1, int row1) {
    const int cells = std::max(column1 - column0, row1 - row0);
    int levels = 1;
    for (int step = 2; step / 2 < cells; step *= 2) ++levels;
    return levels;
}

// Height of the surface a level draws at grid point (x, z), from the level's samples around it. The cells
// are split along the diagonal from their (low x, low z) corner to their (high x, high z) corner, as
// AppendGridTriangles splits them.
float LevelHeightAt(const TerrainGrid& grid, const std::vector<int>& xs, const std::vector<int>& zs, int x, int z) {
    // The cell starts at the last sample not beyond x. At the far edge that sample starts no cell,
    // so the index is capped: with samples 0, 4, 8, 10 and x = 10, i becomes 2 and u becomes 1.
    // Needs at least two samples and x no lower than the first.
    const auto i = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin()) - 1, xs.size() - 2);
    const auto j = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(zs.begin(), zs.end(), z) - zs.begin()) - 1, zs.size() - 2);
    const float u = static_cast<float>(x - xs[i]) / static_cast<float>(xs[i + 1] - xs[i]);
    const float v = static_cast<float>(z - zs[j]) / static_cast<float>(zs[j + 1] - zs[j]);
    const float h00 = grid.HeightAt(xs[i], zs[j]), h10 = grid.HeightAt(xs[i + 1], zs[j]);
    const float h01 = grid.HeightAt(xs[i], zs[j + 1]), h11 = grid.HeightAt(xs[i + 1], zs[j + 1]);
    // Each branch is the plane through one triangle's corners. On the diagonal, where u equals v,
    // both give h00 + u * (h11 - h00).
    if (v >= u) return h00 + v * (h01 - h00) + u * (h11 - h01);
    return h00 + u * (h10 - h00) + v * (h11 - h10);
}

osg::ref_ptr<osg::Geode> LevelGeode(const TerrainGrid& grid, const std::vector<int>& xs, const std::vector<int>& zs,
                                    float skirtDepth, std::uint32_t& triangles) {
    MeshBuilder builder;
    // A lowered vertex keeps its sample's normal and colour, so the skirt is shaded like the edge
    // above it.
    auto vertex = [&](int x, int z, float drop) {
        const std::size_t k = static_cast<std::size_t>(z) * grid.columns + x;
        return builder.Vertex(
            {static_cast<float>(x) * grid.cell.x, grid.heights[k] - drop, static_cast<float>(z) * grid.cell.y},
            grid.normals[k], grid.colors[k]);
    };
    // Surface vertices go in first and row by row, so index = row * xs.size() + column; the grid
    // triangles and the skirts' top indices both rest on this.
    for (int z : zs)
        for (int x : xs) vertex(x, z, 0.0f);
    const int columns = static_cast<int>(xs.size()) - 1, rows = static_cast<int>(zs.size()) - 1;
    builder.GridTriangles(0, rows, columns);
    // Counts the surface alone; the skirts add two per edge segment. A level of 32 x 32 cells ends
    // at 2048 + 256 = 2304.
    triangles = static_cast<std::uint32_t>(2 * rows * columns);
    // Skirts: each edge's samples again, lowered, joined to the edge by a strip of quads.
    const auto row = static_cast<unsigned>(xs.size());
    auto skirt = [&](const std::vector<std::pair<int, int>>& edge, const std::vector<unsigned>& top) {
        unsigned previous = 0;
        for (std::size_t k = 0; k < edge.size(); ++k) {
            const unsigned lowered = vertex(edge[k].first, edge[k].second, skirtDepth);
            if (k > 0) {
                builder.Triangle(top[k - 1], top[k], lowered);
                builder.Triangle(top[k - 1], lowered, previous);
                triangles += 2;
            }
            previous = lowered;
        }
    };
    std::vector<std::pair<int, int>> edge;
    std::vector<unsigned> top;
    auto along = [&](bool alongX, int fixed, unsigned firstIndex, unsigned stride) {
        edge.clear();
        top.clear();
        const auto& samples = alongX ? xs : zs;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            edge.emplace_back(alongX ? samples[k] : fixed, alongX ? fixed : samples[k]);
            top.push_back(firstIndex + static_cast<unsigned>(k) * stride);
        }
        skirt(edge, top);
    };
    // Start index and stride walk the vertex grid: 1 along a row, a whole row of vertices along a
    // column. With 5 samples a row, the last column is 4, 9, 14 and so on.
    along(true, zs.front(), 0, 1);
    along(true, zs.back(), static_cast<unsigned>(rows) * row, 1);
    along(false, xs.front(), 0, row);
    along(false, xs.back(), static_cast<unsigned>(columns), row);

    osg::ref_ptr<osg::Geometry> geometry = builder.Build();
    geometry->setName(TerrainTile::DrawableName);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    return geode;
}

}  // namespace

std::vector<float> LevelErrors(const TerrainGrid& grid, int column0, int row0, int column1, int row1) {
    const int levels = LevelCount(column0, row0, column1, row1);
    // Level 0 takes every sample, so its error stays 0 and the loop starts at 1.
    std::vector<float> errors(static_cast<std::size_t>(levels), 0.0f);
    for (int level = 1; level < levels; ++level) {
        const int step = 1 << level;
        const auto xs = LevelSamples(column0, column1, step), zs = LevelSamples(row0, row1, step);
        float worst = 0.0f;
        for (int z = row0; z <= row1; ++z)
            for (int x = column0; x <= column1; ++x)
                worst = std::max(worst, std::fabs(LevelHeightAt(grid, xs, zs, x, z) - grid.HeightAt(x, z)));
        // A coarser level is never shown as closer to the grid than a finer one.
        errors[static_cast<std::size_t>(level)] = std::max(worst, errors[static_cast<std::size_t>(level) - 1]);
    }
    return errors;
}

TerrainTile::TerrainTile(const TerrainGrid& grid, int column0, int row0, int column1, int row1,
                         std::vector<float> errors, float skirtDepth)
    : errors_(std::move(errors)) {
    // Children are added in level order, so a child's index is its level, which traverse relies
    // on.
    for (int level = 0; level < levels(); ++level) {
        const int step = 1 << level;
        std::uint32_t count = 0;
        addChild(
            LevelGeode(grid, LevelSamples(column0, column1, step), LevelSamples(row0, row1, step), skirtDepth, count));
        triangles_.push_back(count);
    }
    float low = grid.HeightAt(column0, row0), high = low;
    for (int z = row0; z <= row1; ++z)
        for (int x = column0; x <= column1; ++x) {
            low = std::min(low, grid.HeightAt(x, z));
            high = std::max(high, grid.HeightAt(x, z));
        }
    const osg::Vec3 a = osgspace::ToOsg(
        Vector3(static_cast<float>(column0) * grid.cell.x, low, static_cast<float>(row0) * grid.cell.y));
    const osg::Vec3 b = osgspace::ToOsg(
        Vector3(static_cast<float>(column1) * grid.cell.x, high, static_cast<float>(row1) * grid.cell.y));
    // expandBy sorts out the lower and upper bound on each axis, whichever way the conversion
    // turns the corners. Skirts are not part of this box.
    box_.expandBy(a);
    box_.expandBy(b);
}

int TerrainTile::LevelFor(const osg::Vec3& eye, float pixelsPerUnit) const {
    const osg::Vec3 nearest{std::clamp(eye.x(), box_.xMin(), box_.xMax()),
                            std::clamp(eye.y(), box_.yMin(), box_.yMax()),
                            std::clamp(eye.z(), box_.zMin(), box_.zMax())};
    // An eye inside the box is its own nearest point and counts as 1e-3 away. A flat tile, with
    // errors of 0, still gets its coarsest level there.
    const float distance = std::max((eye - nearest).length(), 1e-3f);
    // Goes from coarse to fine, so the first level that passes wins. With 1000 pixels per unit, an
    // error of 0.5 fails at distance 400 (500 > 400) and passes at 600.
    for (int level = levels() - 1; level > 0; --level)
        if (error(level) * pixelsPerUnit <= TolerancePixels * distance) return level;
    return 0;
}

void TerrainTile::traverse(osg::NodeVisitor& visitor) {
    if (visitor.getVisitorType() != osg::NodeVisitor::CULL_VISITOR ||
        visitor.getTraversalMode() != osg::NodeVisitor::TRAVERSE_ACTIVE_CHILDREN || getNumChildren() == 0) {
        osg::Group::traverse(visitor);
        return;
    }
    // The cast rests on the visitor type tested above.
    auto& cull = static_cast<osgUtil::CullVisitor&>(visitor);
    const osg::Viewport* viewport = cull.getViewport();
    const osg::RefMatrix* projection = cull.getProjectionMatrix();
    // Stands in when there is no viewport or projection. For a perspective view, element (1, 1) is
    // the cotangent of half the vertical field of view: 90 degrees gives 1, so a viewport 1080
    // high yields 540. A LOD scale of 2 halves that and favours coarser levels.
    float pixelsPerUnit = 1000.0f;
    if (viewport && projection)
        pixelsPerUnit = static_cast<float>((*projection)(1, 1) * viewport->height() * 0.5 / cull.getLODScale());
    lastLevel_ = std::min(LevelFor(visitor.getViewPoint(), pixelsPerUnit), static_cast<int>(getNumChildren()) - 1);
    getChild(static_cast<unsigned>(lastLevel_))->accept(visitor);
}

osg::ref_ptr<osg::Group> BuildTerrainTiles(const TerrainGrid& grid, int tileCells) {
    osg::ref_ptr<osg::Group> group = new osg::Group;
    if (grid.columns < 2 || grid.rows < 2 || tileCells < 1) return group;
    struct Span {
        int column0, row0, column1, row1;
        std::vector<float> errors;
    };
    std::vector<Span> spans;
    // Rounds up over columns - 1 cells: 70 columns with tiles of 32 cells give 3 tiles, over
    // samples 0-32, 32-64 and 64-69. Neighbours share their border samples.
    const int tilesX = (grid.columns - 2) / tileCells + 1, tilesZ = (grid.rows - 2) / tileCells + 1;
    for (int tz = 0; tz < tilesZ; ++tz)
        for (int tx = 0; tx < tilesX; ++tx) {
            Span span{tx * tileCells,
                      tz * tileCells,
                      std::min((tx + 1) * tileCells, grid.columns - 1),
                      std::min((tz + 1) * tileCells, grid.rows - 1),
                      {}};
            // Measured for all tiles before any is built, because a skirt also depends on the
            // tiles that come later, at tx + 1 and tz + 1.
            span.errors = LevelErrors(grid, span.column0, span.row0, span.column1, span.row1);
            spans.push_back(std::move(span));
        }
    // Two neighbours stray from their shared edge by at most the sum of their worst errors: each tile's skirt
    // reaches that far below it, so the higher edge always covers the gap down to the lower one.
    std::vector<float> worstOf;
    // Copied out because span.errors is moved into its tile below while other tiles still ask for
    // this value. The last error is the largest, since LevelErrors never lets them fall.
    for (const Span& span : spans) worstOf.push_back(span.errors.back());
    auto worst = [&](int tx, int tz) {
        if (tx < 0 || tz < 0 || tx >= tilesX || tz >= tilesZ) return 0.0f;
        return worstOf[static_cast<std::size_t>(tz * tilesX + tx)];
    };
    // Keeps some skirt even where all errors are 0. With cells of 2 x 2, an own error of 0.8 and a
    // worst neighbour of 1.2, the depth is 0.8 + 1.2 + 0.1 = 2.1.
    const float margin = 0.05f * std::min(grid.cell.x, grid.cell.y);
    for (int tz = 0; tz < tilesZ; ++tz)
        for (int tx = 0; tx < tilesX; ++tx) {
            Span& span = spans[static_cast<std::size_t>(tz * tilesX + tx)];
            const float neighbour =
                std::max({worst(tx - 1, tz), worst(tx + 1, tz), worst(tx, tz - 1), worst(tx, tz + 1)});
            const float depth = worst(tx, tz) + neighbour + margin;
            group->addChild(
                new TerrainTile(grid, span.column0, span.row0, span.column1, span.row1, std::move(span.errors), depth));
        }
    return group;
}

}  // namespace velmora
