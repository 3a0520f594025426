// Frames a second of the ride in a window (on whatever OpenGL the display has: Mesa's software renderer under
// Xvfb here), and where a frame's time goes: the components (the engine frame) against mirroring and drawing
// the scene. Needs a display (DISPLAY); without one the benchmarks report an error.
//
// Both run the built-in ride scene with its whole world (trees, lamps, landmarks, hills, sky).
// BM_RideWindowFrame: the view a few frames into the ride, at a render scale in percent.
// BM_RideWindowLap: a whole lap in one travel direction, the rider placed every few metres along the road
// (the bike's own controller off, everything else running), so that every view of the lap is drawn once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/osg/OsgSceneView.h"
#include "platform/sdl/DesktopFace.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The window benchmark's view before the terrain tiles, the culling and the draw order, in frames a
// second on this machine; the ratio counters compare with it.
constexpr double ViewFpsBefore = 21.5;
// The ride before, over a lap: forward and reverse, the slowest figures (frames a second).
constexpr double LapFpsBefore[2] = {45.0, 37.0};

using Clock = std::chrono::steady_clock;

struct RideWindow {
    test::EngineFixture f{DateTime(2024, 5, 1, 10, 5, 0), 72.0f};
    std::unique_ptr<DesktopFace> face;

    RideWindow(int width, int height, float renderScale, std::vector<SceneOverride> overrides = {}) {
        AudioOutput::SetHeadless(true);
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->SetRandomSeed(3);
        DesktopFaceOptions options;
        options.window = {"benchmark", width, height, false, false};
        options.renderScale = renderScale;
        face = std::make_unique<DesktopFace>(*f.engine, f.clock, options);
        f.engine->scenes().SetNextScene(
            LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, std::move(overrides)));
        // Up to speed, with every model, text and texture made.
        for (int i = 0; i < 30; ++i) face->runner().Step();
    }
};

void ReportShares(benchmark::State& state, const DesktopFrameTimes& before, const DesktopFrameTimes& after,
                  double seconds) {
    const double frames = static_cast<double>(after.frames - before.frames);
    const double components = after.components - before.components;
    const double sync = after.sync - before.sync;
    const double draw = after.draw - before.draw;
    const double present = after.present - before.present;
    const double total = components + sync + draw + present;
    state.counters["fps"] = frames / seconds;
    state.counters["components_share"] = total > 0 ? components / total : 0.0;
    state.counters["sync_share"] = total > 0 ? sync / total : 0.0;
    state.counters["draw_share"] = total > 0 ? draw / total : 0.0;
    state.counters["present_share"] = total > 0 ? present / total : 0.0;
    state.counters["components_ms"] = frames > 0 ? components / frames * 1e3 : 0.0;
    state.counters["draw_ms"] = frames > 0 ? (sync + draw) / frames * 1e3 : 0.0;
}

void BM_RideWindowFrame(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    RideWindow ride(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<float>(state.range(2)) / 100.0f);
    DesktopRunner& runner = ride.face->runner();
    const DesktopFrameTimes before = runner.frameTimes();
    const auto begin = Clock::now();
    for (auto _ : state) runner.Step();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ReportShares(state, before, runner.frameTimes(), seconds);
    state.counters["fps_ratio_to_before"] = state.counters["fps"] / ViewFpsBefore;
    const OsgSceneView::DrawnCounts drawn = ride.face->view().CountLastDrawn();
    state.counters["triangles"] = static_cast<double>(drawn.triangles);
    state.counters["drawables"] = static_cast<double>(drawn.drawables);
    state.counters["terrain_share"] =
        drawn.triangles ? static_cast<double>(drawn.terrainTriangles) / static_cast<double>(drawn.triangles) : 0.0;
}
BENCHMARK(BM_RideWindowFrame)
    ->ArgNames({"width", "height", "scale%"})
    ->Args({1280, 720, 100})
    ->Args({1280, 720, 50})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

// Argument 0: travel direction (0 forward, 1 reverse); argument 1: metres between two frames.
void BM_RideWindowLap(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    const bool reverse = state.range(0) != 0;
    const float step = static_cast<float>(state.range(1));
    std::vector<SceneOverride> overrides;
    if (reverse) overrides.push_back(SceneOverride::Parse("GameManager.GameManager.backDirection=true"));
    RideWindow ride(1280, 720, 1.0f, overrides);
    Scene& scene = *ride.f.engine->activeScene();
    GameObject* bike = scene.Find("Bike");
    auto* route = scene.Find("Route")->GetComponent<BigWaypointCircuit>();
    // The rider is carried along the road: the bike's own controller and tracker stand still meanwhile.
    bike->GetComponent<BicycleSplineController>()->SetEnabled(false);
    bike->GetComponent<BigWaypointProgressTracker>()->SetEnabled(false);
    DesktopRunner& runner = ride.face->runner();
    const float length = route->Length();
    // Frame rates over each stretch of 36 frames (half a second at 72 fps): the slowest stretch of the lap.
    constexpr int Stretch = 36;
    double slowest = 1e9, frames = 0, seconds = 0, triangles = 0, terrain = 0;
    DesktopFrameTimes before{}, after{};
    for (auto _ : state) {
        before = runner.frameTimes();
        const auto begin = Clock::now();
        auto stretchBegin = begin;
        int inStretch = 0;
        for (float d = 0.0f; d < length; d += step) {
            const RoutePoint point = route->GetRoutePoint(d);
            bike->transform().SetPosition(point.position);
            bike->transform().SetRotation(Quaternion::LookRotation(point.direction, Vector3::Up()));
            runner.Step();
            if (static_cast<int>(frames) % 50 == 0) {
                const OsgSceneView::DrawnCounts drawn = ride.face->view().CountLastDrawn();
                triangles += static_cast<double>(drawn.triangles);
                terrain += static_cast<double>(drawn.terrainTriangles);
            }
            frames += 1;
            if (++inStretch == Stretch) {
                const auto now = Clock::now();
                slowest = std::min(slowest, Stretch / std::chrono::duration<double>(now - stretchBegin).count());
                stretchBegin = now;
                inStretch = 0;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        after = runner.frameTimes();
    }
    ReportShares(state, before, after, seconds / static_cast<double>(state.iterations()));
    state.counters["fps"] = frames / seconds;
    state.counters["slowest_half_second_fps"] = slowest;
    state.counters["fps_ratio_to_before"] = slowest / LapFpsBefore[reverse ? 1 : 0];
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
    state.counters["triangles"] = triangles / std::max(1.0, std::ceil(frames / 50.0));
    state.counters["terrain_share"] = triangles > 0 ? terrain / triangles : 0.0;
}
BENCHMARK(BM_RideWindowLap)
    ->ArgNames({"reverse", "metres"})
    ->Args({0, 5})
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
