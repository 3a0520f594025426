// `velmora ride` and `velmora country` in a window, as a user starts them, checked through their pictures.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <sstream>
#include <thread>

#include "platform/engine/SceneLoader.h"
#include "ride/LapStore.h"
#include "route/BigWaypointCircuit.h"
#include "route/RouteKey.h"
#include "support/DisplayGuard.h"
#include "support/ProgramRun.h"
#include "system/AllComponents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Rides that end on their own here leave out the end screen (--end-screen 0), which would keep each one open a
// few seconds more; EndScreenProgramTest shows it.

// The windowed program under the sanitizers without the leak check at exit: LeakSanitizer's thread tracer
// sometimes crashes on the OpenGL driver's threads as the process ends. The same classes are leak-checked in
// process by the other window tests.
const std::string WindowedProgram =
    std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") + VELMORA_PROGRAM;

test::ProgramRun Velmora(const std::string& arguments) { return test::RunProgram(WindowedProgram, arguments); }

fs::path FreshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("velmora-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Pixels within `tolerance` of `rgb` (0..255 each).
int CountNear(const osg::Image& image, int r, int g, int b, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.t(); ++y)
        for (int x = 0; x < image.s(); ++x) {
            const unsigned char* p = image.data(x, y);
            if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
                ++count;
        }
    return count;
}

TEST(WindowProgram, InterruptOrTerminateEndsTheWindowedRideWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        auto run = test::RunProgramAndSignal(WindowedProgram, "ride --window 320x180 --no-audio", signal, "t=1s");
        ASSERT_TRUE(run.signalled) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("summary:"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << run.err;
    }
}

// The window is the faces module's: the program loads it from beside itself, and OpenSceneGraph and SDL2 with it.
TEST(WindowProgram, TheWindowComesFromTheModuleBesideTheProgram) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::ProgramRun run = test::RunProgram("LD_DEBUG=files " + WindowedProgram,
                                            "ride --window 320x180 --no-audio --end-screen 0 --duration 1");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("riding in the window"), std::string::npos);
    const std::string module = fs::path(VELMORA_PROGRAM).parent_path() / "velmora_faces.so";
    EXPECT_NE(run.out.find("file=" + module + " [0];  dynamically loaded by"), std::string::npos) << module;
    EXPECT_NE(run.out.find("libosgViewer.so"), std::string::npos);
    EXPECT_NE(run.out.find("libSDL2"), std::string::npos);
    EXPECT_NE(run.out.find("summary:"), std::string::npos);
}

TEST(WindowProgram, RideSavesPicturesAtTheAskedTimesAndEndsWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const fs::path dir = FreshDir("ride");
    test::ProgramRun run =
        Velmora("ride --window 320x180 --no-audio --end-screen 0 --duration 3 --screenshot 2.5,0.5 --screenshot-dir " +
                dir.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("screenshot " + (dir / "screenshot-0.5s.png").string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("summary:"), std::string::npos) << run.out;
    for (const char* name : {"screenshot-0.5s.png", "screenshot-2.5s.png"}) {
        osg::ref_ptr<osg::Image> shot = osgDB::readImageFile((dir / name).string());
        ASSERT_TRUE(shot.valid()) << name << "\n" << run.out;
        EXPECT_EQ(shot->s(), 320);
        EXPECT_EQ(shot->t(), 180);
        // Not one flat colour.
        const unsigned char* corner = shot->data(0, 0);
        int different = 0;
        for (int y = 0; y < shot->t(); y += 3)
            for (int x = 0; x < shot->s(); x += 3)
                if (std::abs(shot->data(x, y)[1] - corner[1]) > 30) ++different;
        EXPECT_GT(different, 100) << name;
    }
    fs::remove_all(dir);
}

TEST(WindowProgram, CountryScreenShowsTheFlagAfterTheLookup) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const fs::path dir = FreshDir("country");
    // The screen's own lookup asks a closed port on this machine, so it ends at once without the internet.
    test::ProgramRun run = Velmora(
        "country --code DE --service http://127.0.0.1:9/json --window 360x640 --duration 2 "
        "--screenshot 1.5 --settings-dir " +
        (dir / "settings").string() + " --screenshot-dir " + dir.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("code: DE"), std::string::npos) << run.out;
    osg::ref_ptr<osg::Image> shot = osgDB::readImageFile((dir / "screenshot-1.5s.png").string());
    ASSERT_TRUE(shot.valid()) << run.out;
    // The German flag's red and gold bands.
    EXPECT_GT(CountNear(*shot, 221, 0, 0, 40), 100);
    EXPECT_GT(CountNear(*shot, 255, 206, 0, 40), 100);
    fs::remove_all(dir);
}

// A key typed into the program's window, as from a keyboard. A key that ends the program may find the window
// gone by the time it is let go (xdotool then fails), so only the program's own answer tells.
int TypeIntoWindow(const std::string& key) {
    // Only a window on the screen can take the focus (a window found before it is mapped never would), and a
    // key that cannot be delivered fails the test instead of hanging it.
    const std::string command =
        "timeout 30 xdotool search --sync --onlyvisible --name '^Velmora Ride$' windowfocus --sync key " + key;
    return std::system(command.c_str());
}

