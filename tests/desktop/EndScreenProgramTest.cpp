// The window's end screen after a ride, as a user sees it: `velmora ride` in a window, its picture read back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <osg/Image>
#include <osgDB/ReadFile>

#include "support/DisplayGuard.h"
#include "support/ProgramRun.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// As the other window program tests: no leak check at exit under the sanitizers (the OpenGL driver's threads).
const std::string WindowedProgram =
    std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ") + VELMORA_PROGRAM;

struct Counts {
    int dark = 0, light = 0;
};

// In the middle third of the picture: the summary panel's near-black neutral grey (darker than the road, greyer
// than the dashboard's plate) and light pixels (its text).
Counts MiddleOf(const osg::Image& image) {
    Counts counts;
    for (int y = image.t() / 3; y < 2 * image.t() / 3; ++y)
        for (int x = image.s() / 3; x < 2 * image.s() / 3; ++x) {
            const unsigned char* p = image.data(x, y);
            const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
            if (high <= 28 && low >= 10 && high - low <= 3) ++counts.dark;
            if (low > 190) ++counts.light;
        }
    return counts;
}

TEST(EndScreenProgram, AWindowRideEndsOnItsSummaryAndWithoutItWhenAskedTo) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const fs::path dir = fs::temp_directory_path() / ("velmora-end-screen-" + std::to_string(getpid()));
    fs::remove_all(dir);
    // Rides of their own: the journal of a ride in progress goes to this test's own state folder.
    const std::string ride =
        "env XDG_STATE_HOME=" + dir.string() + "/state " + WindowedProgram +
        " ride --scene Scenes/main_sceneWrk --seed 3 --window 640x360 --no-audio --duration 2.5 --screenshot 2 --json "
        "--screenshot-dir ";
    test::ProgramRun run = test::RunProgram("", ride + (dir / "with").string() + " --end-screen 1");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The summary comes out first, then the end screen's picture.
    const auto lines = run.lines();
    bool summary = false, pictured = false;
    for (const auto& line : lines) {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_object() && parsed.contains("summary")) {
            summary = true;
            // How far a 2.5 s window ride gets depends on how many frames a loaded machine draws, so the
            // figure is only checked for being there and sound; the ride tests check its value.
            ASSERT_TRUE(parsed["summary"].contains("averagePower")) << line;
            const double power = parsed["summary"]["averagePower"].get<double>();
            EXPECT_TRUE(std::isfinite(power) && power >= 0.0) << line;
        }
        if (line.find("end-screen.png") != std::string::npos) {
            pictured = true;
            EXPECT_TRUE(summary) << "the summary is printed before the end screen shows";
        }
    }
    EXPECT_TRUE(summary && pictured) << run.out;
    osg::ref_ptr<osg::Image> ride2s = osgDB::readImageFile((dir / "with" / "screenshot-2s.png").string());
    osg::ref_ptr<osg::Image> end = osgDB::readImageFile((dir / "with" / "end-screen.png").string());
    ASSERT_TRUE(ride2s.valid() && end.valid()) << run.out;
    const Counts before = MiddleOf(*ride2s), after = MiddleOf(*end);
    // The middle of the picture is the summary's dark panel with its light text, over the road and sky.
    const int middle = (ride2s->s() / 3) * (ride2s->t() / 3);
    EXPECT_GT(after.dark, middle / 3) << before.dark;
    EXPECT_LT(before.dark, middle / 20);
    EXPECT_GT(after.light, 300);

    test::ProgramRun none = test::RunProgram("", ride + (dir / "without").string() + " --end-screen 0");
    ASSERT_EQ(none.exitCode, 0) << none.out;
    EXPECT_TRUE(fs::exists(dir / "without" / "screenshot-2s.png"));
    EXPECT_FALSE(fs::exists(dir / "without" / "end-screen.png"));

    for (const char* bad : {"-1", "nan", "7200"}) {
        test::ProgramRun refused = test::RunProgram("", ride + dir.string() + " --end-screen " + bad);
        EXPECT_EQ(refused.exitCode, 2) << bad << "\n" << refused.out;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora
