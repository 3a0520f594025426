// `velmora ride` and `velmora xr info` as a rider starts them, in the tests' OpenXR runtime loaded by the system's
// loader: what the runtime was shown, what the program said and how it ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/DisplayGuard.h"
#include "support/ProgramRun.h"
#include "support/XrTestRuntime.h"

namespace velmora {
namespace {

using nlohmann::json;

// As the window tests run it: under the sanitizers without the leak check at exit, which trips over the OpenGL
// driver's threads as the process ends (the same classes are leak-checked in process).
std::string Program(const std::string& environment) {
    return environment + "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " + VELMORA_PROGRAM;
}

test::ProgramRun Ride(test::XrTestRuntime& runtime, const std::string& arguments) {
    return test::RunProgram(
        Program(runtime.Environment()),
        "ride --scene Scenes/main_sceneWrk --no-audio --set GameManager.GameManager.RandomStartTime=false "
        "--set GameManager.GameManager.startTime=12 " +
            arguments);
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean MeanOf(const test::XrPicture& p, int x0, int y0, int x1, int y1) {
    Mean m;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto* c = p.At(x, y);
            m.r += c[0];
            m.g += c[1];
            m.b += c[2];
            ++n;
        }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

// Pixels of the panels' white text in rows y0..y1: light and without the sky's blue cast.
int TextPixels(const test::XrPicture& p, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto* c = p.At(x, y);
            const int low = std::min({c[0], c[1], c[2]}), high = std::max({c[0], c[1], c[2]});
            if (low > 140 && high - low < 50) ++count;
        }
    return count;
}

TEST(XrProgram, ARideInTheHeadsetShowsBothEyesEveryFrameWithSkyRoadAndPanels) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    constexpr int Width = 240, Height = 180;
    test::XrTestRuntime runtime("ride", {{"frameRate", 30}, {"width", Width}, {"height", Height}, {"captures", {2.0}}});
    test::ProgramRun run = Ride(runtime, "--duration 3 --window 240x180");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("riding in the headset (Velmora Test Headset on Velmora Test Runtime 0.3.1)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("summary: distance"), std::string::npos) << run.out;

    // Every frame of the ride carried both eyes, each with its own depth image, the eye's own pose and the
    // runtime's own (asymmetric) field of view, and the two pictures differ.
    const auto frames = runtime.Frames();
    ASSERT_GE(frames.size(), 85u);
    for (const auto& frame : frames) {
        ASSERT_EQ(frame["layers"], 1) << frame;
        ASSERT_EQ(frame["views"].size(), 2u) << frame;
        const auto& left = frame["views"][0];
        const auto& right = frame["views"][1];
        EXPECT_TRUE(left["depth"].get<bool>() && right["depth"].get<bool>()) << frame;
        EXPECT_NE(left["hash"], right["hash"]) << frame;
        EXPECT_NEAR(right["position"][0].get<double>() - left["position"][0].get<double>(), 0.064, 1e-4);
        EXPECT_NEAR(left["fov"][0].get<double>(), -50.0 * M_PI / 180.0, 1e-4);
        EXPECT_NEAR(right["fov"][1].get<double>(), 50.0 * M_PI / 180.0, 1e-4);
        EXPECT_EQ(left["size"], json({Width, Height}));
    }
    // The session ended the proper way when the ride was over.
    EXPECT_TRUE(runtime.Called("xrRequestExitSession"));
    EXPECT_TRUE(runtime.Called("xrEndSession"));

    const test::XrPicture left = runtime.Picture("left", 2.0);
    const test::XrPicture right = runtime.Picture("right", 2.0);
    ASSERT_EQ(left.width, Width);
    ASSERT_EQ(right.width, Width);
    for (const auto* eye : {&left, &right}) {
        // Sky above: a noon sky is blue and brighter than the road.
        const Mean sky = MeanOf(*eye, 0, 0, Width, Height / 8);
        const Mean road = MeanOf(*eye, Width * 2 / 5, Height * 7 / 8, Width * 3 / 5, Height);
        EXPECT_GT(sky.b, sky.r + 10);
        EXPECT_GT(sky.b, road.b + 30);
        // The road below the rider: grey asphalt, not the green of the verges.
        EXPECT_LT(std::fabs(road.r - road.g), 20.0);
        EXPECT_LT(std::fabs(road.g - road.b), 25.0);
    }
    // The panels 2 m ahead, around the horizon: their white text is in both eyes. (How far apart the eyes see
    // them is measured in process, on marks of known distance.)
    EXPECT_GT(TextPixels(left, Height * 3 / 8, Height * 5 / 8), 15);
    EXPECT_GT(TextPixels(right, Height * 3 / 8, Height * 5 / 8), 15);
}

TEST(XrProgram, WithoutTheDepthExtensionOnlyColourIsSubmitted) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::XrTestRuntime runtime("nodepth", {{"frameRate", 30}, {"width", 64}, {"height", 64}, {"depth", false}});
    test::ProgramRun run = Ride(runtime, "--duration 0.5 --window 160x120");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    int swapchains = 0;
    for (const auto& line : runtime.Log())
        if (line.value("call", "") == "xrCreateSwapchain") ++swapchains;
    EXPECT_EQ(swapchains, 2);
    const auto frames = runtime.Frames();
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames) EXPECT_FALSE(frame["views"][0]["depth"].get<bool>());
}

