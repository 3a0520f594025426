// `cmake --install` into a prefix of its own, and the installed program run from another folder, as a user
// who installed it runs it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/ProgramRun.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(Install, TheInstalledProgramRidesFromAnyFolderWithItsOwnResources) {
    const fs::path prefix = fs::temp_directory_path() / ("velmora-install-" + std::to_string(getpid()));
    fs::remove_all(prefix);
    test::ProgramRun install = test::RunProgram(
        VELMORA_CMAKE, std::string("--install ") + VELMORA_TEST_BINARY_DIR + " --prefix " + prefix.string());
    ASSERT_EQ(install.exitCode, 0) << install.out;
    EXPECT_TRUE(fs::is_regular_file(prefix / "bin/velmora"));
    for (const char* resource : {"scenes/main_sceneWrk.json", "scenes/TestScene.json", "scenes/country.json",
                                 "100percent/flags/DE.png", "200percent/flags/XX.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/velmora" / resource)) << resource;

    // From another folder, without the variable the test run sets: the program finds its installed resources.
    const std::string installed = "cd / && env -u VELMORA_RESOURCES " + (prefix / "bin/velmora").string();
    test::ProgramRun version = test::RunProgram(installed, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find(std::string("velmora ") + VELMORA_VERSION), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("resources: " + (prefix / "share/velmora").string()), std::string::npos) << version.out;
    // The window and headset module is the installed one, not the build's, and it loads into the installed
    // program: `velmora xr info` reaches the OpenXR loader, which finds no runtime here.
    const fs::path module = prefix / "lib/velmora/velmora_faces.so";
    EXPECT_TRUE(fs::is_regular_file(module));
    EXPECT_NE(version.out.find("window and headset module: " + module.string()), std::string::npos) << version.out;
    test::ProgramRun headset = test::RunProgram(
        "cd / && env -u VELMORA_RESOURCES -u DISPLAY XR_RUNTIME_JSON=/nonexistent/runtime.json LD_DEBUG=files " +
            (prefix / "bin/velmora").string(),
        "xr info");
    EXPECT_EQ(headset.exitCode, 2) << headset.out;
    EXPECT_NE(headset.out.find("file=" + module.string() + " [0];  dynamically loaded by"), std::string::npos)
        << headset.out;
    EXPECT_NE(headset.out.find("velmora: no OpenXR runtime is active"), std::string::npos) << headset.out;
    test::ProgramRun ride = test::RunProgram(installed, "ride --headless --duration 3");
    EXPECT_EQ(ride.exitCode, 0) << ride.out;
    EXPECT_NE(ride.out.find("panels: Timer=[Timer 00:00:01]"), std::string::npos) << ride.out;
    EXPECT_NE(ride.out.find("summary:"), std::string::npos) << ride.out;
    fs::remove_all(prefix);
}

}  // namespace
}  // namespace velmora
