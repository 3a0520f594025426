// The window and headset module as the program meets it: the commands that need no window never map the window
// system, OpenGL, OpenSceneGraph or the OpenXR loader; the ones that do load the module, and a module that is
// missing or not the program's own is refused with one message, or ridden past headless where nobody asked
// for a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace velmora {
namespace {

using test::BackgroundProgram;
using test::ProgramRun;
using test::RunProgram;
using test::RunProgramSeparately;
using test::SeparateRun;

// Parts of the names of the libraries that only the window and headset faces use.
const std::vector<std::string> FaceLibraries = {"velmora_faces", "libosg",          "libOpenThreads", "libSDL2",
                                                "libX11",        "libxcb",          "libGL",          "libOpenGL",
                                                "libEGL",        "libopenxr_loader"};

std::vector<std::string> FaceLibrariesIn(const std::set<std::string>& files) {
    std::vector<std::string> found;
    for (const auto& file : files)
        for (const auto& library : FaceLibraries)
            if (file.find(library) != std::string::npos) found.push_back(file);
    return found;
}

// Every shared object the dynamic loader brought in, at start or later by dlopen, as LD_DEBUG=files reports it
// ("file=libosg.so.161 [0];  needed by ..." or "... dynamically loaded by ...").
std::set<std::string> LoadedFiles(const std::string& output) {
    std::set<std::string> files;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("file=");
        if (at == std::string::npos) continue;
        const auto end = line.find_first_of(" ;", at);
        files.insert(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    }
    return files;
}

// The program with the loader's report of what it loads, folded into what the test reads.
ProgramRun Traced(const std::string& environment, const std::string& arguments) {
    return RunProgram("env " + environment + " LD_DEBUG=files " VELMORA_PROGRAM, arguments);
}

std::string Module(const std::string& name) { return std::string(VELMORA_TEST_BINARY_DIR) + "/" + name + ".so"; }

TEST(FacesModuleCommand, CommandsWithoutAWindowLoadNoneOfTheFacesLibraries) {
    struct Case {
        const char* environment;
        const char* arguments;
    };
    // A display that is set but never opened (nothing listens there): --headless must not even look.
    const Case cases[] = {
        {"-u DISPLAY", "--help"},
        {"-u DISPLAY", "--version"},
        {"-u DISPLAY", "ride --help"},
        {"-u DISPLAY", "ride --headless --duration 1"},
        {"DISPLAY=:65000", "ride --headless --duration 1 --json"},
        // The automatic choice without a display rides headless without the module.
        {"-u DISPLAY -u WAYLAND_DISPLAY", "ride --duration 1"},
        {"DISPLAY=:65000", "country --headless --code DE --service http://127.0.0.1:9/"},
        {"-u DISPLAY -u WAYLAND_DISPLAY", "country --code DE --service http://127.0.0.1:9/"},
        {"DISPLAY=:65000", "route info"},
        {"DISPLAY=:65000", "laps"},
        {"DISPLAY=:65000", "bike table"},
    };
    for (const auto& c : cases) {
        ProgramRun run = Traced(c.environment, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n"
                                   << run.out.substr(run.out.size() - std::min<std::size_t>(2000, run.out.size()));
        const std::set<std::string> files = LoadedFiles(run.out);
        EXPECT_GT(files.size(), 5u) << c.arguments << ": the loader's report was not read";
        EXPECT_EQ(FaceLibrariesIn(files), std::vector<std::string>()) << c.arguments;
    }
}

// What a running headless ride has mapped, from its own /proc/PID/maps once it has started riding.
TEST(FacesModuleCommand, ARunningHeadlessRideHasNoneOfTheFacesLibrariesMapped) {
    BackgroundProgram ride("DISPLAY=:65000 " VELMORA_PROGRAM, "ride --headless --realtime --duration 60");
    ASSERT_TRUE(ride.WaitForOutput("t=1s", 30.0)) << ride.Out();
    std::ifstream in("/proc/" + std::to_string(ride.pid()) + "/maps");
    std::set<std::string> mapped;
    for (std::string line; std::getline(in, line);)
        if (const auto slash = line.find('/'); slash != std::string::npos) mapped.insert(line.substr(slash));
    EXPECT_GT(mapped.size(), 5u) << "the ride's maps were not read";
    EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(), [](const std::string& file) {
        return file.find("libcurl") != std::string::npos;
    })) << "the ride's own libraries are not among what was read";
    EXPECT_EQ(FaceLibrariesIn(mapped), std::vector<std::string>());
    ASSERT_TRUE(ride.Signal(SIGTERM));
    SeparateRun end = ride.Finish(20.0);
    EXPECT_EQ(end.exitCode, 0) << end.err;
}

