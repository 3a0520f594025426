// Laps and their ghost as a rider meets them: rides of the built-in route that store laps in a data folder of
// the test's own, `velmora laps` reading them back, and a second ride racing the best one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using velmora::test::ProgramRun;

struct DataFolder {
    DataFolder() : root(fs::temp_directory_path() / ("velmora-laps-" + std::to_string(getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~DataFolder() { fs::remove_all(root); }
    ProgramRun Velmora(const std::string& arguments) const {
        return velmora::test::RunProgram("env XDG_DATA_HOME=" + root.string() + " " VELMORA_PROGRAM, arguments);
    }
    std::vector<fs::path> LapFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(root / "velmora"))
            for (const auto& entry : fs::directory_iterator(root / "velmora")) files.push_back(entry.path());
        return files;
    }
    fs::path root;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The per-second lines of a JSON ride.
std::vector<nlohmann::json> Seconds(const ProgramRun& run) {
    std::vector<nlohmann::json> seconds;
    for (const auto& line : run.lines()) {
        auto object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_object() && object.contains("t") && !object.contains("panels")) seconds.push_back(object);
    }
    return seconds;
}

// When a lap's profile first reached `distance`: the samples are a second apart, the lap's end the last point.
double TimeAt(const nlohmann::json& lap, double distance) {
    const auto& profile = lap["profile"];
    for (std::size_t k = 1; k < profile.size(); ++k) {
        const double d0 = profile[k - 1].get<double>(), d1 = profile[k].get<double>();
        if (d1 >= distance) return static_cast<double>(k - 1) + (distance - d0) / (d1 - d0);
    }
    const double last = profile.back().get<double>();
    const double end = lap["seconds"].get<double>(), distanceAtEnd = lap["distance"].get<double>();
    if (distance >= distanceAtEnd) return end;
    const double k = static_cast<double>(profile.size() - 1);
    return k + (end - k) * (distance - last) / (distanceAtEnd - last);
}

const std::string Ride = "ride --headless --scene Scenes/main_sceneWrk --json --seed 1 --clock 2026-01-01T10:10:00 ";

TEST(LapsCommand, ATwoLapRideStoresItsBestLapAndTheNextRideRacesItsGhost) {
    DataFolder data;
    // Two laps of about six and a half minutes at the top level, the first from the start line.
    ProgramRun first = data.Velmora(Ride + "--level 10 --duration 790");
    ASSERT_EQ(first.exitCode, 0) << first.out.substr(0, 2000);
    const auto files = data.LapFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto stored = nlohmann::json::parse(ReadFile(files[0]));
    const auto& laps = stored["laps"];
    ASSERT_EQ(laps.size(), 2u);
    const std::vector<nlohmann::json> firstSeconds = Seconds(first);
    ASSERT_EQ(firstSeconds.size(), 790u);
    // Lap 1 ran from the start to the second count of the line, and its profile is where the bike was.
    const double lap1 = laps[0]["seconds"].get<double>();
    for (const auto& second : firstSeconds) {
        const double t = second["t"].get<double>();
        EXPECT_EQ(second["laps"].get<int>(), t < lap1 ? 1 : (t < lap1 + laps[1]["seconds"].get<double>() ? 2 : 3)) << t;
        if (t < lap1 - 1.0) {
            EXPECT_NEAR(laps[0]["profile"][static_cast<std::size_t>(t)].get<double>(), second["progress"].get<double>(),
                        0.5)
                << t;
        }
        // This ride's own first lap is the best while the second one runs.
        EXPECT_EQ(second["ghostGap"].is_null(), t < lap1) << t;
    }
    for (const auto& lap : laps) EXPECT_TRUE(lap["complete"].get<bool>());
    const std::size_t best = laps[1]["seconds"].get<double>() < laps[0]["seconds"].get<double>() ? 1 : 0;

    ProgramRun listed = data.Velmora("laps --json");
    ASSERT_EQ(listed.exitCode, 0) << listed.out;
    ASSERT_EQ(listed.lines().size(), 2u) << listed.out;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto lap = nlohmann::json::parse(listed.lines()[i]);
        EXPECT_EQ(lap["best"].get<bool>(), i == best);
        EXPECT_NEAR(lap["averageSpeed"].get<double>(),
                    laps[i]["distance"].get<double>() / laps[i]["seconds"].get<double>() * 3.6, 1e-6);
    }

