// The program as a user runs it: the built velmora started as a process, its wall time from start to exit
// and its peak resident memory (the child's maximum resident set, from wait4). Each figure is reported with
// its ratio to the target (at least 1 when met):
// - start-up alone (`velmora --version`, under the 30 ms of `--help`), with the number of shared libraries the program
// loads at start and how
//   many of them are the window and headset faces' (none: those come with the faces module, loaded for a window);
// - `velmora --help` under 30 ms; `velmora ride --headless --duration 1` under 100 ms;
// - a one-hour headless ride (the built-in scene with music, boat and radio check) under 0.36 s and under
//   64 MB at its peak, and a ten-hour ride whose peak is no more than 1 MB above the one-hour ride's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct ProcessRun {
    int exitCode = -1;
    double seconds = 0.0;
    double peakMegabytes = 0.0;
};

/// Starts VELMORA_PROGRAM with `arguments`, standard output and error to /dev/null, and waits for it.
ProcessRun Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {VELMORA_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The ride's files (laps, journal, settings) go to fresh folders of each run's own, not the user's: a rider's
    // first ride, whose figures do not depend on the laps that earlier runs stored.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    const std::string home =
        made ? std::string(made) : (std::filesystem::temp_directory_path() / "velmora-bench").string();
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_STATE_HOME=") ||
            text.starts_with("XDG_CONFIG_HOME="))
            continue;
        variables.emplace_back(text);
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
        variables.push_back(std::string(name) + "=" + home + "/" + name);
    std::vector<char*> environment;
    for (auto& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    ProcessRun run;
    auto begin = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    posix_spawn_file_actions_destroy(&actions);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return run;
}

void Report(benchmark::State& state, const ProcessRun& run, double targetSeconds) {
    if (run.exitCode != 0) state.SkipWithError("the program failed");
    state.SetIterationTime(run.seconds);
    state.counters["wall_ms"] = run.seconds * 1000.0;
    state.counters["peak_MB"] = run.peakMegabytes;
    state.counters["time_ratio_to_target"] = targetSeconds / run.seconds;
}

// The shared libraries the program loads at start, as the dynamic loader lists them (LD_TRACE_LOADED_OBJECTS, what
// ldd reads), and how many of them belong to the window and headset faces (the program should load none).
struct StartLibraries {
    int all = 0;
    int faces = 0;
};
StartLibraries CountStartLibraries() {
    StartLibraries count;
    FILE* listing = popen("LD_TRACE_LOADED_OBJECTS=1 " VELMORA_PROGRAM, "r");
    if (!listing) return count;
    char line[1024];
    while (std::fgets(line, sizeof line, listing)) {
        const std::string_view text(line);
        ++count.all;
        for (const char* face : {"libosg", "libOpenThreads", "libSDL2", "libX11", "libGL", "libOpenGL", "libopenxr"})
            if (text.find(face) != std::string_view::npos) {
                ++count.faces;
                break;
            }
    }
    pclose(listing);
    return count;
}

// Start-up alone: `velmora --version` does nothing but start, print two lines and exit.
void BM_ProgramStartUp(benchmark::State& state) {
    for (auto _ : state) Report(state, Run({"--version"}), 0.030);
    const StartLibraries libraries = CountStartLibraries();
    state.counters["libraries"] = libraries.all;
    state.counters["face_libraries"] = libraries.faces;
}
BENCHMARK(BM_ProgramStartUp)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramHelp(benchmark::State& state) {
    for (auto _ : state) Report(state, Run({"--help"}), 0.030);
}
BENCHMARK(BM_ProgramHelp)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramRideOneSecond(benchmark::State& state) {
    for (auto _ : state) Report(state, Run({"ride", "--headless", "--duration", "1"}), 0.100);
}
BENCHMARK(BM_ProgramRideOneSecond)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProgramRideOneHour(benchmark::State& state) {
    for (auto _ : state) {
        ProcessRun run = Run({"ride", "--headless", "--duration", "3600"});
        Report(state, run, 0.36);
        state.counters["memory_ratio_to_target"] = 64.0 / run.peakMegabytes;
    }
}
BENCHMARK(BM_ProgramRideOneHour)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Memory stays flat: the ten-hour ride's peak beside the one-hour ride's.
void BM_ProgramRideTenHoursMemory(benchmark::State& state) {
    for (auto _ : state) {
        ProcessRun hour = Run({"ride", "--headless", "--duration", "3600"});
        ProcessRun tenHours = Run({"ride", "--headless", "--duration", "36000"});
        if (hour.exitCode != 0 || tenHours.exitCode != 0) state.SkipWithError("the program failed");
        state.SetIterationTime(tenHours.seconds);
        const double growth = tenHours.peakMegabytes - hour.peakMegabytes;
        state.counters["peak_1h_MB"] = hour.peakMegabytes;
        state.counters["peak_10h_MB"] = tenHours.peakMegabytes;
        state.counters["growth_MB"] = growth;
        // At least 1 when the growth stays within 1 MB.
        state.counters["growth_ratio_to_target"] = 1.0 / std::max(growth, 1e-3);
        state.counters["times_real_time_10h"] = 36000.0 / tenHours.seconds;
    }
}
BENCHMARK(BM_ProgramRideTenHoursMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