// The module loads into the program and every symbol it needs from the program is there (it is bound at once):
// `velmora xr info` reaches the OpenXR loader, which finds no runtime here.
TEST(FacesModuleCommand, TheHeadsetCommandLoadsTheModuleAndReachesTheOpenXrLoader) {
    ProgramRun run = Traced("-u DISPLAY XR_RUNTIME_JSON=/nonexistent/runtime.json", "xr info");
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("velmora: no OpenXR runtime is active"), std::string::npos) << run.out;
    const std::set<std::string> files = LoadedFiles(run.out);
    EXPECT_EQ(files.count(Module("velmora_faces")), 1u) << run.out;
    // The module brings the libraries that only it links; the same report shows them.
    for (const char* library : {"libosg.so", "libSDL2", "libopenxr_loader"})
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return file.find(library) != std::string::npos;
        })) << library;
}

TEST(FacesModuleCommand, AModuleThatIsMissingOrNotThisBuildsIsRefusedByName) {
    struct Case {
        std::string module;
        std::string says;
    };
    const Case cases[] = {
        {"/nonexistent/velmora_faces.so", "the window and headset module /nonexistent/velmora_faces.so is missing"},
        // A shared object without the entry point: the tests' OpenXR runtime.
        {Module("velmora_test_xr_runtime"),
         Module("velmora_test_xr_runtime") +
             " is not a window and headset module of velmora (it has no velmora_faces_entry)"},
        {Module("velmora_test_faces_other_build"),
         Module("velmora_test_faces_other_build") +
             " is a window and headset module of another build of velmora (build another-build, this program's is "},
        {Module("velmora_test_faces_other_version"),
         Module("velmora_test_faces_other_version") +
             " is a window and headset module of another version of velmora (interface "},
        {Module("velmora_test_faces_unbound"), "cannot load the window and headset module " +
                                                   Module("velmora_test_faces_unbound") +
                                                   ": undefined symbol: velmora_function_no_program_has"},
    };
    for (const auto& c : cases) {
        const std::string program = "env VELMORA_FACES=" + c.module + " DISPLAY=:65000 " VELMORA_PROGRAM;
        // Asked for explicitly: one message on standard error, exit code 2, nothing on standard output.
        for (const char* arguments : {"xr info", "ride --window 320x200 --duration 1", "ride --xr --duration 1",
                                      "country --window 540x960 --code DE --service http://127.0.0.1:9/"}) {
            SeparateRun run = RunProgramSeparately(program, arguments);
            EXPECT_EQ(run.exitCode, 2) << c.module << " " << arguments << "\n" << run.err;
            EXPECT_EQ(run.out, "") << c.module << " " << arguments;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << arguments << "\n" << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << "\n" << run.err;
        }
        // The automatic choice: a warning, and the ride (or the country screen) headless.
        SeparateRun ride = RunProgramSeparately(program, "ride --duration 2");
        EXPECT_EQ(ride.exitCode, 0) << c.module << "\n" << ride.err;
        EXPECT_NE(ride.err.find("velmora: " + c.says), std::string::npos) << ride.err;
        EXPECT_NE(ride.err.find("; riding headless\n"), std::string::npos) << ride.err;
        EXPECT_NE(ride.out.find("t=2s "), std::string::npos) << ride.out;
        EXPECT_NE(ride.out.find("summary: distance"), std::string::npos) << ride.out;
        EXPECT_EQ(ride.out.find("module"), std::string::npos) << ride.out;
        SeparateRun country = RunProgramSeparately(program, "country --code DE --service http://127.0.0.1:9/");
        EXPECT_EQ(country.exitCode, 0) << c.module << "\n" << country.err;
        EXPECT_NE(country.err.find("; running headless\n"), std::string::npos) << country.err;
        EXPECT_NE(country.out.find("code: DE"), std::string::npos) << country.out;
    }
}

}  // namespace
}  // namespace velmora
