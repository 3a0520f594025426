/*
 * Drives the program's ride, route, country and laps commands from outside and checks exit codes,
 * messages and reports. Tests pass a command line to the harness, then search the text output or
 * parse the JSON output line by line, telling ride lines apart by the keys summary, panels and t.
 * Tests that need environment variables, separate output channels or a signal call the harness
 * directly instead of going through the short helper. Changed scenes are written to temporary
 * files that live as long as the object that made them. Bad arguments and settings are expected to
 * end with code 2, scenes that cannot be loaded with code 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

using velmora::test::ProgramRun;

ProgramRun Velmora(const std::string& arguments) { return velmora::test::RunProgram(VELMORA_PROGRAM, arguments); }

// The built-in ride scene with a change, in a scene file of its own (removed afterwards).
class EditedRideScene {
public:
    // The edit works on the parsed scene in memory before anything is written, so an edit that
    // throws leaves no file behind. The random number in the name keeps tests running at the same
    // time from overwriting each other's scene.
    explicit EditedRideScene(const std::function<void(nlohmann::json&)>& edit) {
        std::ifstream in(std::string(VELMORA_RESOURCE_DIR) + "/scenes/main_sceneWrk.json");
        nlohmann::json scene = nlohmann::json::parse(in);
        edit(scene);
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("velmora-scene-" + std::to_string(random()) + ".json");
        std::ofstream(path_) << scene.dump();
    }
    // The file goes with the object, so the object must stay in scope until the last program run
    // that uses its path.
    ~EditedRideScene() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Returns a reference into the scene, so that assigning to the result edits the scene itself.
// Adding or removing scene objects can invalidate it. If the first object of that name lacks the
// component, the search goes on to later ones; finding none throws, so a test cannot quietly run
// on an unedited scene.
nlohmann::json& ComponentOf(nlohmann::json& scene, const std::string& object, const std::string& type) {
    for (auto& candidate : scene["objects"]) {
        if (candidate["name"] != object) continue;
        for (auto& component : candidate["components"])
            if (component["type"] == type) return component;
    }
    throw std::runtime_error("no " + type + " on " + object);
}

TEST(VelmoraCommand, RouteInfoDescribesTheBuiltInLoop) {
    ProgramRun run = Velmora("route info --json");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto info = nlohmann::json::parse(run.out);
    // Lower bounds rather than exact figures, so the built-in loop can change a little without
    // breaking the test.
    EXPECT_GE(info["waypoints"].get<int>(), 100);
    EXPECT_GT(info["length"].get<double>(), 3000.0);
    EXPECT_GT(info["maxHeight"].get<double>() - info["minHeight"].get<double>(), 20.0);
    EXPECT_EQ(info["direction"], "forward");
}

TEST(VelmoraCommand, RouteSampleGivesOneObjectAStepAndReverseRunsTheOtherWay) {
    ProgramRun forward = Velmora("route sample --step 500 --json");
    ProgramRun reverse = Velmora("route sample --step 500 --json --reverse");
    ASSERT_EQ(forward.exitCode, 0) << forward.out;
    auto f = forward.lines();
    auto r = reverse.lines();
    // A loop longer than 3000 m has samples at 0, 500, 1000, 1500, 2000 and 2500 at the least,
    // hence six. The check also protects the indexing below.
    ASSERT_GE(f.size(), 6u);
    ASSERT_EQ(f.size(), r.size());
    auto first = nlohmann::json::parse(f[0]);
    auto second = nlohmann::json::parse(f[1]);
    EXPECT_EQ(first["dist"], 0.0);
    EXPECT_EQ(second["dist"], 500.0);
    // The sum of the three axis differences is never less than the straight distance, so a sum
    // under 0.001 bounds the true gap too. A sum over 100 means at least 100 / sqrt(3), about 58,
    // in a straight line.
    auto gap = [](const nlohmann::json& a, const nlohmann::json& b) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += std::abs(a[k].get<double>() - b[k].get<double>());
        return sum;
    };
    // Waypoint 0 stays the start (up to rounding of the other curve); 500 m on, the two are far apart.
    EXPECT_LT(gap(first["position"], nlohmann::json::parse(r[0])["position"]), 1e-3);
    EXPECT_GT(gap(second["position"], nlohmann::json::parse(r[1])["position"]), 100.0);
}

TEST(VelmoraCommand, RouteCommandsFollowTheScenesOwnDirection) {
    // A manager that always rides in reverse: the route as the ride travels it, the same as --reverse.
    EditedRideScene backwards(
        [](nlohmann::json& scene) { ComponentOf(scene, "GameManager", "GameManager")["backDirection"] = true; });
    ProgramRun info = Velmora("route info --json --scene " + backwards.path());
    ASSERT_EQ(info.exitCode, 0) << info.out;
    EXPECT_EQ(nlohmann::json::parse(info.out)["direction"], "reverse");
    ProgramRun own = Velmora("route sample --step 500 --json --scene " + backwards.path());
    ProgramRun asked = Velmora("route sample --step 500 --json --reverse");
    ASSERT_EQ(own.exitCode, 0) << own.out;
    // The whole output must match byte for byte, so the scene's own setting and the option have to
    // lead to the same curve and the same samples.
    EXPECT_EQ(own.out, asked.out);
}

TEST(VelmoraCommand, RouteInfoOnARingOfLengthZeroGivesItsOnePoint) {
    // Moves every waypoint of the circuit to one point, which makes the ring's length 0. The three
    // coordinates differ so that the heights checked below can only come from the second one, 7.
    // Positions are replaced in place and the object array keeps its size, so the reference to the
    // waypoint names stays valid during the loop.
    EditedRideScene point([](nlohmann::json& scene) {
        auto& items = ComponentOf(scene, "Route", "BigWaypointCircuit")["waypointList"]["items"];
        for (auto& object : scene["objects"]) {
            for (const auto& item : items)
                if (object["name"] == item) object["position"] = {5.0, 7.0, 9.0};
        }
    });
    ProgramRun info = Velmora("route info --json --scene " + point.path());
    ASSERT_EQ(info.exitCode, 0) << info.out;
    auto parsed = nlohmann::json::parse(info.out);
    EXPECT_EQ(parsed["length"], 0.0);
    EXPECT_EQ(parsed["minHeight"], 7.0);
    EXPECT_EQ(parsed["maxHeight"], 7.0);
    ProgramRun text = Velmora("route info --scene " + point.path());
    // A figure divided by the zero length would show up in the text as inf.
    EXPECT_EQ(text.out.find("inf"), std::string::npos) << text.out;
    ProgramRun sample = Velmora("route sample --json --scene " + point.path());
    // With no length to step along, the sample at the start is the only one, whatever the default
    // step is.
    ASSERT_EQ(sample.lines().size(), 1u) << sample.out;
    EXPECT_EQ(nlohmann::json::parse(sample.out)["position"], nlohmann::json::array({5.0, 7.0, 9.0}));
}

TEST(VelmoraCommand, RideLapsAreTheCounterTheManagerShows) {
    // Another lap counter ahead of the finish line in the scene, already at 7.
    EditedRideScene spare([](nlohmann::json& scene) {
        nlohmann::json counter = {{"type", "Target"}, {"cntLap", 7}};
        nlohmann::json object = {{"name", "Spare Counter"}, {"components", nlohmann::json::array({counter})}};
        // Placed first so that a search for just any lap counter would meet this one before the
        // real one. Its 7 would then appear in the laps of the summary.
        scene["objects"].insert(scene["objects"].begin(), object);
    });
    // Standard output alone: the JSON channel.
    auto run = velmora::test::RunProgramSeparately(
        VELMORA_PROGRAM, "ride --headless --json --duration 2 --seed 1 --scene " + spare.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int checked = 0;
    for (const auto& line : run.outLines()) {
        auto object = nlohmann::json::parse(line);
        if (object.contains("panels")) {
            // The two fixed zeros give the three-digit panel text only for laps below 10, which a
            // ride of 2 s stays under: laps 1 gives "Lap 001".
            EXPECT_EQ(object["panels"]["Lap"], "Lap 00" + std::to_string(object["laps"].get<int>()));
            ++checked;
        }
        if (object.contains("summary")) {
            EXPECT_LT(object["summary"]["laps"].get<int>(), 7);
        }
    }
    // Without this the test would pass on an output that has no panel line at all.
    EXPECT_GT(checked, 0);
}

TEST(VelmoraCommand, BadArgumentsGiveOneMessageAndExitCodeTwo) {
    // Some values cannot be read, such as "half" or "800x600px"; others are readable but refused,
    // such as 0.49 and 1.01 for the render scale. "nan" needs its own case because comparisons
    // with it are false, so a check for too small or too large alone lets it through.
    for (const char* arguments : {"route sample --step 0",
                                  "route sample --step -3",
                                  "ride --headless --fps 0",
                                  "ride --headless --clock yesterday",
                                  "ride --headless --press jump@1",
                                  "ride --headless --pause 10",
                                  "ride --headless --set nodots=1",
                                  "frobnicate",
                                  "ride --frobnicate",
                                  "ride --headless --window 1280",
                                  "ride --headless --window 10x10",
                                  "ride --headless --window 800x600px",
                                  "ride --headless --screenshot 1,x",
                                  "ride --headless --screenshot -1",
                                  "ride --headless --screenshot 3",
                                  "country --headless --window 0x0",
                                  "country --headless --screenshot 2",
                                  "ride --headless --render-scale 0.49",
                                  "ride --headless --render-scale 1.01",
                                  "ride --headless --render-scale nan",
                                  "ride --headless --render-scale half",
                                  "ride --headless --music-volume 101",
                                  "ride --headless --music-volume -1",
                                  "ride --headless --music-volume loud"}) {
        ProgramRun run = Velmora(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        // A short limit, so that a refusal cannot bury its message under a full help text.
        EXPECT_LE(run.lines().size(), 3u) << arguments << "\n" << run.out;
    }
    // The arguments are well formed here and the failure comes from looking up the scene, hence
    // code 1 and not 2.
    ProgramRun missing = Velmora("route info --scene Scenes/no_such_scene");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("no such scene"), std::string::npos);
}

TEST(VelmoraCommand, WithoutAReachableDisplayTheRideGoesHeadlessUnlessPicturesWereAskedFor) {
    const std::string ride = " " VELMORA_PROGRAM " ride --scene Scenes/main_sceneWrk --duration 1";
    // The first environment names no display at all; the second names an X display that is
    // expected not to answer. The program must notice both, since a set DISPLAY alone does not
    // prove that a window can be opened.
    for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                                    "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:999"}) {
        // Here env is the program and the ride command is its argument, so the changed variables
        // reach the child only. The leading space in the ride text separates the two.
        ProgramRun run = velmora::test::RunProgram(environment, ride);
        EXPECT_EQ(run.exitCode, 0) << environment << "\n" << run.out;
        EXPECT_NE(run.out.find("riding headless"), std::string::npos) << environment << "\n" << run.out;
        EXPECT_NE(run.out.find("summary:"), std::string::npos) << environment;
        // Screenshots cannot be made without a display, so the run has to fail instead of riding
        // on and leaving them out. No particular exit code is required.
        ProgramRun pictures = velmora::test::RunProgram(environment, ride + " --screenshot 0.5");
        EXPECT_NE(pictures.exitCode, 0) << environment << "\n" << pictures.out;
        EXPECT_EQ(pictures.out.find("summary:"), std::string::npos) << environment;
    }
}

// The settings' music volume is checked where it is read: a bad one refuses the ride, naming the file and key.
TEST(VelmoraCommand, TheSettingsMusicVolumeIsCheckedAndMuteRidesAsUsual) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "velmora-volume-settings";
    std::filesystem::create_directories(folder);
    const std::string ride = "ride --headless --duration 2 --json --seed 1 --settings-dir " + folder.string();
    struct Case {
        const char* file;
        int exitCode;
    };
    // The setting has to be a string that holds a number in range: "40" is accepted, while the
    // bare number 40 is refused for its type. A file without the key is fine.
    for (const Case& c : {Case{R"({"MusicVolume": "loud"})", 2}, Case{R"({"MusicVolume": "101"})", 2},
                          Case{R"({"MusicVolume": "-5"})", 2}, Case{R"({"MusicVolume": 40})", 2},
                          Case{R"({"MusicVolume": "40"})", 0}, Case{R"({"CountryCode": "DE"})", 0}}) {
        // Opening the stream empties the file first, so each case sees only its own text.
        std::ofstream(folder / "settings.json") << c.file;
        ProgramRun run = Velmora(ride);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.file << "\n" << run.out;
        if (c.exitCode == 2) {
            EXPECT_NE(run.out.find((folder / "settings.json").string()), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("\"MusicVolume\""), std::string::npos) << run.out;
            EXPECT_LE(run.lines().size(), 2u) << run.out;
        }
    }
    // The command line wins over a bad setting; a muted ride rides as any other.
    std::ofstream(folder / "settings.json") << R"({"MusicVolume": "loud"})";
    ProgramRun muted = Velmora(ride + " --mute --music-volume 30");
    EXPECT_EQ(muted.exitCode, 0) << muted.out;
    EXPECT_NE(muted.out.find("\"summary\""), std::string::npos);
}

// libmpv is loaded only when a player needs it. A headless ride's players need no audio library at all (the
// ride's music panel still names the track from its title tag); one that asks for an output through
// VELMORA_AUDIO without libmpv on the machine says so once a player and rides on in silence.
TEST(VelmoraCommand, WithoutLibmpvTheRideSaysSoAndRidesInSilence) {
    // The library name is one that should not exist, so loading fails even on a machine that has
    // libmpv. The trailing space separates the assignment from the program path that is appended.
    const std::string missing = "VELMORA_LIBMPV=libmpv-not-here.so.9 ";
    const std::string ride = "ride --headless --duration 3 --json --seed 1";
    ProgramRun silent = velmora::test::RunProgram(missing + VELMORA_PROGRAM, ride);
    EXPECT_EQ(silent.exitCode, 0) << silent.out;
    EXPECT_EQ(silent.out.find("libmpv"), std::string::npos) << "a headless ride never loads libmpv\n" << silent.out;
    EXPECT_NE(silent.out.find(": Morning Ride :"), std::string::npos) << silent.out;

    ProgramRun run = velmora::test::RunProgram(missing + "VELMORA_AUDIO=null " VELMORA_PROGRAM, ride);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Counting the lines tells one message per player from a message repeated at each attempt to
    // play.
    int messages = 0;
    for (const std::string& line : run.lines())
        if (line.find("libmpv is not installed or cannot be loaded") != std::string::npos) ++messages;
    EXPECT_GE(messages, 1) << run.out;
    EXPECT_LE(messages, 3) << run.out;  // the start-up chime, the music and the boat's sound
    EXPECT_NE(run.out.find("\"summary\""), std::string::npos);
}

TEST(VelmoraCommand, HelpOnEveryCommand) {
    for (const char* command : {"--help", "ride --help", "route --help", "route info --help", "route sample --help",
                                "country --help", "laps --help"}) {
        ProgramRun run = Velmora(command);
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << command;
    }
}

TEST(VelmoraCommand, HeadlessRideReportsEverySecondAndEndsWithASummary) {
    ProgramRun run = Velmora(
        "ride --headless --scene Scenes/main_sceneWrk --duration 5 --json --seed 2 --clock 2024-05-01T10:00:00");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<nlohmann::json> seconds;
    std::vector<nlohmann::json> passes;
    nlohmann::json summary;
    // Each line has to be JSON, as a stray text line makes the parser throw and fails the test.
    // The order of the checks matters: panels is tested before t, so a painted pass that also
    // carries a time is not counted as a second's report.
    for (const auto& line : run.lines()) {
        auto object = nlohmann::json::parse(line);
        if (object.contains("summary"))
            summary = object["summary"];
        else if (object.contains("panels"))
            passes.push_back(object);
        else if (object.contains("t"))
            seconds.push_back(object);
    }
    // One painted pass a ride second, each with the six tagged texts, the sky time and the water slot.
    ASSERT_GE(passes.size(), 4u);
    EXPECT_EQ(passes[0]["panels"]["Timer"], "Timer 00:00:01");
    EXPECT_EQ(passes[1]["panels"]["Timer"], "Timer 00:00:02");
    for (const char* tag : {"Clock", "Speed", "Lap", "Info", "Angle"}) EXPECT_TRUE(passes[0]["panels"].contains(tag));
    EXPECT_EQ(passes[0]["panels"]["Lap"], "Lap 001");
    EXPECT_NEAR(passes[0]["sky"].get<double>(), 43881.0, 1.0);
    // rfind with position 0 can match only at the very start, which makes this a check of the
    // prefix.
    EXPECT_EQ(passes[0]["water"].get<std::string>().rfind("Mat_", 0), 0u);
    // Five lines for 5 s, the first at t = 1 and the last at t = 5: there is none for the start.
    // The assertion must stop the test here, as front and back below need a filled vector.
    ASSERT_EQ(seconds.size(), 5u);
    for (std::size_t k = 0; k < seconds.size(); ++k) {
        EXPECT_DOUBLE_EQ(seconds[k]["t"].get<double>(), static_cast<double>(k + 1));
        EXPECT_EQ(seconds[k]["position"].size(), 3u);
        for (const char* key : {"progress", "speed", "power", "grade", "laps"}) EXPECT_TRUE(seconds[k].contains(key));
    }
    // The ride is still gathering speed over these seconds, so the last report must be faster than
    // the first.
    EXPECT_GT(seconds.back()["speed"].get<double>(), seconds.front()["speed"].get<double>());
    ASSERT_TRUE(summary.is_object());
    EXPECT_GT(summary["distance"].get<double>(), 5.0);
    // The top speed may fall between two reports, so it can exceed the last reported speed but not
    // be below it.
    EXPECT_GE(summary["topSpeed"].get<double>(), seconds.back()["speed"].get<double>());
}

TEST(VelmoraCommand, APauseLeavesTheRideTimerAndTheBackButtonWithConfirmQuitEndsTheRide) {
    // The pause begins at 1.5 s and lasts 600 s. The clock goes on through it, from 21:05 to
    // 21:15, while the ride timer reads 2 s at the second tick and the ride still totals 3.0 s.
    ProgramRun paused = Velmora(
        "ride --headless --scene Scenes/main_sceneWrk --duration 3 --clock 2024-05-01T21:05:00 "
        "--seed 1 --pause 1.5+600");
    ASSERT_EQ(paused.exitCode, 0) << paused.out;
    EXPECT_NE(paused.out.find("Timer=[Timer 00:00:02] Clock=[Clock 21:15]"), std::string::npos) << paused.out;
    EXPECT_NE(paused.out.find("time 3.0 s"), std::string::npos) << paused.out;

    ProgramRun quit =
        Velmora("ride --headless --scene Scenes/main_sceneWrk --duration 30 --press back@2 --confirm-quit");
    ASSERT_EQ(quit.exitCode, 0) << quit.out;
    EXPECT_NE(quit.out.find("quit confirmation shown"), std::string::npos) << quit.out;
    EXPECT_NE(quit.out.find("summary:"), std::string::npos);
    // The back press comes at 2 s of a ride of 30 s, so a report for second 10 would mean that the
    // confirmed quit was ignored.
    EXPECT_EQ(quit.out.find("t=10s"), std::string::npos) << "the ride went on after the quit";
}

TEST(VelmoraCommand, LevelIsCheckedAgainstTheSpeedTableAndGearPressesShowInTheReportAndSummary) {
    // The range in the message follows the speed table: with three entries, [0,10,20], the highest
    // level is 2 and level 3 is refused. The override therefore has to be applied before the level
    // is checked.
    struct Refused {
        const char* arguments;
        const char* range;
    } refused[] = {
        {"--level 11", "from 0 to 10"},
        {"--level -1", "from 0 to 10"},
        {"--level 2.5", "from 0 to 10"},
        {"--level five", "from 0 to 10"},
        // The table as the overrides leave it.
        {"--set Bike.BicyclePowerSim.maxSpeedArray=[0,10,20] --level 3", "from 0 to 2"},
    };
    for (const Refused& r : refused) {
        ProgramRun run =
            Velmora(std::string("ride --headless --scene Scenes/main_sceneWrk --duration 1 ") + r.arguments);
        EXPECT_EQ(run.exitCode, 2) << r.arguments;
        EXPECT_NE(run.out.find(r.range), std::string::npos) << r.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("summary"), std::string::npos) << "nothing rode: " << r.arguments;
    }

    ProgramRun run = Velmora(
        "ride --headless --scene Scenes/main_sceneWrk --duration 6 --json --seed 2 --clock 2024-05-01T10:00:00 "
        "--level 7 --press down@3 --press down@3.5 --press up@4");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<int> levels;
    nlohmann::json summary;
    for (const auto& line : run.lines()) {
        auto object = nlohmann::json::parse(line);
        if (object.contains("summary")) summary = object["summary"];
        // Painted passes are left out, so that the list holds one level for each second.
        if (object.contains("t") && !object.contains("panels")) levels.push_back(object["level"].get<int>());
    }
    // Each line after the frame's work: the press at 3 s is already in the line of second 3.
    EXPECT_EQ(levels, (std::vector<int>{7, 7, 6, 6, 6, 6}));
    ASSERT_TRUE(summary.contains("levelTimes")) << run.out;
    const auto& times = summary["levelTimes"];
    ASSERT_EQ(times.size(), 3u) << times;
    // Level 7 lasts from 0 to 3 s, level 5 from 3.5 to 4 s, and level 6 gets 0.5 s before that
    // plus 2 s after it, 2.5 s in all. The tolerance leaves room for a press that takes effect a
    // few frames off its time.
    EXPECT_NEAR(times["7"].get<double>(), 3.0, 0.05);
    EXPECT_NEAR(times["5"].get<double>(), 0.5, 0.05);
    EXPECT_NEAR(times["6"].get<double>(), 2.5, 0.05);
    // The parts must add up to the ride time much more closely than each part is checked, so no
    // frame may be lost or counted twice at a change of level.
    EXPECT_NEAR(times["5"].get<double>() + times["6"].get<double>() + times["7"].get<double>(),
                summary["time"].get<double>(), 1e-6);
}

TEST(VelmoraCommand, ARideSceneThatFailsToLoadFromTheStartUpSceneGivesOneMessageAndNoSummary) {
    for (const char* json : {"", " --json"}) {
        SCOPED_TRACE(json);
        // No scene is named, so the ride is reached through the start-up scene and the failure
        // happens during that change of scene. The channels are kept apart to show that the error
        // goes to standard error and leaves standard output free of it.
        auto run = velmora::test::RunProgramSeparately(
            VELMORA_PROGRAM,
            std::string("ride --headless --duration 5 --set Bike.BicycleSplineController.speedIndex=fast") + json);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.find("speedIndex"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("summary"), std::string::npos) << run.out;
        // Equal first and last positions mean that the text occurs at most once. They are also
        // equal when it is missing, since both are then npos, so the next check is needed as well.
        ASSERT_EQ(run.err.find("field \"speedIndex\""), run.err.rfind("field \"speedIndex\"")) << run.err;
        EXPECT_NE(run.err.find("field \"speedIndex\""), std::string::npos) << run.err;
    }
}

TEST(VelmoraCommand, InterruptOrTerminateEndsAHeadlessRideWithItsSummary) {
    struct Case {
        int signal;
        const char* name;
        const char* extra;
        const char* ready;
    };
    // The last case is signalled in the middle of a long pause (nothing is printed meanwhile, so the ready
    // text never comes and the signal follows the wait).
    for (const Case& c : {Case{SIGINT, "SIGINT", "", "t=1s"}, Case{SIGTERM, "SIGTERM", "", "t=1s"},
                          Case{SIGINT, "SIGINT", " --pause 0.5+600", "never printed"}}) {
        SCOPED_TRACE(std::string(c.name) + c.extra);
        // In real time this ride would take ten minutes, so it is the signal that ends it. The
        // harness waits for the ready text, with 1.5 as the limit of the wait.
        auto run = velmora::test::RunProgramAndSignal(
            VELMORA_PROGRAM,
            std::string("ride --headless --realtime --duration 600 --scene Scenes/main_sceneWrk") + c.extra, c.signal,
            c.ready, 1.5);
        ASSERT_TRUE(run.signalled) << run.out << run.err;
        // Code 0 shows that the program handled the signal and finished by itself; the default
        // action would have killed it before the summary.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("summary:"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(std::string("stopped by ") + c.name), std::string::npos) << run.err;
    }
}

TEST(VelmoraCommand, ABackPressJustBeforeAPauseGivesNoDialogAfterTheResume) {
    // The press at 2 s comes just 0.01 s before the pause. Without the option to confirm, the ride
    // goes on after the dialog, so a press handled again at the resume would print the message a
    // second time.
    ProgramRun run = Velmora("ride --headless --scene Scenes/main_sceneWrk --duration 6 --press back@2 --pause 2.01+3");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::size_t dialogs = 0;
    for (std::size_t at = run.out.find("quit confirmation shown"); at != std::string::npos;
         at = run.out.find("quit confirmation shown", at + 1))
        ++dialogs;
    EXPECT_EQ(dialogs, 1u) << run.out;
}

TEST(VelmoraCommand, SceneOverridesAreCheckedLikeTheFile) {
    // The option itself is well formed; "fast" is refused only when the scene is loaded with the
    // override in place. That is why the code is 1, as for a faulty scene file.
    ProgramRun run = Velmora(
        "ride --headless --scene Scenes/main_sceneWrk --duration 1 --set Bike.BicycleSplineController.speedIndex=fast");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("field \"speedIndex\""), std::string::npos) << run.out;
    // An override for an object that the scene does not have is an error too, so a misspelt name
    // cannot pass unnoticed.
    ProgramRun ghost = Velmora("ride --headless --scene Scenes/main_sceneWrk --duration 1 --set Ghost.Target.cntLap=1");
    EXPECT_EQ(ghost.exitCode, 1);
    EXPECT_NE(ghost.out.find("object \"Ghost\""), std::string::npos) << ghost.out;
}

}  // namespace
