// Scene load and teardown against the size of the scene: a route of 1,000, 15,000 and 100,000 waypoints
// (each a named object under the route, each named again by the circuit's list), read from its file by the
// scene loader (JSON parse, checks, objects, references), created by the first frame, then torn down. Targets at
// 100,000 waypoints: load under 2 s, teardown under 0.2 s; the per-waypoint cost shows whether the growth is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/SceneLoader.h"
#include "route/BigWaypointCircuit.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

nlohmann::json RouteDocument(int count) {
    nlohmann::json items = nlohmann::json::array();
    nlohmann::json objects = nlohmann::json::array();
    objects.push_back({{"name", "Route"}});
    for (int k = 0; k < count; ++k) {
        const std::string name = "WP" + std::to_string(k);
        const double a = 6.283185307179586 * k / count;
        items.push_back(name);
        objects.push_back(
            {{"name", name}, {"parent", "Route"}, {"position", {800.0 * std::cos(a), 0.0, 700.0 * std::sin(a)}}});
    }
    objects[0]["components"] = {
        {{"type", "BigWaypointCircuit"}, {"direction", false}, {"waypointList", {{"items", items}}}}};
    return {{"name", "route"}, {"objects", objects}};
}

void BM_SceneLoadAndTeardown(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("velmora-bench-route-" + std::to_string(count) + ".json");
    std::ofstream(file) << RouteDocument(count).dump();
    for (auto _ : state) {
        test::EngineFixture f;
        auto begin = std::chrono::steady_clock::now();
        f.engine->scenes().SetNextScene(LoadSceneFile(file, f.registry));
        f.Frame();  // activation and the creation handlers (the circuit reverses and caches its route)
        auto loaded = std::chrono::steady_clock::now();
        if (f.scene().FindComponent<BigWaypointCircuit>()->numPoints() != count) state.SkipWithError("not loaded");
        f.engine->scenes().Unload();
        auto gone = std::chrono::steady_clock::now();
        const double load = std::chrono::duration<double>(loaded - begin).count();
        const double teardown = std::chrono::duration<double>(gone - loaded).count();
        state.SetIterationTime(load + teardown);
        state.counters["load_ms"] = load * 1000.0;
        state.counters["teardown_ms"] = teardown * 1000.0;
        state.counters["load_us_per_waypoint"] = load * 1e6 / count;
        state.counters["teardown_us_per_waypoint"] = teardown * 1e6 / count;
        if (count == 100000) {
            state.counters["load_ratio_to_target"] = 2.0 / load;
            state.counters["teardown_ratio_to_target"] = 0.2 / teardown;
        }
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_SceneLoadAndTeardown)
    ->Arg(1000)
    ->Arg(15000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
