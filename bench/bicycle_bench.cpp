// Cost of the bicycle's per-frame work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bicycle/BicyclePowerSim.h"
#include "platform/bullet/BoxCollider.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/bullet/TerrainCollider.h"
#include "support/EngineFixture.h"

namespace {

// One model step at the ride's frame time, on a gentle climb, settled at level 5.
void BM_PowerModelStep(benchmark::State& state) {
    velmora::BicyclePowerSim sim;
    sim.frameTimeOverride = 1.0f / 72.0f;
    sim.slopeGrade = 2.5f;
    for (int i = 0; i < 72 * 60; ++i) sim.VehicleMoving(5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim.VehicleMoving(5));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PowerModelStep);

// The controller's ground ray: from a unit above the bike straight down, over a 257 x 257 height field
// with a road slab on it (the ride's one ray cast a frame).
void BM_GroundRaycast(benchmark::State& state) {
    using namespace velmora;
    test::EngineFixture f;
    PhysicsWorld& world = f.engine->AddService(std::make_unique<PhysicsWorld>());
    Scene& scene = f.EmptyScene();
    constexpr int Samples = 257;
    std::vector<float> heights;
    for (int z = 0; z < Samples; ++z)
        for (int x = 0; x < Samples; ++x) heights.push_back(3.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f));
    scene.CreateObject("Terrain").AddComponent<TerrainCollider>().SetHeights(Samples, Samples, heights, {4, 4});
    GameObject& road = scene.CreateObject("Road");
    road.transform().SetPosition({512, 3.5f, 512});
    road.AddComponent<BoxCollider>().size = {6, 1, 1000};
    f.Frame();
    float z = 20.0f;
    for (auto _ : state) {
        z = z > 1000.0f ? 20.0f : z + 0.1f;
        benchmark::DoNotOptimize(
            world.Raycast({512.0f + (static_cast<int>(z) % 20) - 10.0f, 6.0f, z}, Vector3::Down()));
    }
}
BENCHMARK(BM_GroundRaycast);

}  // namespace

BENCHMARK_MAIN();
