// Cost of riding: one frame of the bike on the built-in scene (ground ray cast, model step, controller,
// tracker), and a headless ride of one hour at 72 frames a second as a ratio of ride time to computer time.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/RideTerrain.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

std::unique_ptr<test::EngineFixture> RideFixture() {
    AudioOutput::SetHeadless(true);
    auto f = std::make_unique<test::EngineFixture>(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f->engine->AddService(std::make_unique<PhysicsWorld>());
    f->engine->AddService(std::make_unique<HeadlessVrRuntime>());
    f->engine->SetRandomSeed(3);
    f->engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f->registry));
    f->Frame();
    return f;
}

void BM_BikeFrame(benchmark::State& state) {
    auto f = RideFixture();
    GameObject* bike = f->scene().Find("Bike");
    auto* controller = bike->GetComponent<BicycleSplineController>();
    auto* tracker = bike->GetComponent<BigWaypointProgressTracker>();
    f->Frames(72 * 5);  // up to speed
    for (auto _ : state) {
        tracker->OnUpdate();
        controller->OnUpdate();
    }
    state.counters["terrain_triangles"] =
        static_cast<double>(f->scene().FindComponent<RideTerrain>()->terrainTriangleCount());
    state.counters["road_triangles"] =
        static_cast<double>(f->scene().FindComponent<RideTerrain>()->roadTriangles().size() / 3);
}
BENCHMARK(BM_BikeFrame);

void BM_WholeEngineFrame(benchmark::State& state) {
    auto f = RideFixture();
    for (auto _ : state) f->Frame();
}
BENCHMARK(BM_WholeEngineFrame);

void BM_RideOneHour(benchmark::State& state) {
    for (auto _ : state) {
        auto f = RideFixture();
        auto begin = std::chrono::steady_clock::now();
        f->RunFor(3600.0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.counters["ride_seconds_per_computer_second"] = 3600.0 / seconds;
    }
}
BENCHMARK(BM_RideOneHour)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