TEST(WindowProgram, EscapeOpensTheQuitOverlayAndYesEndsTheRideWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    // Ends by itself after a minute should the keys never arrive.
    const std::string command =
        WindowedProgram +
        " ride --scene Scenes/main_sceneWrk --window 320x180 --no-audio --end-screen 0 --duration 60 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string all;
    bool pressedBack = false, answered = false;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        all += text;
        if (!pressedBack && text.rfind("t=2s", 0) == 0) {
            pressedBack = true;
            EXPECT_EQ(TypeIntoWindow("Escape"), 0);
        }
        if (pressedBack && !answered && text.find("quit confirmation shown") != std::string::npos) {
            answered = true;
            TypeIntoWindow("y");
        }
    }
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << all;
    EXPECT_EQ(WEXITSTATUS(status), 0) << all;
    EXPECT_TRUE(answered) << "the Back button opened no quit confirmation\n" << all;
    const auto summary = all.find("summary:");
    ASSERT_NE(summary, std::string::npos) << all;
    // Quit well before the minute was over.
    EXPECT_EQ(all.find("t=50s"), std::string::npos) << all;
}

// The result of a shell command run for its output (xdotool).
std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The window of a process on the screen: its X id and the screen position of its centre.
struct ScreenWindow {
    std::string id;
    int centreX = 0;
    int centreY = 0;
};

ScreenWindow WindowOf(pid_t pid) {
    ScreenWindow window;
    std::istringstream ids(
        CommandOutput("timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(pid)));
    ids >> window.id;
    if (window.id.empty()) return window;
    std::istringstream geometry(CommandOutput("xdotool getwindowgeometry --shell " + window.id));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
        if (line.rfind("X=", 0) == 0) x = value("X=");
        if (line.rfind("Y=", 0) == 0) y = value("Y=");
        if (line.rfind("WIDTH=", 0) == 0) width = value("WIDTH=");
        if (line.rfind("HEIGHT=", 0) == 0) height = value("HEIGHT=");
    }
    window.centreX = x + width / 2;
    window.centreY = y + height / 2;
    return window;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(WindowProgram, EveryAnswerToTheQuitOverlayByKeyOrMouseDoesWhatItSays) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    struct Case {
        const char* name;
        // The overlay's buttons: Yes left of the centre, No right of it, just below the question.
        int clickOffsetX;  // 0: a key instead
        const char* key;
        bool quits;
    };
    for (const Case& c : {Case{"key n", 0, "n", false}, Case{"key Escape", 0, "Escape", false},
                          Case{"click No", 64, "", false}, Case{"click Yes", -64, "", true}}) {
        SCOPED_TRACE(c.name);
        test::BackgroundProgram ride(
            WindowedProgram,
            "ride --scene Scenes/main_sceneWrk --window 640x360 --no-audio --end-screen 0 --duration 60");
        ASSERT_TRUE(ride.WaitForOutput("t=1s", 30.0)) << ride.Out();
        const ScreenWindow window = WindowOf(ride.pid());
        ASSERT_FALSE(window.id.empty());
        ASSERT_EQ(std::system(("xdotool key --window " + window.id + " Escape").c_str()), 0);
        ASSERT_TRUE(ride.WaitForOutput("quit confirmation shown", 10.0)) << ride.Out();
        // A rider takes a moment to answer: longer than the 0.7 s the Back button waits between two dialogs.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        std::string answer = c.clickOffsetX == 0
                                 ? "xdotool key --window " + window.id + " " + c.key
                                 : "xdotool mousemove " + std::to_string(window.centreX + c.clickOffsetX) + " " +
                                       std::to_string(window.centreY + 15) + " sleep 0.2 click 1";
        ASSERT_EQ(std::system(answer.c_str()), 0);
        if (!c.quits) {
            // The ride goes on (two more ride seconds) without the overlay coming back.
            const std::size_t seconds = Occurrences(ride.Out(), "\nt=");
            EXPECT_TRUE(ride.WaitForOutput("\nt=", 10.0, seconds + 2)) << ride.Out();
            EXPECT_EQ(Occurrences(ride.Out(), "UIConfirmQuit"), 1u) << ride.Out();
            ride.Signal(SIGTERM);
        }
        test::SeparateRun run = ride.Finish(10.0);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("summary:"), std::string::npos) << run.out;
        EXPECT_EQ(Occurrences(run.out, "quit confirmation shown"), 1u) << run.out;
        EXPECT_EQ(run.err.find("stopped by SIGTERM") == std::string::npos, c.quits) << run.err;
    }
}

