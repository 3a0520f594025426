// One headset frame (the ride's engine frame, both eyes drawn into the swapchains and the left one mirrored in the
// window) against one window frame, each eye the size of the window, on whatever OpenGL the display has (Mesa's
// software renderer under Xvfb here). The headset is the tests' OpenXR runtime behind the system's loader, told
// not to read the images back, so what is measured is the program's own work. Needs a display (DISPLAY).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/sdl/DesktopFace.h"
#include "platform/xr/XrFace.h"
#include "support/EngineFixture.h"
#include "support/XrTestRuntime.h"

namespace velmora {
namespace {

std::unique_ptr<Scene> RideScene(const ComponentRegistry& registry) {
    return LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), registry,
                         {SceneOverride::Parse("GameManager.GameManager.RandomStartTime=false"),
                          SceneOverride::Parse("GameManager.GameManager.startTime=12")});
}

template <class Step>
void Measure(benchmark::State& state, Step step) {
    // Up to speed, with every model, text and texture made.
    for (int i = 0; i < 30; ++i) step();
    const auto begin = std::chrono::steady_clock::now();
    std::int64_t frames = 0;
    for (auto _ : state) {
        step();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["ms_per_frame"] = frames > 0 ? seconds / static_cast<double>(frames) * 1e3 : 0.0;
}

void BM_MonoWindowFrame(benchmark::State& state) {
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
    DesktopFace face(*f.engine, f.clock, options);
    f.engine->scenes().SetNextScene(RideScene(f.registry));
    Measure(state, [&] { face.runner().Step(); });
}
BENCHMARK(BM_MonoWindowFrame)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_StereoHeadsetFrame(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    test::XrTestRuntime runtime("bench", {{"width", width}, {"height", height}, {"readBack", false}});
    runtime.Install();
    AudioOutput::SetHeadless(true);
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.engine->SetRandomSeed(3);
    XrFace face(*f.engine, f.clock, std::make_unique<XrHeadset>(), {"benchmark", width, height, false, false});
    f.engine->scenes().SetNextScene(RideScene(f.registry));
    Measure(state, [&] { face.runner().Step(); });
    const XrFrameTimes& times = face.runner().frameTimes();
    state.counters["submitted"] = static_cast<double>(times.submitted);
}
BENCHMARK(BM_StereoHeadsetFrame)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
