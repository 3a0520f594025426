/*
 * Runs the real program's `bike table` command and checks its exit code and output, as JSON rows,
 * as a text table and as error messages. `BikeTable` starts the program and `BikeRun::rows` parses
 * what it printed, so the tests assert the exit code before they read rows.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

// Stays an aggregate without constructors, so that `BikeTable` can brace-initialise the base from
// the finished run.
struct BikeRun : velmora::test::ProgramRun {
    std::vector<nlohmann::json> rows() const {
        std::vector<nlohmann::json> result;
        // Each line must be a JSON document of its own; since standard error is mixed in, a stray
        // warning makes the parse throw.
        for (const auto& line : lines()) result.push_back(nlohmann::json::parse(line));
        return result;
    }
};

// Runs `velmora bike table ...`; standard error is folded into the output.
BikeRun BikeTable(const std::string& arguments) {
    return {velmora::test::RunProgram(VELMORA_PROGRAM, "bike table " + arguments)};
}

TEST(BikeTableCommand, GivesARowAGradeWithTheSteadySpeedAndPower) {
    BikeRun run = BikeTable("--level 5 --json");
    ASSERT_EQ(0, run.exitCode) << run.out;
    auto rows = run.rows();
    ASSERT_EQ(17u, rows.size()) << "grades -8 to 8 step 1";
    EXPECT_EQ(-8.0, rows.front()["grade"].get<double>());
    EXPECT_EQ(8.0, rows.back()["grade"].get<double>());
    // Grades start at -8 in steps of 1, so index 8 is the flat road, index 13 is 5 % and index 3
    // is -5 %.
    const auto& level = rows[8];
    EXPECT_EQ(5, level["level"].get<int>());
    EXPECT_EQ(0.0, level["grade"].get<double>());
    EXPECT_NEAR(24.47, level["speed"].get<double>(), 0.01);
    EXPECT_GT(level["power"].get<double>(), 50.0);
    // Uphill beyond 1 % the limit drops to 85 %; downhill it rises to 125 %.
    EXPECT_LT(rows[13]["speed"].get<double>(), 25.0 * 0.85);
    EXPECT_GT(rows[3]["speed"].get<double>(), 25.0);
}

TEST(BikeTableCommand, MphLevelsAndARestingBikeOnADescent) {
    BikeRun mph = BikeTable("--mph --level 5 --grades 0:0:1 --json");
    ASSERT_EQ(0, mph.exitCode) << mph.out;
    auto row = mph.rows().at(0);
    EXPECT_GT(row["speed"].get<double>(), 24.0);
    EXPECT_LT(row["speed"].get<double>(), 25.0);

    // Equal bounds give a single row, here a 5 % descent at level 0.
    BikeRun rest = BikeTable("--level 0 --grades -5:-5:1 --json");
    ASSERT_EQ(0, rest.exitCode) << rest.out;
    EXPECT_EQ(0.0, rest.rows().at(0)["speed"].get<double>());

    BikeRun all = BikeTable("--grades 0:0.2:0.1 --json");
    ASSERT_EQ(0, all.exitCode) << all.out;
    auto rows = all.rows();
    // Without --level the table covers levels 0 to 10, each with grades 0, 0.1 and 0.2. The grade
    // changes fastest, so index 2 is the first level's last grade.
    ASSERT_EQ(33u, rows.size()) << "11 levels, 3 grades";
    EXPECT_EQ(0.2, rows[2]["grade"].get<double>());
}

TEST(BikeTableCommand, TextTableHasAHeaderAndOneLineARow) {
    BikeRun run = BikeTable("--level 4 --grades 0:0:1");
    ASSERT_EQ(0, run.exitCode) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("speed km/h")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("16.78")) << run.out;
}

TEST(BikeTableCommand, BadArgumentsGiveOneErrorAndExitCode2) {
    // The last case is well formed but asks for 20,001 grades a level.
    for (const char* arguments : {"--level 11", "--level -1", "--level five", "--grades 1:0:1", "--grades 0:1:0",
                                  "--grades 0:1", "--grades a:b:c", "--grades -100:100:0.01"}) {
        BikeRun run = BikeTable(arguments);
        EXPECT_EQ(2, run.exitCode) << arguments << ": " << run.out;
        EXPECT_EQ(0, run.out.rfind("velmora: --", 0)) << arguments << ": " << run.out;
        // The first newline must be the last character. Empty output would pass this check, but
        // the prefix check above catches it.
        EXPECT_EQ(run.out.size() - 1, run.out.find('\n')) << "one line: " << run.out;
    }
}

TEST(BikeTableCommand, HelpListsTheOptions) {
    BikeRun run = BikeTable("--help");
    EXPECT_EQ(0, run.exitCode);
    for (const char* option : {"--mph", "--level", "--grades", "--json"})
        EXPECT_NE(std::string::npos, run.out.find(option)) << option;
}

}  // namespace