TEST(WindowProgram, TheUpArrowIsGearUp) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const std::string command =
        WindowedProgram +
        " ride --scene Scenes/main_sceneWrk --window 320x180 --no-audio --end-screen 0 --duration 6 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string all;
    bool pressed = false;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const std::string text = line;
        all += text;
        if (!pressed && text.rfind("t=2s", 0) == 0) {
            pressed = true;
            EXPECT_EQ(TypeIntoWindow("Up"), 0);
        }
    }
    ASSERT_EQ(pclose(out), 0) << all;
    EXPECT_NE(all.find("t=1s"), std::string::npos) << all;
    EXPECT_NE(all.find("level=5"), std::string::npos) << all;
    EXPECT_NE(all.find("level=6"), std::string::npos) << "the arrow moved the level up\n" << all;
    EXPECT_NE(all.find("time at level 5"), std::string::npos) << all;
}

// Pixels leaning to the ghost's colour (red and blue well over green) in a box of the picture.
int GhostTinted(const osg::Image& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // Image rows run from the bottom.
            const unsigned char* p = image.data(x, image.t() - 1 - y);
            if (p[0] > p[1] + 30 && p[2] > p[1] + 30) ++count;
        }
    return count;
}

TEST(WindowProgram, TheGhostOfTheBestLapRidesAheadAndTheLevelLabelShows) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const fs::path dir = FreshDir("ghost");
    // A best lap of the built-in route that set off at 9 m/s: three seconds in it leads the rider by far.
    auto scene = LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), AllComponents());
    auto* circuit = scene->FindComponent<BigWaypointCircuit>();
    ASSERT_NE(circuit, nullptr);
    circuit->OnCreate();
    StoredLap lap;
    lap.date = "2026-01-01T10:00:00";
    lap.complete = true;
    std::vector<float> samples;
    for (int k = 0; k <= 600; ++k) samples.push_back(9.0f * static_cast<float>(k));
    lap.profile = LapProfile(samples, 600.5, 5404.5);
    std::string error;
    for (const char* direction : {"forward", "reverse"})
        ASSERT_TRUE(LapStore(dir / "with" / "velmora").Save(RouteKey(*circuit), direction, {lap}, error)) << error;

    const std::string ride =
        "ride --scene Scenes/main_sceneWrk --window 960x540 --no-audio --end-screen 0 --duration 3.5 "
        "--screenshot 3 --screenshot-dir ";
    auto shoot = [&](const std::string& data) {
        test::ProgramRun run = test::RunProgram("env XDG_DATA_HOME=" + (dir / data).string() + " " + WindowedProgram,
                                                ride + (dir / data).string());
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return osg::ref_ptr<osg::Image>(osgDB::readImageFile((dir / data / "screenshot-3s.png").string()));
    };
    fs::create_directories(dir / "without");
    const osg::ref_ptr<osg::Image> with = shoot("with"), without = shoot("without");
    ASSERT_TRUE(with.valid() && without.valid());
    // The road ahead, in the middle of the picture: the ghost is there, in its colour, only with a best lap.
    EXPECT_GT(GhostTinted(*with, 320, 150, 640, 330), 15);
    EXPECT_LT(GhostTinted(*without, 320, 150, 640, 330), 3);
    // The level label, right of the panels, in its yellow.
    for (const auto* shot : {with.get(), without.get()}) {
        int yellow = 0;
        for (int y = 140; y < 260; ++y)
            for (int x = 600; x < 800; ++x) {
                const unsigned char* p = shot->data(x, shot->t() - 1 - y);
                if (p[0] > 180 && p[1] > 140 && p[2] < 110) ++yellow;
            }
        EXPECT_GT(yellow, 40);
    }
    fs::remove_all(dir);
}

TEST(WindowProgram, AWindowDestroyedByAnotherProgramEndsTheRideWithItsSummaryAndKeepsStandardOutputClean) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::BackgroundProgram ride(
        WindowedProgram,
        "ride --scene Scenes/main_sceneWrk --window 320x180 --no-audio --end-screen 0 --duration 60 --json");
    ASSERT_TRUE(ride.WaitForOutput("\"t\":1", 30.0)) << ride.Out();
    const ScreenWindow window = WindowOf(ride.pid());
    ASSERT_FALSE(window.id.empty());
    ASSERT_EQ(std::system(("xdotool windowclose " + window.id).c_str()), 0);
    test::SeparateRun run = ride.Finish(10.0);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Standard output stays the JSON channel: every line an object, the last the summary.
    const auto lines = run.outLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    EXPECT_TRUE(nlohmann::json::parse(lines.back()).contains("summary")) << run.out;
    EXPECT_NE(run.err.find("destroyed by another program"), std::string::npos) << run.err;
    // One report of the window system's errors, not one a frame.
    EXPECT_LE(Occurrences(run.err, "window system error"), 1u) << run.err;
    EXPECT_LT(std::count(run.err.begin(), run.err.end(), '\n'), 10) << run.err;
}

TEST(WindowProgram, OptionsThatScriptTheHeadlessRiderAreRefusedInAWindow) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::ProgramRun refused = Velmora("ride --window 320x180 --no-audio --press back@1 --duration 1");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.out.find("--headless"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace velmora
