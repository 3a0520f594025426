// Cost of riding. The headline: `velmora ride --headless --duration 3600` through the ride command's own
// path (the command line parsed as the program parses it, the start-up scene, the built-in ride with its
// music, boat and radio check, its journal, every report line written), as a ratio of ride time to computer
// time against the target of 10,000 times real time. Beside it, micro-benchmarks: one frame of the bike on the
// built-in scene (ground ray cast, model step, controller, tracker), the best-lap ghost's frame (lap timing,
// the ghost's place on the route, the gap), one whole engine frame against its target of 1.4 microseconds,
// and an hour of engine frames without the command around them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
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

constexpr double TargetTimesRealTime = 10000.0;
constexpr double TargetFrameMicroseconds = 1.4;

// Standard output to /dev/null while the command runs (its report lines are written, then dropped), so the
// benchmark's own table stays readable.
class QuietStandardOutput {
public:
    QuietStandardOutput() {
        std::cout.flush();
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStandardOutput() {
        std::cout.flush();
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

/// Runs `velmora ARGUMENTS` in this process, as main does; the command's exit code. The ride's files (laps,
/// journal, settings) go to fresh folders of the run's own, not the user's: a rider's first ride, whose
/// figures do not depend on the laps that earlier runs stored.
int RunCommand(std::vector<std::string> arguments) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    const std::filesystem::path home =
        made ? std::filesystem::path(made) : std::filesystem::temp_directory_path() / "velmora-bench";
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        setenv(name, (home / name).c_str(), 1);
    CLI::App program{"velmora"};
    program.require_subcommand(1);
    int exitCode = 0;
    app::AddRideCommand(program, exitCode);
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes the words last first
    program.parse(arguments);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return exitCode;
}

void BM_RideCommandOneHour(benchmark::State& state) {
    for (auto _ : state) {
        int exitCode = 0;
        auto begin = std::chrono::steady_clock::now();
        {
            QuietStandardOutput quiet;
            exitCode = RunCommand({"ride", "--headless", "--duration", "3600", "--clock", "2024-05-01T10:05:00"});
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (exitCode != 0) state.SkipWithError("the ride command failed");
        state.SetIterationTime(seconds);
        state.counters["wall_seconds"] = seconds;
        state.counters["times_real_time"] = 3600.0 / seconds;
        // At least 1 when the target is met.
        state.counters["ratio_to_target"] = 3600.0 / seconds / TargetTimesRealTime;
    }
}
BENCHMARK(BM_RideCommandOneHour)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ride scene; its laps are never stored (a benchmark rides for a long time, and the user's lap files are
// not its business) and the ghost rides only where `overrides` give it laps to read.
std::unique_ptr<test::EngineFixture> RideFixture(std::vector<SceneOverride> overrides = {}) {
    overrides.insert(
        overrides.begin(),
        {SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false"),
         SceneOverride::Parse("BestLap.BestLapGhost.folder=" +
                              (std::filesystem::temp_directory_path() / "velmora-bench-no-laps").string())});
    AudioOutput::SetHeadless(true);
    AudioOutput::SetSilent(true);  // as the headless ride command has it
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

// One whole engine frame of the built-in ride scene (music, boat, radio check, panels once a second).
void BM_WholeEngineFrame(benchmark::State& state) {
    auto f = RideFixture();
    f->Frames(72 * 5);
    auto begin = std::chrono::steady_clock::now();
    std::int64_t frames = 0;
    for (auto _ : state) {
        f->Frame();
        ++frames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double microseconds = seconds * 1e6 / static_cast<double>(std::max<std::int64_t>(frames, 1));
    state.counters["frame_us"] = microseconds;
    state.counters["ratio_to_target"] = TargetFrameMicroseconds / microseconds;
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
