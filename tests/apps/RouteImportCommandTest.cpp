/*
 * Runs the built program as a child process to check that a GPX track can be imported, described
 * and ridden, and that bad input is refused without touching existing files. The fixture gives a
 * test one folder for its tracks and scenes and a second one for the program's state. Tests write
 * a track, pass its path on the command line, then judge the exit code, the printed text or JSON,
 * and the number of files left in the folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/ProgramRun.h"

namespace {

using velmora::test::ProgramRun;

// A folder of its own for each test, removed at the end.
class RouteImportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the test name keeps tests within
        // one process apart.
        folder =
            std::filesystem::temp_directory_path() / ("velmora-import-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // A sibling of the folder, not a child: the tests count the entries of the folder, and a
        // state folder inside it would raise the count.
        state = folder.string() + "-state";
    }
    void TearDown() override {
        // remove_all returns 0 for a path that does not exist, so a run that never created the
        // state folder is no error here.
        std::filesystem::remove_all(state);
        std::filesystem::remove_all(folder);
    }

    // The program with a state folder of its own, so that the journals of rides elsewhere are none of its business.
    ProgramRun Velmora(const std::string& arguments) {
        return velmora::test::RunProgram("env XDG_STATE_HOME=" + state.string() + " " + VELMORA_PROGRAM, arguments);
    }

    std::string Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a program run reads it. An existing file of that name is replaced.
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }
    // A file that cannot be opened gives an empty string, which then fails in the JSON parser or
    // in the comparison of the caller.
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A 1 km by 500 m rectangle north-east of 46.5 N 7 E, climbing 40 m on its far side and back.
    static std::string Loop() {
        // The last point lies 0.00005 degrees east of the first, roughly 4 m, so the track almost
        // closes without repeating its start. The import has to recognise a loop from that.
        return R"(<?xml version="1.0"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>Rectangle</name><trkseg>
<trkpt lat="46.5" lon="7.0"><ele>600</ele></trkpt><trkpt lat="46.509" lon="7.0"><ele>620</ele></trkpt>
<trkpt lat="46.509" lon="7.0065"><ele>640</ele></trkpt><trkpt lat="46.5" lon="7.0065"><ele>610</ele></trkpt>
<trkpt lat="46.5" lon="7.00005"><ele>600</ele></trkpt></trkseg></trk></gpx>
)";
    }
    std::filesystem::path folder;
    std::filesystem::path state;
};

TEST_F(RouteImportCommand, WritesARideSceneThatRidesTheTrack) {
    const std::string gpx = Write("rectangle.gpx", Loop());
    const auto out = folder / "rectangle.json";
    ProgramRun run = Velmora("route import " + gpx + " --out " + out.string() + " --spacing 20");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("wrote " + out.string()), std::string::npos) << run.out;
    auto scene = nlohmann::json::parse(Read(out));
    EXPECT_EQ(scene["name"], "Rectangle");
    // The only files in the folder are the track and the scene: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);

    ProgramRun ride = Velmora("ride --headless --scene " + out.string() + " --duration 30 --seed 3 --json");
    ASSERT_EQ(ride.exitCode, 0) << ride.out;
    auto summary = nlohmann::json::parse(ride.lines().back())["summary"];
    EXPECT_GT(summary["distance"].get<double>(), 100.0);

    ProgramRun info = Velmora("route info --route " + gpx + " --json");
    ASSERT_EQ(info.exitCode, 0) << info.out;
    auto figures = nlohmann::json::parse(info.out);
    EXPECT_EQ(figures["shape"], "loop");
    // 0.009 degrees of latitude are about 1000.8 m; 0.0065 degrees of longitude at 46.5 N are
    // about 497.6 m. The perimeter is then 2996.8 m, with 15 m allowed for the difference between
    // the track and the fitted curve.
    EXPECT_NEAR(figures["length"].get<double>(), 2 * (1000.8 + 497.6), 15.0);
    // Only the rises count: 600 to 620 to 640 gives 40, and the way back down to 600 adds nothing.
    EXPECT_NEAR(figures["climb"].get<double>(), 40.0, 0.5);
    EXPECT_NEAR(figures["minElevation"].get<double>(), 600.0, 0.5);
    EXPECT_NEAR(figures["maxElevation"].get<double>(), 640.0, 0.5);
    EXPECT_DOUBLE_EQ(figures["origin"]["latitude"].get<double>(), 46.5);

    // The same file ridden straight from the track.
    ProgramRun direct = Velmora("ride --headless --route " + gpx + " --duration 10 --seed 3 --json");
    ASSERT_EQ(direct.exitCode, 0) << direct.out;
    EXPECT_GT(nlohmann::json::parse(direct.lines().back())["summary"]["distance"].get<double>(), 30.0);
}

TEST_F(RouteImportCommand, RefusesABadFileWithExitTwoAndLeavesTheOutputAlone) {
    const auto out = folder / "kept.json";
    Write("kept.json", "{\"name\": \"the rider's own\"}");
    struct Case {
        std::string file, text, message;
    };
    const Case cases[] = {
        {"broken.gpx", "<gpx><trk>", "broken.gpx:1: not XML"},
        {"empty.gpx", "<gpx version=\"1.1\"/>", "no track points"},
        {"lat.gpx", "<gpx><trk><trkseg><trkpt lon=\"7\"/></trkseg></trk></gpx>", "track point 1: no lat attribute"},
        {"range.gpx", "<gpx><rte><rtept lat=\"95\" lon=\"7\"/></rte></gpx>", "lat 95 is out of range"},
        {"still.gpx",
         "<gpx><trk><trkseg><trkpt lat=\"46\" lon=\"7\"/><trkpt lat=\"46\" lon=\"7\"/></trkseg></trk></gpx>",
         "fewer than 2 distinct points"},
    };
    for (const Case& c : cases) {
        const std::string gpx = Write(c.file, c.text);
        // All three commands read the track, so each must refuse it in the same way: one line that
        // names the file and the reason.
        for (const std::string& command : {"route import " + gpx + " --out " + out.string(),
                                           "route info --route " + gpx, "ride --headless --route " + gpx}) {
            ProgramRun run = Velmora(command);
            EXPECT_EQ(run.exitCode, 2) << command << "\n" << run.out;
            EXPECT_EQ(run.lines().size(), 1u) << run.out;
            EXPECT_NE(run.out.find(gpx), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        }
    }
    // Five refused imports were aimed at this file, so its text shows that a failure neither
    // truncates nor replaces the output.
    EXPECT_EQ(Read(out), "{\"name\": \"the rider's own\"}");
    ProgramRun missing = Velmora("route import " + (folder / "nowhere.gpx").string() + " --out " + out.string());
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("no such file"), std::string::npos) << missing.out;
    const std::string gpx = Write("good.gpx", Loop());
    // The track is good here, so the refusal can only come from the option: a spacing of 0 or
    // 5000, an output named .txt, or an output that is a folder.
    for (const std::string& arguments : {std::string(" --spacing 0"), std::string(" --spacing 5000"),
                                         " --out " + (folder / "x.txt").string(), " --out " + folder.string()}) {
        ProgramRun run = Velmora("route import " + gpx + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.out;
    }
    // Seven entries: kept.json, the five bad tracks and good.gpx. An eighth would be a scene or
    // temporary file left by a refused import.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 7);
}

}  // namespace
