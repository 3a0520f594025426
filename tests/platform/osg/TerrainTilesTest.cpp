#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <osg/ComputeBoundsVisitor>

#include "OsgTestSupport.h"
#include "platform/bullet/TerrainCollider.h"
#include "platform/engine/Scene.h"
#include "platform/osg/TerrainTiles.h"

namespace velmora::test {
namespace {

TerrainGrid GridOf(int columns, int rows, float cell, const std::function<float(int, int)>& height) {
    TerrainGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.cell = {cell, cell};
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            grid.heights.push_back(height(x, z));
            grid.normals.push_back(Vector3::Up());
            grid.colors.push_back({0.3f, 0.5f, 0.2f});
        }
    return grid;
}

struct ErrorCase {
    const char* name;
    std::function<float(int, int)> height;
    std::vector<float> errors;  // levels of a 5 x 5 grid: every sample, every 2nd, every 4th
};

TEST(TerrainTiles, EachLevelKnowsHowFarItStraysFromTheGrid) {
    const ErrorCase cases[] = {
        {"flat", [](int, int) { return 3.0f; }, {0, 0, 0}},
        {"a tilted plane is drawn exactly at every level", [](int x, int z) { return 0.3f * x - 0.2f * z; }, {0, 0, 0}},
        {"a spike on an odd sample is lost from level 1 on",
         [](int x, int z) { return x == 1 && z == 3 ? 5.0f : 0.0f; },
         {0, 5, 5}},
        {"a spike on an even sample is kept by level 1, which lifts the ground halfway to it around it",
         [](int x, int z) { return x == 2 && z == 2 ? 5.0f : 0.0f; },
         {0, 2.5f, 5}},
        {"a pit counts as much as a spike", [](int x, int z) { return x == 3 && z == 1 ? -2.0f : 0.0f; }, {0, 2, 2}},
    };
    for (const auto& c : cases) {
        const TerrainGrid grid = GridOf(5, 5, 1.0f, c.height);
        const std::vector<float> errors = LevelErrors(grid, 0, 0, 4, 4);
        ASSERT_EQ(errors.size(), c.errors.size()) << c.name;
        for (std::size_t level = 0; level < errors.size(); ++level)
            EXPECT_NEAR(errors[level], c.errors[level], 1e-5f) << c.name << ", level " << level;
    }
}

TEST(TerrainTiles, NearTilesDrawTheGridAndFarOnesACoarserLevel) {
    const TerrainGrid grid = GridOf(33, 33, 2.0f, [](int x, int z) { return x % 2 == 1 && z % 2 == 1 ? 1.0f : 0.0f; });
    TerrainTile tile(grid, 0, 0, 32, 32, LevelErrors(grid, 0, 0, 32, 32), 1.0f);
    ASSERT_EQ(tile.levels(), 6);
    EXPECT_FLOAT_EQ(tile.error(1), 1.0f);
    // 1 unit of error is 1000 pixels at distance 1: under a pixel from 1000 units away.
    const float pixelsPerUnit = 1000.0f;
    EXPECT_EQ(tile.LevelFor({32, 32, 20}, pixelsPerUnit), 0) << "standing on it";
    EXPECT_EQ(tile.LevelFor({32, 1200, 0}, pixelsPerUnit), tile.levels() - 1) << "far away";
    EXPECT_EQ(tile.LevelFor({32, 990, 1}, pixelsPerUnit), 0) << "just inside the distance where a pixel shows";
    // The distance is to the tile's nearest point, not its centre: beside a long edge is near.
    EXPECT_EQ(tile.LevelFor({100, 32, 0.5f}, pixelsPerUnit), 0);
    EXPECT_LT(tile.triangles(tile.levels() - 1), tile.triangles(0) / 100);
}

TEST(TerrainTiles, TilesCoverTheGridWhateverItsSize) {
    // 65 x 33 cells: tiles of 32 leave a last column of 1 cell and a last row of 1 cell.
    const TerrainGrid grid = GridOf(66, 34, 2.0f, [](int x, int z) { return 0.1f * x + 0.05f * z; });
    osg::ref_ptr<osg::Group> tiles = BuildTerrainTiles(grid, 32);
    ASSERT_EQ(tiles->getNumChildren(), 6u);
    osg::ComputeBoundsVisitor bounds;
    tiles->accept(bounds);
    // OSG axes: x east, y = engine z, z up.
    EXPECT_FLOAT_EQ(bounds.getBoundingBox().xMin(), 0.0f);
    EXPECT_FLOAT_EQ(bounds.getBoundingBox().xMax(), 130.0f);
    EXPECT_FLOAT_EQ(bounds.getBoundingBox().yMin(), 0.0f);
    EXPECT_FLOAT_EQ(bounds.getBoundingBox().yMax(), 66.0f);
    EXPECT_EQ(BuildTerrainTiles(GridOf(1, 5, 1.0f, [](int, int) { return 0.0f; }))->getNumChildren(), 0u);
}

// A terrain whose tiles are drawn at different levels side by side, seen at a slant over a magenta floor: any
// gap between two tiles shows the floor.
class TerrainCrackTest : public OsgViewFixture {};

TEST_F(TerrainCrackTest, NeighboursAtDifferentLevelsLeaveNoGap) {
    using nlohmann::json;
    constexpr int Samples = 129;
    constexpr float Cell = 5.0f, Size = (Samples - 1) * Cell;
    json objects = json::array();
    objects.push_back(
        {{"name", "Camera"},
         {"tag", "MainCamera"},
         {"position", {Size / 2, 90, 20}},
         {"rotation", {16, 0, 0}},
         {"components", {{{"type", "Camera"}, {"fieldOfView", 60}, {"nearClip", 1}, {"farClip", 2000}}}}});
    objects.push_back(
        {{"name", "Floor"},
         {"position", {Size / 2, -80, Size / 2}},
         {"components", {{{"type", "Model"}, {"shape", "Box"}, {"color", {1, 0, 1, 1}}, {"size", {Size, 1, Size}}}}}});
    objects.push_back({{"name", "Ground"},
                       {"components", {{{"type", "TerrainCollider"}}, {{"type", "Model"}, {"shape", "Terrain"}}}}});
    Scene& scene = f.LoadJson(json{{"objects", objects}}.dump());
    // Gentle waves everywhere (so no edge is straight), and in every other tile rough bumps that fade out
    // toward its edges: the rough tiles stay fine while their gentle neighbours go coarse.
    std::vector<float> heights;
    for (int z = 0; z < Samples; ++z)
        for (int x = 0; x < Samples; ++x) {
            float h = 12.0f * std::sin(static_cast<float>(x) * 0.05f) * std::cos(static_cast<float>(z) * 0.043f);
            const int tx = x / 32, tz = z / 32;
            if ((tx + tz) % 2 == 1) {
                const float u = static_cast<float>(x % 32) / 32.0f, v = static_cast<float>(z % 32) / 32.0f;
                h += 6.0f * std::sin(static_cast<float>(x) * 0.9f) * std::sin(static_cast<float>(z) * 0.8f) *
                     std::sin(std::numbers::pi_v<float> * u) * std::sin(std::numbers::pi_v<float> * v);
            }
            heights.push_back(h);
        }
    scene.Find("Ground")->GetComponent<TerrainCollider>()->SetHeights(Samples, Samples, heights, {Cell, Cell});
    f.Frame();
    const WindowPixels pixels = Render();
    Keep(pixels, "terrain-cracks");
    auto floor = [](const std::uint8_t* p) { return p[0] > 90 && p[2] > 90 && p[1] < p[0] / 2 && p[1] < p[2] / 2; };
    auto ground = [](const std::uint8_t* p) { return p[1] > p[0] && p[1] > p[2]; };
    EXPECT_GT(FindPixels(pixels, ground).count, Width * Height / 3) << "the terrain fills most of the view";
    const PixelSpot gaps = FindPixels(pixels, floor);
    EXPECT_EQ(gaps.count, 0) << "floor seen through the terrain around (" << gaps.x << ", " << gaps.y << ")";
    // The view does mix levels (else there would be nothing to crack).
    auto counts = view->CountLastDrawn();
    EXPECT_LT(counts.terrainTriangles, 2u * 128u * 128u * 3u / 4u);
}

}  // namespace
}  // namespace velmora::test
