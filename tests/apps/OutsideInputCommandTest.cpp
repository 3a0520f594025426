// The program itself given values from outside at and beyond their edges: each is refused with one message that
// names the range (exit code 2) or ends in a sound result, never in a crash, a hang or output that is not JSON.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/text/ValidUtf8.h"
#include "support/ProgramRun.h"

namespace velmora {
namespace {

using test::ProgramRun;

ProgramRun Velmora(const std::string& arguments) { return test::RunProgram(VELMORA_PROGRAM, arguments); }

// Every line of standard output is a JSON object (diagnostics go to standard error, which the run folds in,
// so only lines that start with "{" are held to it).
void ExpectJsonLines(const ProgramRun& run) {
    for (const std::string& line : run.lines()) {
        if (line.empty() || line[0] != '{') continue;
        EXPECT_TRUE(IsValidUtf8(line)) << line;
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
    }
}

TEST(OutsideInputCommand, TimeAndFrameValuesOutsideWhatTheEngineStepsAreRefusedWithTheirRange) {
    const std::pair<const char*, const char*> cases[] = {
        {"--fps 0.001", "from 1 to 1000"},
        {"--fps 1e-30", "from 1 to 1000"},
        {"--fps 5000", "from 1 to 1000"},
        {"--fps nan", "from 1 to 1000"},
        {"--duration 1e300", "from 0 to 1e+07"},
        {"--pause 1+2e14", "each from 0 to 1e+07"},
        {"--pause 2e14+1", "each from 0 to 1e+07"},
        {"--pause 1+6e6 --pause 2+6e6", "1e+07 seconds in all"},
        {"--clock 9999-12-31T23:59:59", "to 9899-12-31T23:59:59"},
    };
    for (const auto& [option, range] : cases) {
        const std::string duration = std::string(option).find("--duration") == 0 ? "" : "--duration 1 ";
        ProgramRun run = Velmora("ride --headless --scene Scenes/main_sceneWrk " + duration + option);
        EXPECT_EQ(run.exitCode, 2) << option << "\n" << run.out;
        EXPECT_NE(run.out.find(range), std::string::npos) << option << "\n" << run.out;
        EXPECT_LE(run.lines().size(), 2u) << option << "\n" << run.out;
    }
    // The edges themselves ride.
    ProgramRun slow = Velmora("ride --headless --scene Scenes/main_sceneWrk --duration 3 --fps 1 --json");
    EXPECT_EQ(slow.exitCode, 0) << slow.out;
    EXPECT_EQ(slow.out.find("nan"), std::string::npos) << slow.out;
    ProgramRun late = Velmora("ride --headless --scene Scenes/main_sceneWrk --duration 2 --clock 9899-12-31T23:59:59");
    EXPECT_EQ(late.exitCode, 0) << late.out;
    EXPECT_EQ(late.out.find("error"), std::string::npos) << late.out;
}

TEST(OutsideInputCommand, TextsThatAreNotUtf8OrNestedDeepNeverBreakTheJsonOutput) {
    const std::string ride = "ride --headless --scene Scenes/main_sceneWrk --duration 1 --json ";
    // A text field given bytes that are not UTF-8: the refusal or the ride's lines stay JSON.
    ProgramRun latin1 = Velmora(ride + "--set $'Bike.BicycleSplineController.speedIndex=caf\\xe9'");
    EXPECT_NE(latin1.exitCode, 134) << latin1.out;
    EXPECT_NE(latin1.out.find("field \"speedIndex\""), std::string::npos) << latin1.out;
    ExpectJsonLines(latin1);
    ProgramRun name = Velmora(ride + "--set $'Music\\xff.MusicPlayer.x=1'");
    EXPECT_NE(name.exitCode, 134) << name.out;
    ExpectJsonLines(name);
    // 60,000 nested arrays: refused at once, without a stack overflow.
    ProgramRun deep =
        Velmora(ride + "--set \"Bike.BicycleSplineController.speedIndex=$(printf '[%.0s' $(seq 60000))\"");
    EXPECT_EQ(deep.exitCode, 2) << deep.out.substr(0, 300);
    EXPECT_NE(deep.out.find("nested more than 64 levels deep"), std::string::npos) << deep.out.substr(0, 300);
    EXPECT_LT(deep.out.size(), 400u);
}

// A settings folder of its own, removed afterwards.
struct SettingsFolder {
    SettingsFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-country-command-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~SettingsFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

TEST(OutsideInputCommand, CountryCodesThatAreNotTwoLettersEndAsTheUnknownCountryAndAreNeverSaved) {
    SettingsFolder folder;
    for (const char* code : {"../../../../../etc/passwd", "$'D\\xc3'", "$'\\xc3\\xa9'", "DEU"}) {
        ProgramRun run = Velmora("country --headless --json --save --settings-dir " + folder.path.string() +
                                 " --service http://127.0.0.1:9/ --code " + code);
        EXPECT_EQ(run.exitCode, 1) << code << "\n" << run.out;
        ExpectJsonLines(run);
        nlohmann::json result;
        for (const std::string& line : run.lines())
            if (!line.empty() && line[0] == '{') result = nlohmann::json::parse(line);
        ASSERT_TRUE(result.is_object()) << run.out;
        EXPECT_EQ(result["countryCode"], "XX") << code;
        EXPECT_EQ(result["saved"], false) << code;
        EXPECT_FALSE(std::filesystem::exists(folder.path / "settings.json")) << code;
    }
}

TEST(OutsideInputCommand, AFailedSaveIsReportedWithExitCodeThreeAndTheResultIsKept) {
    SettingsFolder folder;
    std::ofstream(folder.path / "file") << "x";
    // The settings folder would lie below a regular file: it cannot be made.
    ProgramRun run = Velmora("country --headless --json --save --code JP --settings-dir " +
                             (folder.path / "file" / "velmora").string());
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.out.find("was not saved"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"countryName\":\"Japan\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"saved\":false"), std::string::npos) << run.out;
}

TEST(OutsideInputCommand, ASettingsFileThatIsAFifoNeitherHangsTheCommandNorIsReplaced) {
    SettingsFolder folder;
    const auto fifo = folder.path / "settings.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ProgramRun run =
        test::RunProgram("timeout 20 " VELMORA_PROGRAM,
                         "country --headless --json --save --code FR --settings-dir " + folder.path.string());
    EXPECT_EQ(run.exitCode, 3) << run.out;  // located, not saved; 124 would be the time-out
    EXPECT_NE(run.out.find("\"countryCode\":\"FR\""), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace velmora
