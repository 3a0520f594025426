#include <gtest/gtest.h>

#include <memory>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/render/RenderMesh.h"
#include "ride/RideScenery.h"
#include "ride/RideTerrain.h"
#include "support/EngineFixture.h"

namespace velmora::test {
namespace {

// The built-in ride's world, loaded as the ride loads it (the scenery works on the loading thread's side).
struct BuiltInWorld {
    explicit BuiltInWorld(std::vector<SceneOverride> overrides = {}) {
        scene = LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, std::move(overrides));
        scenery = scene->FindComponent<RideScenery>();
        terrain = scene->FindComponent<RideTerrain>();
    }
    EngineFixture f;
    std::unique_ptr<Scene> scene;
    RideScenery* scenery = nullptr;
    RideTerrain* terrain = nullptr;
};

TEST(RideScenery, TreesAndBushesStandOffTheRoadAndOutOfTheLake) {
    BuiltInWorld world;
    ASSERT_NE(world.scenery, nullptr);
    const auto& plants = world.scenery->placedPlants();
    std::size_t trees = 0, bushes = 0;
    const float road = world.terrain->roadWidth * 0.5f + world.scenery->vergeWidth;
    for (const auto& plant : plants) {
        (plant.shape == InstanceSet::Shape::Bush ? bushes : trees) += 1;
        ASSERT_GT(world.scenery->RoadDistance(plant.position.x, plant.position.z), road)
            << "at " << plant.position.x << ", " << plant.position.z;
        ASSERT_GT(world.terrain->HeightAt(plant.position.x, plant.position.z), world.scenery->waterLevel())
            << "at " << plant.position.x << ", " << plant.position.z;
    }
    EXPECT_GT(trees, 3000u);
    EXPECT_GT(bushes, 1000u);
    // Denser in woods: the plants are not spread evenly over the land.
    std::vector<int> cells(24 * 24, 0);
    for (const auto& plant : plants) {
        const Vector2 o = world.terrain->origin();
        const int cx = std::clamp(static_cast<int>((plant.position.x - o.x) / world.terrain->size * 24), 0, 23);
        const int cz = std::clamp(static_cast<int>((plant.position.z - o.y) / world.terrain->size * 24), 0, 23);
        ++cells[static_cast<std::size_t>(cz * 24 + cx)];
    }
    EXPECT_GT(*std::max_element(cells.begin(), cells.end()), 4 * static_cast<int>(plants.size()) / (24 * 24));
}

TEST(RideScenery, TheSameSeedGivesTheSameWorldAndAnotherSeedAnother) {
    BuiltInWorld a, b, c({SceneOverride::Parse("Scenery.RideScenery.seed=7")});
    const auto &pa = a.scenery->placedPlants(), &pb = b.scenery->placedPlants(), &pc = c.scenery->placedPlants();
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
        ASSERT_EQ(pa[i].position, pb[i].position) << i;
        ASSERT_EQ(pa[i].shape, pb[i].shape) << i;
    }
    std::size_t same = 0;
    for (std::size_t i = 0; i < std::min(pa.size(), pc.size()); ++i) same += pa[i].position == pc[i].position;
    EXPECT_LT(same, pa.size() / 100);
    EXPECT_EQ(a.scenery->towerPosition(), b.scenery->towerPosition());
}

TEST(RideScenery, LandmarksStandWhereARiderWouldLookForThem) {
    BuiltInWorld world;
    const RideScenery& s = *world.scenery;
    const RideTerrain& t = *world.terrain;
    // The pier starts on the shore below the road and reaches over the water.
    const Vector3 pier = s.pierPosition();
    EXPECT_GT(pier.y, s.waterLevel());
    EXPECT_LT(s.RoadDistance(pier.x, pier.z), 120.0f);
    const Vector2 lake = t.centre();
    const Vector3 out = Vector3(lake.x - pier.x, 0, lake.y - pier.z).Normalized() * 40.0f;
    EXPECT_LT(t.HeightAt(pier.x + out.x, pier.z + out.z), s.waterLevel()) << "its end is over the lake";
    // The farm is off the road on dry ground; the tower on higher ground than the road's highest point.
    const Vector3 farm = s.farmPosition(), tower = s.towerPosition();
    EXPECT_GT(s.RoadDistance(farm.x, farm.z), 40.0f);
    EXPECT_GT(farm.y, s.waterLevel() + 3.0f);
    float highestRoad = -1e9f;
    for (const Vector3& v : t.roadVertices()) highestRoad = std::max(highestRoad, v.y);
    EXPECT_GT(tower.y, highestRoad);
    EXPECT_GT(s.RoadDistance(tower.x, tower.z), 100.0f);
    // Exactly the highest point of the 20 m grid 120 to 400 m from the road, the first in grid order of equal ones.
    Vector3 expected{};
    float highest = -1e30f;
    for (float z = t.origin().y + 40.0f; z < t.origin().y + t.size - 40.0f; z += 20.0f)
        for (float x = t.origin().x + 40.0f; x < t.origin().x + t.size - 40.0f; x += 20.0f) {
            const float h = t.HeightAt(x, z), d = s.RoadDistance(x, z);
            if (h > highest && d >= 120.0f && d <= 400.0f) {
                highest = h;
                expected = {x, h, z};
            }
        }
    EXPECT_EQ(tower, expected);
}

TEST(RideScenery, TheStartIsLitAndLampsStandBesideTheRoad) {
    BuiltInWorld world;
    const RideScenery& s = *world.scenery;
    const auto& light = s.roadLight();
    ASSERT_FALSE(light.empty());
    // Lit at the start whichever way the ride goes: just after the start and just before it.
    EXPECT_GT(*std::max_element(light.begin(), light.begin() + 40), 0.5f);
    EXPECT_GT(*std::max_element(light.end() - 40, light.end()), 0.5f);
    // And not everywhere: dark stretches between the lit ones.
    EXPECT_GT(std::count(light.begin(), light.end(), 0.0f), static_cast<long>(light.size() / 4));
    const float road = world.terrain->roadWidth * 0.5f;
    ASSERT_GT(s.placedLamps().size(), 20u);
    for (const auto& lamp : s.placedLamps()) {
        const float d = s.RoadDistance(lamp.position.x, lamp.position.z);
        EXPECT_GT(d, road);
        EXPECT_LT(d, road + s.vergeWidth + 2.0f);
    }
}

TEST(RideScenery, HandsItsMeshesToTheirReceiversWhenCreated) {
    EngineFixture f;
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, {}));
    f.Frame();
    for (const char* name : {"RoadSurface", "Verge", "Hills"}) {
        const auto* mesh = f.scene().Find(name)->GetComponent<RenderMesh>();
        EXPECT_TRUE(mesh->valid()) << name;
        EXPECT_GT(mesh->triangles().size(), 300u) << name;
    }
    EXPECT_GT(f.scene().Find("Plants")->GetComponent<InstanceSet>()->instances().size(), 4000u);
}

}  // namespace
}  // namespace velmora::test
