// Frames a second of the ride in a 1280 x 720 window (on whatever OpenGL the display has: Mesa's software
// renderer under Xvfb here), and where a frame's time goes: the components (the engine frame) against
// mirroring and drawing the scene. Needs a display (DISPLAY); without one the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/sdl/DesktopFace.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

void BM_RideWindowFrame(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    AudioOutput::SetHeadless(true);
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.engine->SetRandomSeed(3);
    DesktopFaceOptions options;
    options.window = {"benchmark", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false, false};
    options.renderScale = static_cast<float>(state.range(2)) / 100.0f;
    DesktopFace face(*f.engine, f.clock, options);
    f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry));
    // Up to speed, with every model, text and texture made.
    for (int i = 0; i < 30; ++i) face.runner().Step();
    const DesktopFrameTimes before = face.runner().frameTimes();
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) face.runner().Step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const DesktopFrameTimes& after = face.runner().frameTimes();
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
BENCHMARK(BM_RideWindowFrame)
    ->ArgNames({"width", "height", "scale%"})
    ->Args({1280, 720, 100})
    ->Args({1280, 720, 50})
    ->Args({320, 180, 100})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