TEST(XrProgram, BackOpensTheQuitDialogTriggerEndsTheSessionAndTheRideWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const std::string back = "/user/hand/left/input/menu/click";
    // Back at 2 s opens the dialog; Back at 2.3 s answers no; Back at 2.5 s is within 0.7 s of the dialog and only
    // logs; Back at 3.5 s opens it again; the trigger at 4 s answers yes.
    test::XrTestRuntime runtime("quit",
                                {{"frameRate", 30},
                                 {"width", 240},
                                 {"height", 180},
                                 {"captures", {1.9, 2.1}},
                                 {"inputs",
                                  {{{"at", 2.0}, {"hold", 0.05}, {"path", back}},
                                   {{"at", 2.3}, {"hold", 0.05}, {"path", back}},
                                   {{"at", 2.5}, {"hold", 0.05}, {"path", back}},
                                   {{"at", 3.5}, {"hold", 0.05}, {"path", back}},
                                   {{"at", 4.0}, {"hold", 0.05}, {"path", "/user/hand/right/input/trigger/value"}}}}});
    test::ProgramRun run = Ride(runtime, "--duration 30 --window 160x120");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Count(run.out, "quit confirmation shown"), 2) << run.out;
    EXPECT_GE(Count(run.out, " VelmoraDbg CheckOVRBackButton.UIConfirmQuit backButtonFlag=False - main_sceneWrkDemo"),
              3)
        << run.out;
    EXPECT_NE(run.out.find("quit confirmed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("summary: distance"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("t=5s"), std::string::npos) << "the ride went on after the yes\n" << run.out;

    // The session went down through its end states.
    std::vector<std::string> ending;
    for (const auto& line : runtime.Log()) {
        if (line.value("call", "") == "xrRequestExitSession") ending.push_back("request");
        if (line.value("state", "") == "XR_SESSION_STATE_STOPPING") ending.push_back("stopping");
        if (line.value("call", "") == "xrEndSession") ending.push_back("end");
        if (line.value("state", "") == "XR_SESSION_STATE_EXITING") ending.push_back("exiting");
        if (line.value("call", "") == "xrDestroySession") ending.push_back("destroy");
    }
    EXPECT_EQ(ending, (std::vector<std::string>{"request", "stopping", "end", "exiting", "destroy"}));

    // The dialog is in the world in front of the rider: its answers in yellow letters on a dark board, where
    // just before it there was nothing yellow.
    auto yellow = [](const test::XrPicture& p) {
        int count = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const auto* c = p.At(x, y);
                // Small letters blend with the board: yellow is red and green well above blue, red not below green.
                if (c[0] > 85 && c[0] > c[2] + 35 && c[1] > c[2] + 25 && c[0] + 10 >= c[1]) ++count;
            }
        return count;
    };
    const test::XrPicture before = runtime.Picture("left", 1.9);
    const test::XrPicture shown = runtime.Picture("left", 2.1);
    ASSERT_EQ(before.width, 240);
    ASSERT_EQ(shown.width, 240);
    EXPECT_GT(yellow(shown), yellow(before) + 25);
    const Mean board = MeanOf(shown, 100, 100, 140, 106);
    EXPECT_LT(board.r + board.g + board.b, 3 * 90.0);
}

