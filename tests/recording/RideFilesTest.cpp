/*
 * Exports a small made-up ride as FIT, TCX and GPX and checks the files from outside: with
 * gpsbabel, with the plain FIT reader and with an XML parser. The fixture gives each test its own
 * folder, and Export writes a ride there and hands back the path to read. The expected numbers
 * follow from SmallRide's defaults: 40 samples a second apart, a minute's pause before sample 15
 * and a lap at sample 25, so changing that ride means working them out again. Further tests cover
 * the totals and lap splitting, replacement of an existing file, and the check of export names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "recording/FitEncoder.h"
#include "recording/FitTestReader.h"
#include "recording/RideFileExport.h"
#include "recording/RideFixture.h"
#include "recording/RideTime.h"
#include "support/GpsbabelReader.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::SmallRide;

// The folder's name joins the process id and the test's name, so tests running side by side don't
// meet. SetUp clears it first, because process ids come round again and an earlier run may have
// left files.
class RideFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("velmora-ridefiles-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test that stops early can leave the folder read-only, and its entries could not be
        // removed then. Errors are ignored so that tidying up doesn't throw out of TearDown.
        fs::permissions(folder_, fs::perms::owner_all, ignored);
        fs::remove_all(folder_, ignored);
    }
    fs::path Export(const RideRecord& record, const std::string& name) {
        const fs::path path = folder_ / name;
        auto problem = RideFileExport::Write(record, path);
        // The text after << is evaluated only when the expectation fails, which is just when there
        // is a problem to dereference.
        EXPECT_FALSE(problem) << *problem;
        return path;
    }
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The names of an element's child elements, in order.
    static std::vector<std::string> Children(pugi::xml_node node) {
        std::vector<std::string> names;
        for (auto child : node.children())
            if (child.type() == pugi::node_element) names.push_back(child.name());
        return names;
    }
    fs::path folder_;
};

// The UTC time of a sample as gpsbabel prints it.
std::string GpsbabelTime(const RideRecord& record, const RideSample& sample) {
    // The first sample, 09:30 local time at two hours ahead, becomes 2026-05-01T07:30:00.000Z and
    // comes out as "2026/05/01 07:30:00"; the milliseconds are cut off.
    std::string iso = UtcIsoText(UtcTicks(sample.wallTicks, record.utcOffsetSeconds));  // YYYY-MM-DDTHH:MM:SS.mmmZ
    return iso.substr(0, 4) + "/" + iso.substr(5, 2) + "/" + iso.substr(8, 2) + " " + iso.substr(11, 8);
}

TEST_F(RideFiles, GpsbabelReadsEveryFormatBackWithTheSamePoints) {
    const RideRecord ride = SmallRide();
    struct Case {
        const char* name;
        const char* reader;
        double altitudeTolerance;  // FIT stores altitude in fifths of a metre
    };
    // The tolerances sit just above the rounding they allow: 0.21 covers a full step of 0.2 m, and
    // 0.051 the half step of a value rounded to 0.1 m. UPPER.FIT shows that the format is chosen
    // whatever the case of the extension.
    for (const Case& format : {Case{"ride.fit", "garmin_fit", 0.21}, Case{"ride.tcx", "gtrnctr", 0.051},
                               Case{"ride.gpx", "gpx", 0.051}, Case{"UPPER.FIT", "garmin_fit", 0.21}}) {
        SCOPED_TRACE(format.name);
        const fs::path path = Export(ride, format.name);
        test::GpsbabelRead read = test::ReadWithGpsbabel(format.reader, path.string());
        ASSERT_TRUE(read.ran) << read.messages;
        EXPECT_EQ(read.messages, "");
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same k.
        ASSERT_EQ(read.points.size(), ride.samples.size());
        for (std::size_t k = 0; k < ride.samples.size(); ++k) {
            const RideSample& sample = ride.samples[k];
            EXPECT_NEAR(read.points[k].latitude, sample.latitude, 1e-6) << k;
            EXPECT_NEAR(read.points[k].longitude, sample.longitude, 1e-6) << k;
            EXPECT_NEAR(read.points[k].altitude, sample.elevation, format.altitudeTolerance) << k;
            EXPECT_EQ(read.points[k].time, GpsbabelTime(ride, sample)) << k;
        }
    }
}

TEST_F(RideFiles, FitFileCarriesTheActivityMessagesWithBothChecksums) {
    const RideRecord ride = SmallRide();
    const std::string bytes = Slurp(Export(ride, "ride.fit"));
    test::FitTestFile fit = test::ReadFitForTest(bytes);
    EXPECT_EQ(fit.headerSize, 14);
    EXPECT_EQ(fit.protocolVersion, 0x20);
    EXPECT_TRUE(fit.headerCrcOk);
    EXPECT_TRUE(fit.fileCrcOk);
    // The encoder's table-driven CRC agrees with the bitwise one on the check string of CRC-16/ARC.
    EXPECT_EQ(FitEncoder::Crc(0, "123456789", 9), 0xBB3D);

    ASSERT_FALSE(fit.messages.empty());
    EXPECT_EQ(fit.messages.front().global, 0);         // file_id first
    EXPECT_EQ(fit.messages.front().fields.at(0), 4u);  // activity file
    EXPECT_EQ(fit.messages.back().global, 34);         // activity last
    ASSERT_EQ(fit.All(20).size(), ride.samples.size());
    const auto records = fit.All(20);
    // Positions are stored in semicircles, 2^31 of them to 180 degrees. One is about 0.00000008
    // degrees, so rounding to a whole one stays well inside the tolerance.
    EXPECT_NEAR(records[10].Signed(0) * 180.0 / 2147483648.0, ride.samples[10].latitude, 1e-6);
    // Distance is in centimetres, speed in millimetres a second and power in whole watts. Sample
    // 10 has covered 52.7 m at 5.3 m/s with 150 W, which gives 5270, 5300 and 150.
    EXPECT_EQ(records[10].fields.at(5), static_cast<std::uint64_t>(std::llround(ride.samples[10].distance * 100)));
    EXPECT_EQ(records[10].fields.at(6), static_cast<std::uint64_t>(std::llround(ride.samples[10].speed * 1000)));
    EXPECT_EQ(records[10].fields.at(7), static_cast<std::uint64_t>(std::llround(ride.samples[10].power)));

    // Timer events: start, stop and start again around the pause, stop at the end.
    std::vector<std::uint64_t> timerTypes;
    // Field 0 says which kind of event it is, and 0 is the timer; field 1 is then 0 for a start
    // and 4 for a stop.
    for (const auto& event : fit.All(21))
        if (event.fields.at(0) == 0) timerTypes.push_back(event.fields.at(1));
    EXPECT_EQ(timerTypes, (std::vector<std::uint64_t>{0, 4, 0, 4}));

    const auto laps = fit.All(19);
    ASSERT_EQ(laps.size(), 2u);
    // The lap distances have to add up to the ride's 206.5 m, or 20650 cm. The stretch from sample
    // 24 to sample 25 belongs to lap 1; if neither lap counted it, the sum would fall short.
    EXPECT_EQ(laps[0].fields.at(9) + laps[1].fields.at(9),
              static_cast<std::uint64_t>(std::llround(ride.samples.back().distance * 100)));
    EXPECT_EQ(laps[0].fields.at(8), 25'000u);  // lap 1: 25 s on the timer
    EXPECT_EQ(laps[0].fields.at(7), 85'000u);  // and 85 s on the clock, with the minute's pause
    EXPECT_EQ(laps[1].fields.at(24), 7u);      // the last lap ends with the session

    const auto sessions = fit.All(18);
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_EQ(session.fields.at(5), 2u);   // cycling
    EXPECT_EQ(session.fields.at(6), 58u);  // virtual activity
    // Times are in milliseconds. Forty samples span 39 seconds on the timer, and the pause adds 60
    // on the clock.
    EXPECT_EQ(session.fields.at(7), 99'000u);
    EXPECT_EQ(session.fields.at(8), 39'000u);
    EXPECT_EQ(session.fields.at(59), 39'000u);  // every ridden second above walking pace
    EXPECT_EQ(session.fields.at(26), 2u);
    // The climb is half a metre a sample, from 475 m at sample 0 to 485 m at sample 20, after
    // which the ride descends.
    EXPECT_EQ(session.fields.at(22), 10u);   // ascent 475 -> 485 m
    // Power is 120 W plus 3 W for each step of k % 11, so it peaks at 120 + 3 * 10.
    EXPECT_EQ(session.fields.at(21), 150u);  // top power
}

TEST_F(RideFiles, TcxFollowsTheSchemaOrderWithOneLapElementALapAndATrackAStretch) {
    const RideRecord ride = SmallRide();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(Export(ride, "ride.tcx").c_str()));
    auto root = document.document_element();
    EXPECT_STREQ(root.name(), "TrainingCenterDatabase");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2");
    auto activity = root.child("Activities").child("Activity");
    EXPECT_STREQ(activity.attribute("Sport").value(), "Biking");
    auto names = Children(activity);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "Id");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Lap"), 2);
    EXPECT_EQ(names.back(), "Creator");

    double distance = 0.0;
    std::size_t points = 0;
    std::vector<std::size_t> tracksPerLap;
    for (auto lap : activity.children("Lap")) {
        std::vector<std::string> order = Children(lap);
        // These six have to come first and in this order, as the schema fixes a sequence; the
        // tracks follow, and Extensions closes the lap.
        std::vector<std::string> head(order.begin(), order.begin() + 6);
        EXPECT_EQ(head, (std::vector<std::string>{"TotalTimeSeconds", "DistanceMeters", "MaximumSpeed", "Calories",
                                                  "Intensity", "TriggerMethod"}));
        EXPECT_EQ(order.back(), "Extensions");
        EXPECT_STREQ(lap.child_value("Intensity"), "Active");
        const std::string trigger = lap.child_value("TriggerMethod");
        EXPECT_TRUE(trigger == "Manual" || trigger == "Distance" || trigger == "Location" || trigger == "Time" ||
                    trigger == "HeartRate")
            << trigger;
        EXPECT_FALSE(std::string(lap.attribute("StartTime").value()).empty());
        distance += std::atof(lap.child_value("DistanceMeters"));
        std::size_t tracks = 0;
        for (auto track : lap.children("Track")) {
            ++tracks;
            for (auto point : track.children("Trackpoint")) {
                ++points;
                EXPECT_EQ(Children(point), (std::vector<std::string>{"Time", "Position", "AltitudeMeters",
                                                                     "DistanceMeters", "Extensions"}));
                const std::string time = point.child_value("Time");
                // YYYY-MM-DDTHH:MM:SS.mmmZ is 24 characters long, so this also catches missing
                // milliseconds.
                EXPECT_EQ(time.size(), 24u);
                EXPECT_EQ(time.back(), 'Z');
            }
        }
        tracksPerLap.push_back(tracks);
    }
    // Equal counts mean that no sample is dropped or written twice where a lap or a track ends.
    EXPECT_EQ(points, ride.samples.size());
    EXPECT_EQ(tracksPerLap, (std::vector<std::size_t>{2, 1}));  // the pause falls in lap 1
    // The two laps are written as separate decimal texts, so the sum may be off by a centimetre
    // for each.
    EXPECT_NEAR(distance, ride.samples.back().distance, 0.02);
}

TEST_F(RideFiles, GpxIsVersion11WithASegmentAStretchBetweenPauses) {
    const RideRecord ride = SmallRide();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(Export(ride, "ride.gpx").c_str()));
    auto root = document.document_element();
    EXPECT_STREQ(root.name(), "gpx");
    EXPECT_STREQ(root.attribute("version").value(), "1.1");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.topografix.com/GPX/1/1");
    EXPECT_FALSE(std::string(root.attribute("creator").value()).empty());
    EXPECT_EQ(Children(root), (std::vector<std::string>{"metadata", "trk"}));
    auto track = root.child("trk");
    EXPECT_EQ(Children(track), (std::vector<std::string>{"name", "desc", "type", "trkseg", "trkseg"}));
    std::size_t points = 0;
    for (auto segment : track.children("trkseg")) {
        for (auto point : segment.children("trkpt")) {
            ++points;
            // A missing attribute reads as 1000, which is outside both ranges and so fails the
            // check below.
            const double lat = point.attribute("lat").as_double(1000), lon = point.attribute("lon").as_double(1000);
            EXPECT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon < 180);
            EXPECT_EQ(Children(point), (std::vector<std::string>{"ele", "time", "extensions"}));
        }
    }
    EXPECT_EQ(points, ride.samples.size());
    // Samples 0 to 14 come before the pause, so the first segment has 15 points and the second the
    // other 25.
    EXPECT_EQ(
        std::distance(track.child("trkseg").children("trkpt").begin(), track.child("trkseg").children("trkpt").end()),
        15);
}

TEST_F(RideFiles, TotalsLeaveOutPausesAndSlowSecondsAndTheStartLineIsNoLap) {
    RideRecord ride = SmallRide(40, 15, 25);
    // Only the speed changes, not the distance, so moving time drops from 39 to 38 seconds while
    // timer and elapsed time stay as they were.
    ride.samples[5].speed = 0.1f;  // a second below walking pace
    RideTotals totals = Summarise(ride);
    EXPECT_DOUBLE_EQ(totals.timerSeconds, 39.0);
    EXPECT_DOUBLE_EQ(totals.elapsedSeconds, 99.0);
    EXPECT_DOUBLE_EQ(totals.movingSeconds, 38.0);
    EXPECT_DOUBLE_EQ(totals.ascent, 10.0);
    // From 485 m at sample 20 down to 475.5 m at sample 39, the last one.
    EXPECT_DOUBLE_EQ(totals.descent, 9.5);
    // The average is taken over timer time, so the slow second still counts in it.
    EXPECT_NEAR(totals.averageSpeed, ride.samples.back().distance / 39.0, 1e-12);

    // A count at second 3 is the start line under the bike; the one at 25 is a lap. Laps share no sample.
    ride.samples[3].laps = 1;
    // SmallRide starts the counter at 1 and raises it at sample 25. Adding one from second 3 on
    // gives 1 for samples 0 to 2, 2 up to sample 24 and 3 from there, so the counter rises twice
    // but only the second rise may split the ride.
    for (auto& sample : ride.samples) sample.laps += sample.rideSeconds >= 3 ? 1 : 0;
    auto laps = SplitLaps(ride);
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_EQ(laps[0].first, 0u);
    EXPECT_EQ(laps[0].last, 24u);
    EXPECT_EQ(laps[1].first, 25u);
    EXPECT_EQ(laps[1].last, 39u);
    // For its totals a lap reaches to the next lap's first sample, so the second between samples
    // 24 and 25 is not lost.
    EXPECT_EQ(LapTotalsSpan(laps, 0).last, 25u);

    // A ride without samples has no laps and totals of zero, rather than being an error.
    EXPECT_EQ(SplitLaps(RideRecord{}).size(), 0u);
    EXPECT_EQ(Summarise(RideRecord{}).distance, 0.0);
}

TEST_F(RideFiles, AFileAppearsWholeUnderItsNameOrNotAtAll) {
    const fs::path target = folder_ / "ride.gpx";
    {
        std::ofstream old(target);
        old << "the previous ride";
    }
    Export(SmallRide(), "ride.gpx");
    // SmallRide builds the same ride on each call, so encoding it again gives the bytes the file
    // must hold; nothing of the old text may remain.
    EXPECT_EQ(Slurp(target), RideFileExport::Encode(SmallRide(), RideFileFormat::Gpx));
    // The export may not leave a helper file next to the finished one.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "ride.gpx") << "left behind: " << entry.path();

    if (geteuid() != 0) {  // root writes through missing permissions
        // The existing file stays writable itself; what is barred is making or renaming entries in
        // the folder. The export has to report that, and the earlier ride must still be there in
        // full afterwards.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        auto problem = RideFileExport::Write(SmallRide(5, 0, 0), target);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find("ride.gpx"), std::string::npos) << *problem;
        fs::permissions(folder_, fs::perms::owner_all);
        EXPECT_EQ(Slurp(target), RideFileExport::Encode(SmallRide(), RideFileFormat::Gpx));
    }
}

TEST_F(RideFiles, ExportNamesAreCheckedBeforeTheRide) {
    struct Case {
        std::string path;
        const char* says;  // empty: accepted
    };
    const std::string folder = folder_.string();
    // The extension is matched without regard to case, and a bare name without a folder is
    // accepted. A refusal has to name both the reason and the path.
    for (const Case& c :
         {Case{folder + "/ride.fit", ""}, Case{folder + "/ride.TCX", ""}, Case{"ride.gpx", ""},
          Case{folder + "/ride.csv", ".fit, .tcx or .gpx"}, Case{folder + "/ride", ".fit, .tcx or .gpx"},
          Case{folder + "/no/such/ride.fit", "no folder"}}) {
        auto problem = RideFileExport::Problem(c.path);
        if (std::string(c.says).empty()) {
            EXPECT_FALSE(problem) << c.path << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << c.path;
            EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
            EXPECT_NE(problem->find(c.path), std::string::npos) << *problem;
        }
    }
    // A good extension is not enough: a path that is already a folder can't be replaced by a file.
    fs::create_directories(folder_ / "taken.fit");
    ASSERT_TRUE(RideFileExport::Problem(folder_ / "taken.fit"));
    EXPECT_NE(RideFileExport::Problem(folder_ / "taken.fit")->find("is a folder"), std::string::npos);
}

}  // namespace
}  // namespace velmora
