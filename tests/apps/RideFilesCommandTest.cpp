// The ride command's ride files and journal, through the program as a rider runs it: --export, an interrupted
// ride announced, resumed and dropped, and rides killed at random moments that still end in one whole file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recording/FitTestReader.h"
#include "recording/RideJournalStore.h"
#include "support/GpsbabelReader.h"
#include "support/ProgramRun.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class RideFilesCommand : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-ridecmd-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "state");
        fs::create_directories(root_ / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Environment() const { return "env XDG_STATE_HOME='" + (root_ / "state").string() + "' "; }
    test::ProgramRun Velmora(const std::string& arguments) const {
        return test::RunProgram(Environment() + VELMORA_PROGRAM, arguments);
    }
    fs::path Out(const std::string& name) const { return root_ / "out" / name; }
    fs::path JournalFolder() const { return root_ / "state" / "velmora"; }
    std::vector<fs::path> Journals() const {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(JournalFolder(), ignored)) files.push_back(entry.path());
        return files;
    }
    static nlohmann::json Summary(const test::ProgramRun& run) {
        for (const std::string& line : run.lines())
            if (line.rfind("{\"summary\"", 0) == 0) return nlohmann::json::parse(line)["summary"];
        return {};
    }
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Starts the program in the background with its output in `output`; returns its process id.
    pid_t Start(const std::string& arguments, const fs::path& output) const {
        const std::string command =
            "exec " + Environment() + VELMORA_PROGRAM + " " + arguments + " >'" + output.string() + "' 2>&1";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    fs::path root_;
};

TEST_F(RideFilesCommand, OneRideExportedInThreeFormatsGivesTheSamePointsAndTheSummaryDistance) {
    // 900 s: once round the 5.2 km loop, so the lap counter counts a lap (at about 806 s).
    test::ProgramRun run =
        Velmora("ride --headless --json --duration 900 --pause 20+30 --export " + Out("ride.fit").string() +
                " --export " + Out("ride.tcx").string() + " --export " + Out("ride.GPX").string());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const double distance = Summary(run)["distance"].get<double>();
    EXPECT_GT(distance, 100.0);
    EXPECT_TRUE(Journals().empty()) << "a clean end removes the journal";

    std::vector<test::GpsbabelRead> reads;
    for (auto [file, reader] :
         {std::pair{"ride.fit", "garmin_fit"}, std::pair{"ride.tcx", "gtrnctr"}, std::pair{"ride.GPX", "gpx"}}) {
        reads.push_back(test::ReadWithGpsbabel(reader, Out(file).string()));
        ASSERT_TRUE(reads.back().ran) << file << ": " << reads.back().messages;
        EXPECT_EQ(reads.back().messages, "") << file;
    }
    // About one point a ride second (900 s less the start-up scene's), the same in every format.
    ASSERT_GE(reads[0].points.size(), 898u);
    ASSERT_LE(reads[0].points.size(), 902u);
    for (std::size_t f = 1; f < reads.size(); ++f) {
        ASSERT_EQ(reads[f].points.size(), reads[0].points.size());
        for (std::size_t k = 0; k < reads[0].points.size(); ++k) {
            EXPECT_NEAR(reads[f].points[k].latitude, reads[0].points[k].latitude, 1.1e-6) << f << " " << k;
            EXPECT_NEAR(reads[f].points[k].longitude, reads[0].points[k].longitude, 1.1e-6) << f << " " << k;
            EXPECT_EQ(reads[f].points[k].time.substr(0, 19), reads[0].points[k].time.substr(0, 19)) << f << " " << k;
        }
    }
    // Near the built-in scene's place on the map, and moving.
    EXPECT_NEAR(reads[0].points.front().latitude, 46.36, 0.05);
    EXPECT_NE(reads[0].points.front().latitude, reads[0].points.back().latitude);

    test::FitTestFile fit = test::ReadFitForTest(Slurp(Out("ride.fit")));
    ASSERT_EQ(fit.All(18).size(), 1u);
    const auto session = fit.All(18)[0];
    EXPECT_NEAR(session.fields.at(9) / 100.0, distance, 0.011);
    // The 30 s pause is on the clock but not on the timer.
    EXPECT_NEAR((session.fields.at(7) - session.fields.at(8)) / 1000.0, 30.0, 1.01);
    // The file's timer runs from its first point, one frame (1/72 s) after the ride scene began.
    EXPECT_NEAR(session.fields.at(8) / 1000.0, Summary(run)["time"].get<double>(), 0.02);

    // A lap message and a Lap element for each lap ridden: the one the counter counted and the one it began.
    ASSERT_EQ(Summary(run)["laps"].get<int>(), 2);
    EXPECT_EQ(fit.All(19).size(), 2u);
    EXPECT_EQ(fit.All(18)[0].fields.at(26), 2u);
    std::string tcx = Slurp(Out("ride.tcx"));
    std::size_t lapElements = 0;
    for (std::size_t at = tcx.find("<Lap "); at != std::string::npos; at = tcx.find("<Lap ", at + 1)) ++lapElements;
    EXPECT_EQ(lapElements, 2u);

    std::string gpx = Slurp(Out("ride.GPX"));
    std::size_t segments = 0;
    for (std::size_t at = gpx.find("<trkseg>"); at != std::string::npos; at = gpx.find("<trkseg>", at + 1)) ++segments;
    EXPECT_EQ(segments, 2u) << "a pause splits the track";
}