TEST(XrProgram, WhenTheRuntimeEndsTheSessionTheRideEndsWithItsSummary) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    // The runtime's own menu quits the application at 1.5 s.
    test::XrTestRuntime runtime(
        "exit", {{"frameRate", 30}, {"width", 48}, {"height", 48}, {"states", {{{"at", 1.5}, {"state", "exit"}}}}});
    test::ProgramRun run = Ride(runtime, "--duration 30 --window 160x120");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("summary: distance"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("t=3s"), std::string::npos) << run.out;
    EXPECT_FALSE(runtime.Called("xrRequestExitSession")) << "the runtime asked; the program only follows";
    EXPECT_TRUE(runtime.Called("xrEndSession"));
    EXPECT_TRUE(runtime.Called("xrDestroySession"));
}

TEST(XrProgram, EachControllerProfileReachesBackAndTheTrigger) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    struct Case {
        const char* profile;
        const char* back;
        const char* trigger;
    };
    const Case cases[] = {
        {"/interaction_profiles/khr/simple_controller", "/user/hand/right/input/menu/click",
         "/user/hand/right/input/select/click"},
        {"/interaction_profiles/oculus/touch_controller", "/user/hand/left/input/menu/click",
         "/user/hand/right/input/trigger/value"},
        {"/interaction_profiles/valve/index_controller", "/user/hand/left/input/b/click",
         "/user/hand/right/input/trigger/click"},
        {"/interaction_profiles/htc/vive_controller", "/user/hand/left/input/menu/click",
         "/user/hand/right/input/trigger/click"},
    };
    for (const auto& c : cases) {
        test::XrTestRuntime runtime(
            "profile",
            {{"frameRate", 30},
             {"width", 48},
             {"height", 48},
             {"profile", c.profile},
             {"inputs",
              {{{"at", 1.0}, {"hold", 0.1}, {"path", c.back}}, {{"at", 1.5}, {"hold", 0.1}, {"path", c.trigger}}}}});
        test::ProgramRun run = Ride(runtime, "--duration 10 --window 160x120");
        EXPECT_EQ(run.exitCode, 0) << c.profile << "\n" << run.out;
        EXPECT_NE(run.out.find("quit confirmation shown"), std::string::npos) << c.profile << "\n" << run.out;
        EXPECT_NE(run.out.find("quit confirmed"), std::string::npos) << c.profile << "\n" << run.out;
        EXPECT_EQ(run.out.find("t=3s"), std::string::npos) << c.profile << "\n" << run.out;
    }
}

TEST(XrProgram, TheRightThumbstickShiftsOneGearAPush) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    const std::string stick = "/user/hand/right/input/thumbstick";
    // Up and held half a second, up again wavering between 0.9 and 0.5 (still one push), then down.
    test::XrTestRuntime runtime("gears", {{"frameRate", 30},
                                          {"width", 48},
                                          {"height", 48},
                                          {"inputs",
                                           {{{"at", 1.2}, {"hold", 0.5}, {"path", stick}, {"value", {0.0, 1.0}}},
                                            {{"at", 2.2}, {"hold", 0.2}, {"path", stick}, {"value", {0.1, 0.9}}},
                                            {{"at", 2.4}, {"hold", 0.2}, {"path", stick}, {"value", {0.1, 0.5}}},
                                            {{"at", 3.2}, {"hold", 0.3}, {"path", stick}, {"value", {0.0, -1.0}}}}}});
    test::ProgramRun run = Ride(runtime, "--duration 4 --json --window 160x120");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<int> levels;
    for (const auto& line : run.lines()) {
        const json object = json::parse(line, nullptr, false);
        if (object.is_object() && object.contains("level") && !object.contains("panels"))
            levels.push_back(object["level"].get<int>());
    }
    ASSERT_EQ(levels.size(), 4u) << run.out;
    EXPECT_EQ(levels[1], levels[0] + 1) << run.out;
    EXPECT_EQ(levels[2], levels[0] + 2) << run.out;
    EXPECT_EQ(levels[3], levels[0] + 1) << run.out;
}

