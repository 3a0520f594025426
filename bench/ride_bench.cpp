// Cost of riding: one frame of the bike on the built-in scene (ground ray cast, model step, controller,
// tracker), the best-lap ghost's frame (lap timing, the ghost's place on the route, the gap), and a headless
// ride of one hour at 72 frames a second as a ratio of ride time to computer time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/BestLapGhost.h"
#include "ride/RideTerrain.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "route/RouteKey.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The ride scene; its laps are never stored (a benchmark rides for a long time, and the user's lap files are
// not its business) and the ghost rides only where `overrides` give it laps to read.
std::unique_ptr<test::EngineFixture> RideFixture(std::vector<SceneOverride> overrides = {}) {
    overrides.insert(
        overrides.begin(),
        {SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false"),
         SceneOverride::Parse("BestLap.BestLapGhost.folder=" +
                              (std::filesystem::temp_directory_path() / "velmora-bench-no-laps").string())});
    AudioOutput::SetHeadless(true);
    auto f = std::make_unique<test::EngineFixture>(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f->engine->AddService(std::make_unique<PhysicsWorld>());
    f->engine->AddService(std::make_unique<HeadlessVrRuntime>());
    f->engine->SetRandomSeed(3);
    f->engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f->registry, overrides));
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

// A best lap of the route at 7 m/s in a folder of the benchmark's own, for both directions.
std::string GhostFolder() {
    const std::string folder = (std::filesystem::temp_directory_path() / "velmora-bench-laps").string();
    auto scene = LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), test::EngineFixture().registry);
    auto* circuit = scene->FindComponent<BigWaypointCircuit>();
    circuit->OnCreate();
    std::vector<float> samples;
    for (int k = 0; k <= 740; ++k) samples.push_back(7.0f * static_cast<float>(k));
    StoredLap lap{"2026-01-01T10:00:00", true, LapProfile(samples, 740.5, 5183.5)};
    std::string error;
    for (const char* direction : {"forward", "reverse"})
        LapStore(folder).Save(RouteKey(*circuit), direction, {lap}, error);
    return folder;
}

void BM_BestLapGhostFrame(benchmark::State& state) {
    auto f = RideFixture({SceneOverride::Parse("BestLap.BestLapGhost.folder=" + GhostFolder())});
    auto* ghost = f->scene().FindComponent<BestLapGhost>();
    f->Frames(72 * 5);
    if (!ghost->ghostProgress()) state.SkipWithError("no ghost rides");
    for (auto _ : state) ghost->OnLateUpdate();
}
BENCHMARK(BM_BestLapGhostFrame);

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