    // A slower ride: the ghost's gap is, every second, the time taken beyond the best lap's to get this far.
    const std::string before = ReadFile(files[0]);
    ProgramRun second = data.Velmora(Ride + "--level 8 --duration 60");
    ASSERT_EQ(second.exitCode, 0) << second.out.substr(0, 2000);
    const std::vector<nlohmann::json> secondSeconds = Seconds(second);
    ASSERT_EQ(secondSeconds.size(), 60u);
    for (const auto& line : secondSeconds) {
        ASSERT_FALSE(line["ghostGap"].is_null()) << line;
        const double t = line["t"].get<double>();
        const double expected = t - TimeAt(laps[best], line["progress"].get<double>());
        EXPECT_NEAR(line["ghostGap"].get<double>(), expected, 0.05) << t;
    }
    EXPECT_GT(secondSeconds.back()["ghostGap"].get<double>(), 5.0) << "level 8 falls behind level 10";
    EXPECT_EQ(ReadFile(files[0]), before) << "a ride that finishes no lap stores none";
}

TEST(LapsCommand, AGpxRouteKeepsItsOwnLaps) {
    DataFolder data;
    const fs::path gpx = data.root / "rectangle.gpx";
    std::ofstream(gpx) << R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="46.5" lon="7.0"><ele>600</ele></trkpt><trkpt lat="46.509" lon="7.0"><ele>620</ele></trkpt>
<trkpt lat="46.509" lon="7.0065"><ele>640</ele></trkpt><trkpt lat="46.5" lon="7.0065"><ele>610</ele></trkpt>
<trkpt lat="46.5" lon="7.00005"><ele>600</ele></trkpt></trkseg></trk></gpx>)";
    // A 3 km loop: two laps of five and a half minutes, past the lap counter's four minutes between counts.
    ProgramRun ride = data.Velmora(
        "ride --headless --json --seed 1 --clock 2026-01-01T10:10:00 --level 7 "
        "--duration 700 --route " +
        gpx.string());
    ASSERT_EQ(ride.exitCode, 0) << ride.out.substr(0, 2000);
    ProgramRun own = data.Velmora("laps --json --route " + gpx.string());
    ASSERT_EQ(own.exitCode, 0) << own.out;
    ASSERT_EQ(own.lines().size(), 2u) << own.out;
    for (const auto& line : own.lines()) {
        const auto lap = nlohmann::json::parse(line);
        EXPECT_TRUE(lap["complete"].get<bool>());
        EXPECT_NEAR(lap["distance"].get<double>(), 3000.0, 100.0);
    }
    ProgramRun builtIn = data.Velmora("laps --route Scenes/main_sceneWrk");
    EXPECT_NE(builtIn.out.find("no laps stored"), std::string::npos) << builtIn.out;
    EXPECT_EQ(data.Velmora("laps --route " + (data.root / "missing.gpx").string()).exitCode, 2);
}

TEST(LapsCommand, ListsClearsAndReportsADamagedFileWithoutLosingIt) {
    DataFolder data;
    ProgramRun empty = data.Velmora("laps");
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("no laps stored"), std::string::npos) << empty.out;

    // A stored lap file of the built-in route, damaged: reported (naming the file), never fatal, left alone.
    const std::string key = [&] {
        ProgramRun info = data.Velmora("laps --route Scenes/main_sceneWrk");
        const auto at = info.out.find("for route ");
        return at == std::string::npos ? std::string() : info.out.substr(at + 10, 16);
    }();
    ASSERT_EQ(key.size(), 16u);
    const fs::path file = data.root / "velmora" / ("laps-" + key + "-forward.json");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{\"format\": \"velmora laps\", \"version\": 1, \"route\": \"" << key
                        << "\", \"direction\": \"forward\", \"laps\": [{\"date\": \"soon\"}]}";
    const std::string damaged = ReadFile(file);
    ProgramRun listed = data.Velmora("laps");
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find(file.string() + ": lap 0: field \"date\""), std::string::npos) << listed.out;
    ProgramRun ride = data.Velmora(Ride + "--duration 5");
    ASSERT_EQ(ride.exitCode, 0);
    std::size_t reports = 0;
    for (const auto& line : ride.lines()) reports += line.find("its laps are not used") != std::string::npos;
    EXPECT_EQ(reports, 1u) << ride.out.substr(0, 2000);
    for (const auto& line : Seconds(ride)) EXPECT_TRUE(line["ghostGap"].is_null());
    EXPECT_EQ(ReadFile(file), damaged);

    for (const char* wrong : {"laps --route nowhere", "laps --route 0123", "laps --frobnicate"})
        EXPECT_EQ(data.Velmora(wrong).exitCode, 2) << wrong;
    ProgramRun cleared = data.Velmora("laps --clear");
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_NE(cleared.out.find("forgot 1 lap file"), std::string::npos) << cleared.out;
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