TEST_F(RideFilesCommand, WrongExportNamesAreRefusedBeforeAnythingRuns) {
    for (const std::string& arguments :
         {"--export " + Out("ride.csv").string(), "--export " + (root_ / "none" / "ride.fit").string(),
          "--export " + Out("a.fit").string() + " --export " + Out("a.fit").string(),
          std::string("--resume --discard")}) {
        test::ProgramRun run = Velmora("ride --headless --duration 5 " + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.out;
        EXPECT_EQ(run.lines().size(), 1u) << arguments << "\n" << run.out;
        EXPECT_TRUE(Journals().empty()) << arguments;
        EXPECT_TRUE(fs::is_empty(root_ / "out")) << arguments;
    }
}

TEST_F(RideFilesCommand, AnInterruptedRideIsAnnouncedDroppedOrRefusedWhenItsJournalIsDamaged) {
    test::ProgramRun nothing = Velmora("ride --headless --resume --duration 1");
    EXPECT_EQ(nothing.exitCode, 2) << nothing.out;
    EXPECT_NE(nothing.out.find("no interrupted ride"), std::string::npos) << nothing.out;
    EXPECT_EQ(Velmora("ride --discard").exitCode, 0);

    const pid_t pid = Start("ride --headless --duration 100000", Out("killed.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(Journals().size(), 1u);
    const fs::path journal = Journals()[0];

    test::ProgramRun next = Velmora("ride --headless --duration 2");
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_NE(next.out.find("did not end cleanly"), std::string::npos) << next.out;
    EXPECT_NE(next.out.find("--resume"), std::string::npos) << next.out;
    EXPECT_EQ(Journals(), std::vector<fs::path>{journal}) << "the new ride's own journal went, the old one stays";

    // Damage in the middle of the journal (not a torn tail): refused by name, kept, and the plain ride says so.
    std::string bytes = Slurp(journal);
    ASSERT_GT(bytes.size(), 400u);
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    test::ProgramRun refused = Velmora("ride --headless --resume --duration 1");
    EXPECT_EQ(refused.exitCode, 2) << refused.out;
    EXPECT_EQ(refused.lines().size(), 1u) << refused.out;
    EXPECT_NE(refused.out.find(journal.filename().string()), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("--discard"), std::string::npos) << refused.out;
    EXPECT_TRUE(fs::exists(journal));
    test::ProgramRun damaged = Velmora("ride --headless --duration 1");
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_NE(damaged.out.find("cannot be read"), std::string::npos) << damaged.out;

    test::ProgramRun dropped = Velmora("ride --discard");
    EXPECT_EQ(dropped.exitCode, 0) << dropped.out;
    EXPECT_NE(dropped.out.find("dropped"), std::string::npos) << dropped.out;
    EXPECT_TRUE(Journals().empty());
}

// Waits until the program's journal exists (its ride has begun), at most ~10 s.
bool WaitForJournal(const fs::path& folder) {
    for (int k = 0; k < 200; ++k) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            if (entry.path().extension() == ".journal") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(RideFilesCommand, EveryWayARideEndsWritesItsFilesAndDropsItsJournal) {
    struct Case {
        const char* name;
        std::string arguments;
        int signal;  // sent once the ride has begun; 0: none
    };
    for (const Case& c :
         {Case{"duration", "--duration 8", 0}, Case{"quit confirmed", "--duration 60 --press back@4 --confirm-quit", 0},
          Case{"SIGTERM", "--duration 100000 --realtime", SIGTERM},
          Case{"SIGINT", "--duration 100000 --realtime", SIGINT}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = Out(std::string(c.name) + ".tcx");
        const pid_t pid = Start("ride --headless --json " + c.arguments + " --export '" + file.string() + "'",
                                Out(std::string(c.name) + ".txt"));
        if (c.signal) {
            ASSERT_TRUE(WaitForJournal(JournalFolder()));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            kill(pid, c.signal);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(Out(std::string(c.name) + ".txt"));
        test::GpsbabelRead read = test::ReadWithGpsbabel("gtrnctr", file.string());
        EXPECT_TRUE(read.ran) << read.messages;
        EXPECT_GE(read.points.size(), 2u);
        EXPECT_TRUE(Journals().empty());
    }
}

// A resumed ride goes on from the journal's end: the bike where it stopped and moving on the same way (whichever
// way the draw chose), the lap count kept and the lap counter's wait going on from where it stood.
TEST_F(RideFilesCommand, AResumedRideGoesOnFromWhereAndWhichWayItStopped) {
    std::set<bool> directionsSeen;
    for (int seed = 1; seed <= 12 && directionsSeen.size() < 2; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const pid_t first = Start("ride --headless --duration 100000 --seed " + std::to_string(seed), Out("a.txt"));
        ASSERT_TRUE(WaitForJournal(JournalFolder()));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        ASSERT_EQ(Journals().size(), 1u);
        const fs::path journal = Journals()[0];
        const RideJournalContents before = RideJournalStore::Load(journal);
        if (!directionsSeen.insert(before.header.direction).second || before.samples.size() < 20) {
            ASSERT_FALSE(RideJournalStore::Discard(journal));
            continue;
        }
        const pid_t second = Start("ride --headless --duration 100000 --resume", Out("b.txt"));
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
        const RideJournalContents after = RideJournalStore::Load(journal);
        ASSERT_GT(after.samples.size(), before.samples.size() + 10) << Slurp(Out("b.txt"));
        EXPECT_EQ(after.header.direction, before.header.direction);

        const RideSample& end = before.samples.back();
        const RideSample& before2 = before.samples[before.samples.size() - 6];
        const RideSample& resumed = after.samples[before.samples.size()];
        const RideSample& later = after.samples[before.samples.size() + 8];
        EXPECT_TRUE(resumed.afterBreak);
        EXPECT_EQ(resumed.rideSeconds, end.rideSeconds);
        EXPECT_EQ(resumed.distance, end.distance);
        EXPECT_NEAR(resumed.latitude, end.latitude, 3e-5);  // placed where it stopped (within ~3 m)
        EXPECT_NEAR(resumed.longitude, end.longitude, 4e-5);
        EXPECT_GT(later.distance, end.distance + 5.0);
        // Moving on the same way as before the kill.
        const double wayBefore[2] = {end.latitude - before2.latitude, end.longitude - before2.longitude};
        const double wayAfter[2] = {later.latitude - resumed.latitude, later.longitude - resumed.longitude};
        EXPECT_GT(wayBefore[0] * wayAfter[0] + wayBefore[1] * wayAfter[1], 0.0);
        EXPECT_EQ(resumed.laps, end.laps);
        EXPECT_EQ(resumed.level, end.level);
        if (later.laps != end.laps) {
            // The bike crossed the line again after the resume (a kill just before the finish line): that lap's
            // wait starts afresh, so there is no carried-over wait to compare.
            EXPECT_GE(later.sinceLapTicks, 0);
        } else if (end.sinceLapTicks >= 0) {
            // The wait goes on: what passed since the lap grows by the ride time since, not from zero.
            const double grown = static_cast<double>(later.sinceLapTicks - end.sinceLapTicks) / 1e7;
            EXPECT_NEAR(grown, later.rideSeconds - end.rideSeconds, 1.0)
                << "laps " << end.laps << " -> " << later.laps << " since " << end.sinceLapTicks / 1e7 << " at "
                << end.rideSeconds << " s, " << end.distance << " m";
        } else {
            EXPECT_EQ(later.sinceLapTicks, -1);
        }
        ASSERT_FALSE(RideJournalStore::Discard(journal));
    }
    EXPECT_EQ(directionsSeen.size(), 2u) << "twelve seeds drew one direction only";
}

// Kills a fast headless ride at random moments, again and again, resuming each time; every journal must load
// and keep all but the last 10 s of ride, and the last resume must end in one file with the whole ride.
// VELMORA_FAULT_KILLS sets the number of kills (default 12).
TEST_F(RideFilesCommand, RidesKilledAtRandomMomentsLoseAtMostTenSecondsAndEndInOneWholeFile) {
    const char* count = std::getenv("VELMORA_FAULT_KILLS");
    const int kills = count ? std::max(1, std::atoi(count)) : 12;
    std::mt19937 random(static_cast<std::uint32_t>(std::random_device{}()));
    std::uniform_int_distribution<int> delayMs(150, 1800);

    int tried = 0, lost = 0, beforeRiding = 0;
    double keptSeconds = 0.0, keptDistance = 0.0;
    std::vector<double> boundaries;  // ride seconds where a resumed part began
    for (int k = 0; k < kills; ++k) {
        const bool resume = !Journals().empty();
        const fs::path output = Out("run" + std::to_string(k) + ".txt");
        const pid_t pid =
            Start(std::string("ride --headless --json --duration 100000") + (resume ? " --resume" : ""), output);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ++tried;
        // The ride time this run had reached: its last per-second line (game time less the start-up scene's
        // half second at most), on top of what it resumed.
        double lastT = -1.0;
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("{\"grade\"", 0) != 0) continue;
            try {
                auto json = nlohmann::json::parse(line);
                if (!json.contains("panels")) lastT = json["t"].get<double>();
            } catch (const nlohmann::json::exception&) {
                // the line the kill cut off
            }
        }
        const std::vector<fs::path> journals = Journals();
        if (journals.empty()) {
            if (lastT >= 0.0)
                ++lost;  // it rode, yet nothing was kept
            else
                ++beforeRiding;
            continue;
        }
        if (journals.size() != 1) {
            ++lost;
            ADD_FAILURE() << "journals: " << journals.size();
            continue;
        }
        try {
            RideJournalContents contents = RideJournalStore::Load(journals[0]);
            const double reached = keptSeconds + std::max(0.0, lastT - 1.0);
            const double kept = contents.samples.empty() ? 0.0 : contents.samples.back().rideSeconds;
            if (kept + 10.0 < reached) {
                ++lost;
                ADD_FAILURE() << "kill " << k << ": kept " << kept << " s of " << reached << " s";
            }
            if (resume && kept > keptSeconds) boundaries.push_back(keptSeconds);
            EXPECT_GE(kept, keptSeconds) << "a resume never loses what the journal held";
            keptSeconds = kept;
            keptDistance = contents.samples.empty() ? 0.0 : contents.samples.back().distance;
        } catch (const RideJournalError& error) {
            ++lost;
            ADD_FAILURE() << "kill " << k << ": " << error.what();
        }
    }
    std::cerr << "fault injection: kills tried " << tried << ", rides lost " << lost << ", killed before riding "
              << beforeRiding << ", ride kept " << keptSeconds << " s\n";
    EXPECT_EQ(lost, 0);
    ASSERT_EQ(Journals().size(), 1u);

    test::ProgramRun last = Velmora("ride --headless --json --resume --duration 20 --export " +
                                    Out("whole.fit").string() + " --export " + Out("whole.gpx").string());
    ASSERT_EQ(last.exitCode, 0) << last.out;
    EXPECT_TRUE(Journals().empty());
    const nlohmann::json summary = Summary(last);
    // The last part rode on from the journal's end: the whole ride is the parts put together.
    test::FitTestFile fit = test::ReadFitForTest(Slurp(Out("whole.fit")));
    ASSERT_TRUE(fit.fileCrcOk);
    const auto records = fit.All(20);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().fields.at(5), 0u) << "the file begins where the first part began";
    for (std::size_t k = 1; k < records.size(); ++k)
        ASSERT_GE(records[k].fields.at(5), records[k - 1].fields.at(5)) << "distance goes back at record " << k;
    const double fileDistance = fit.All(18).at(0).fields.at(9) / 100.0;
    EXPECT_NEAR(fileDistance, summary["distance"].get<double>(), 0.011);
    EXPECT_GT(fileDistance, keptDistance + 50.0) << "the last part's 20 s are in it too";
    EXPECT_NEAR(fit.All(18).at(0).fields.at(8) / 1000.0, summary["time"].get<double>(), 0.02);
    EXPECT_NEAR(summary["time"].get<double>(), keptSeconds + 19.5, 0.6);
    test::GpsbabelRead gpx = test::ReadWithGpsbabel("gpx", Out("whole.gpx").string());
    EXPECT_EQ(gpx.points.size(), records.size());
}

}  // namespace
}  // namespace velmora
