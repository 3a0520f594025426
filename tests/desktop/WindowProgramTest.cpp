// `velmora ride` and `velmora country` in a window, as a user starts them, checked through their pictures.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <osg/Image>
#include <osgDB/ReadFile>

#include "support/DisplayGuard.h"
#include "support/ProgramRun.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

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

TEST(WindowProgram, RideSavesPicturesAtTheAskedTimesAndEndsWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const fs::path dir = FreshDir("ride");
    test::ProgramRun run =
        Velmora("ride --window 320x180 --no-audio --duration 3 --screenshot 2.5,0.5 --screenshot-dir " + dir.string());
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
    const std::string command = "xdotool search --sync --name '^Velmora Ride$' windowfocus --sync key " + key;
    return std::system(command.c_str());
}

TEST(WindowProgram, EscapeOpensTheQuitOverlayAndYesEndsTheRideWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    // Ends by itself after a minute should the keys never arrive.
    const std::string command =
        WindowedProgram + " ride --scene Scenes/main_sceneWrk --window 320x180 --no-audio --duration 60 2>&1";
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

TEST(WindowProgram, OptionsThatScriptTheHeadlessRiderAreRefusedInAWindow) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::ProgramRun refused = Velmora("ride --window 320x180 --no-audio --press back@1 --duration 1");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.out.find("--headless"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace velmora