TEST(XrProgram, WhatIsMissingIsSaidAndOnlyXrRefusesToRideWithoutIt) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    struct Case {
        const char* what;
        json script;        // null: no runtime at all
        const char* flags;  // added to the ride's arguments
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"no runtime", nullptr, "", 0,
         "velmora: no headset (no OpenXR runtime is active (XR_ERROR_RUNTIME_UNAVAILABLE)); riding in the window"},
        {"no runtime, --xr", nullptr, "--xr", 2,
         "velmora: --xr: no OpenXR runtime is active (XR_ERROR_RUNTIME_UNAVAILABLE)"},
        {"no headset",
         {{"headset", false}},
         "",
         0,
         "velmora: no headset (no headset is connected (XR_ERROR_FORM_FACTOR_UNAVAILABLE)); riding in the window"},
        {"no headset, --xr",
         {{"headset", false}},
         "--xr",
         2,
         "velmora: --xr: no headset is connected (XR_ERROR_FORM_FACTOR_UNAVAILABLE)"},
        {"refused",
         {{"refuseSession", "XR_ERROR_LIMIT_REACHED"}},
         "",
         0,
         "the OpenXR runtime refused the session (XR_ERROR_LIMIT_REACHED)); riding in the window"},
        {"refused, --xr",
         {{"refuseSession", "XR_ERROR_GRAPHICS_DEVICE_INVALID"}},
         "--xr",
         2,
         "velmora: --xr: the OpenXR runtime refused the session (XR_ERROR_GRAPHICS_DEVICE_INVALID)"},
        {"--xr --headless", {}, "--xr --headless", 2, "--xr and --headless"},
        {"headless", {}, "--headless", 0, "summary:"},
    };
    for (const auto& c : cases) {
        test::XrTestRuntime runtime("missing", c.script.is_null() ? json::object() : c.script);
        std::string environment = runtime.Environment();
        if (c.script.is_null()) environment = "XR_RUNTIME_JSON=" + runtime.dir().string() + "/none.json ";
        test::ProgramRun run = test::RunProgram(Program(environment), std::string("ride --scene Scenes/main_sceneWrk "
                                                                                  "--no-audio --duration 0.5 ") +
                                                                          c.flags);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_EQ(run.out.find("OpenXR-Loader"), std::string::npos) << "the loader's own lines stay quiet\n" << run.out;
        if (c.exitCode == 0 && std::string(c.flags) != "--headless") {
            EXPECT_EQ(run.out.find("riding in the headset"), std::string::npos) << c.what;
        }
    }
    // Without a display there is no OpenGL context for a headset either.
    test::XrTestRuntime runtime("nodisplay");
    test::ProgramRun run = test::RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + Program(runtime.Environment()),
                                            "ride --scene Scenes/main_sceneWrk --duration 0.5 --xr");
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("--xr: no display"), std::string::npos) << run.out;
}

TEST(XrProgram, XrInfoNamesTheRuntimeTheHeadsetAndTheBoundActions) {
    VELMORA_REQUIRE_DISPLAY_OR_SKIP();
    test::XrTestRuntime runtime("info", {{"width", 1440}, {"height", 1584}});
    test::ProgramRun text = test::RunProgram(Program(runtime.Environment()), "xr info");
    ASSERT_EQ(text.exitCode, 0) << text.out;
    for (const char* line : {"runtime: Velmora Test Runtime 0.3.1", "system: Velmora Test Headset",
                             "view configuration: XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO (2 views)",
                             "recommended swapchain size: 1440 x 1584", "depth layers: yes",
                             "interaction profile: /interaction_profiles/oculus/touch_controller",
                             "back: /user/hand/left/input/menu/click", "trigger: /user/hand/right/input/trigger/value"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    test::ProgramRun structured = test::RunProgram(Program(runtime.Environment()), "xr info --json");
    ASSERT_EQ(structured.exitCode, 0) << structured.out;
    const json info = json::parse(structured.out);
    EXPECT_EQ(info["runtime"]["name"], "Velmora Test Runtime");
    EXPECT_EQ(info["runtime"]["version"], "0.3.1");
    EXPECT_EQ(info["system"], "Velmora Test Headset");
    EXPECT_EQ(info["viewConfiguration"]["views"], 2);
    EXPECT_EQ(info["recommendedSwapchain"], json({{"width", 1440}, {"height", 1584}}));
    EXPECT_EQ(info["actions"]["recenter"], json({"/user/hand/right/input/thumbstick/click"}));

    test::ProgramRun none =
        test::RunProgram(Program("XR_RUNTIME_JSON=" + runtime.dir().string() + "/none.json "), "xr info --json");
    EXPECT_EQ(none.exitCode, 2) << none.out;
    EXPECT_NE(none.out.find("no OpenXR runtime is active"), std::string::npos) << none.out;
}

}  // namespace
}  // namespace velmora
