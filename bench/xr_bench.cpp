// One headset frame (the ride's engine frame, both eyes drawn into the swapchains and the left one mirrored in the
// window) against one window frame, each eye the size of the window, on whatever OpenGL the display has (Mesa's
// software renderer under Xvfb here). The headset is the tests' OpenXR runtime behind the system's loader, told
// not to read the images back, so what is measured is the program's own work. Needs a display (DISPLAY).
// BM_StereoAgainstMonoInTurn runs both faces in one process, a frame of each in turn, for their ratio.
// BM_ProgramHeadsetAgainstWindow does the same with the program as a user starts it: `velmora ride --xr` (its
// time per headset frame from the wall time of two ride lengths) against `velmora ride` in a window (its frame
// rate as its own frame-rate panel shows it), one right after the other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/sdl/DesktopFace.h"
#include "platform/xr/XrFace.h"
#include "support/EngineFixture.h"
#include "support/ProgramRun.h"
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

// Both faces in one process, a window frame and a headset frame in turn, so that a machine whose load changes
// (other programs, the CPU's clock) weighs on both alike: the ratio is the figure to read.
void BM_StereoAgainstMonoInTurn(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    test::XrTestRuntime runtime("bench-turn", {{"width", width}, {"height", height}, {"readBack", false}});
    runtime.Install();
    AudioOutput::SetHeadless(true);
    test::EngineFixture monoEngine(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    test::EngineFixture stereoEngine(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    for (auto* f : {&monoEngine, &stereoEngine}) {
        f->engine->AddService(std::make_unique<PhysicsWorld>());
        f->engine->SetRandomSeed(3);
    }
    DesktopFaceOptions options;
    options.window = {"benchmark mono", width, height, false, false};
    DesktopFace mono(*monoEngine.engine, monoEngine.clock, options);
    XrFace stereo(*stereoEngine.engine, stereoEngine.clock, std::make_unique<XrHeadset>(),
                  {"benchmark stereo", width, height, false, false});
    mono.window().MakeCurrent();
    monoEngine.engine->scenes().SetNextScene(RideScene(monoEngine.registry));
    stereoEngine.engine->scenes().SetNextScene(RideScene(stereoEngine.registry));
    auto monoStep = [&] {
        mono.window().MakeCurrent();
        mono.runner().Step();
    };
    auto stereoStep = [&] {
        stereo.window().MakeCurrent();
        stereo.runner().Step();
    };
    for (int i = 0; i < 30; ++i) {
        monoStep();
        stereoStep();
    }
    double monoSeconds = 0.0, stereoSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        monoStep();
        auto t1 = std::chrono::steady_clock::now();
        stereoStep();
        auto t2 = std::chrono::steady_clock::now();
        monoSeconds += std::chrono::duration<double>(t1 - t0).count();
        stereoSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["mono_ms"] = monoSeconds / frames * 1e3;
    state.counters["stereo_ms"] = stereoSeconds / frames * 1e3;
    state.counters["stereo_over_mono"] = monoSeconds > 0.0 ? stereoSeconds / monoSeconds : 0.0;
    stereo.window().MakeCurrent();
}
BENCHMARK(BM_StereoAgainstMonoInTurn)->Args({1280, 720})->Args({640, 480})->Unit(benchmark::kMillisecond)->MinTime(8.0);

double Seconds(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_ProgramHeadsetAgainstWindow(benchmark::State& state) {
    if (!GlWindow::DisplayAvailable()) {
        state.SkipWithError("no display: run under Xvfb or a desktop");
        return;
    }
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
    const std::string ride = " ride --scene Scenes/main_sceneWrk --no-audio --window " + size + " ";
    double windowMs = 0.0, headsetMs = 0.0;
    for (auto _ : state) {
        // The window's own frame rate, from its frame-rate panel once the ride is up to speed.
        const test::ProgramRun window = test::RunProgram(VELMORA_PROGRAM, ride + "--json --fps 1000 --duration 10");
        double rates = 0.0;
        int passes = 0;
        for (const auto& line : window.lines()) {
            const auto object = nlohmann::json::parse(line, nullptr, false);
            if (!object.is_object() || !object.contains("panels") || object.value("t", 0.0) < 4.0) continue;
            rates += std::stod(object["panels"].value("Speed", std::string("0")));
            ++passes;
        }
        if (passes == 0 || rates <= 0.0) {
            state.SkipWithError("the window ride painted no frame rate");
            return;
        }
        windowMs = 1000.0 / (rates / passes);
        // The headset's: two ride lengths, so that starting and ending fall out.
        test::XrTestRuntime runtime("bench-program",
                                    {{"width", state.range(0)}, {"height", state.range(1)}, {"readBack", false}});
        const std::string headset = runtime.Environment() + VELMORA_PROGRAM + ride + "--xr --duration ";
        const double shortRide = Seconds([&] { test::RunProgram(headset + "0.5", ""); });
        const double longRide = Seconds([&] { test::RunProgram(headset + "3.5", ""); });
        headsetMs = (longRide - shortRide) / (3.0 * 72.0) * 1000.0;
    }
    state.counters["window_ms_per_frame"] = windowMs;
    state.counters["headset_ms_per_frame"] = headsetMs;
    state.counters["headset_over_window"] = windowMs > 0.0 ? headsetMs / windowMs : 0.0;
}
BENCHMARK(BM_ProgramHeadsetAgainstWindow)->Args({1280, 720})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
