/*
 * Feeds GPX text to ReadGpxText, and files on disk to ReadGpxFile, then compares the returned
 * GpxTrack (kind, name, points, count of points with their own elevation) or the text of the
 * GpxError thrown. Most inputs are a short body wrapped by Gpx11, and the line numbers in the
 * expected messages depend on the lines that wrapper puts before the body. Refused inputs are
 * matched by part of the message, so the wording of the reader's errors is pinned here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "route/GpxReader.h"

namespace velmora {
namespace {

std::string Gpx11(const std::string& body) {
    // The text begins directly after the opening parenthesis because an XML declaration is only
    // allowed at the very start of a document.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
)" + body + "\n</gpx>\n";
}

TEST(GpxReader, ReadsEveryTrackSegmentInOrderWithTheFirstTracksName) {
    // The numbers are written in awkward but accepted forms: spaces around the value, a leading
    // plus sign and an exponent, where -0.5e1 is -5. The metadata name must lose to the name of
    // the first track.
    GpxTrack track = ReadGpxText(Gpx11(R"(
  <metadata><name>File name</name></metadata>
  <rte><rtept lat="1" lon="1"/><rtept lat="2" lon="2"/></rte>
  <trk><name>Col &amp; lake</name>
    <trkseg><trkpt lat="46.5" lon="7.25"><ele>1200.5</ele><time>2024-05-01T10:00:00Z</time></trkpt>
            <trkpt lat=" 46.501 " lon="+7.251"><ele> 1201 </ele></trkpt></trkseg>
    <trkseg><trkpt lat="-0.5e1" lon="7.26"><ele>1202</ele></trkpt></trkseg>
  </trk>
  <trk><name>Second</name><trkseg><trkpt lat="46.6" lon="7.3"><ele>900</ele></trkpt></trkseg></trk>)"),
                                 "ride.gpx");
    EXPECT_EQ(track.kind, "track");  // tracks win over routes
    EXPECT_EQ(track.name, "Col & lake");
    // Two points and one from the first track's segments, then one from the second track: 2 + 1 +
    // 1 = 4. The two rtept places add nothing.
    ASSERT_EQ(track.points.size(), 4u);
    EXPECT_EQ(track.points[0], (GeographicPosition{46.5, 7.25, 1200.5}));
    EXPECT_EQ(track.points[1], (GeographicPosition{46.501, 7.251, 1201}));
    EXPECT_EQ(track.points[2].latitude, -5.0);
    EXPECT_EQ(track.points[3].elevation, 900.0);
    EXPECT_EQ(track.pointsWithElevation, 4u);
}

TEST(GpxReader, FallsBackToRoutePointsAndReadsGpx10WithPrefixes) {
    GpxTrack route = ReadGpxText(Gpx11(R"(<rte><name>Planned</name><rtept lat="45" lon="6"><ele>10</ele></rtept>
        <rtept lat="45.01" lon="6"/></rte><wpt lat="1" lon="1"/>)"),
                                 "plan.gpx");
    EXPECT_EQ(route.kind, "route");
    EXPECT_EQ(route.name, "Planned");
    ASSERT_EQ(route.points.size(), 2u);

    // Every element carries the g: prefix, so matching has to ignore it. The track has no name of
    // its own, so the one directly under the root is used.
    GpxTrack old = ReadGpxText(R"(<?xml version="1.0"?>
<g:gpx version="1.0" xmlns:g="http://www.topografix.com/GPX/1/0"><g:name>Old file</g:name>
  <g:trk><g:trkseg><g:trkpt lat="10" lon="20"><g:ele>5</g:ele></g:trkpt><g:trkpt lat="10.001" lon="20"/></g:trkseg></g:trk>
</g:gpx>)",
                               "old.gpx");
    EXPECT_EQ(old.kind, "track");
    EXPECT_EQ(old.name, "Old file");
    ASSERT_EQ(old.points.size(), 2u);
    EXPECT_EQ(old.points[0], (GeographicPosition{10, 20, 5}));
}

TEST(GpxReader, ANameThatIsNotUtf8IsMadeValid) {
    GpxTrack track = ReadGpxText(
        Gpx11("<trk><name>Col \xE9t\xE9</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"), "latin.gpx");
    // A lone 0xE9 opens a three-byte UTF-8 sequence that "t" and "<" cannot continue, so each one
    // becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(track.name, "Col \xEF\xBF\xBDt\xEF\xBF\xBD");
}

TEST(GpxReader, PointsWithoutElevationAreInterpolatedBetweenTheirNeighbours) {
    GpxTrack track = ReadGpxText(Gpx11(R"(<trk><trkseg>
        <trkpt lat="1" lon="1"/><trkpt lat="1" lon="1.1"><ele>100</ele></trkpt><trkpt lat="1" lon="1.2"><ele/></trkpt>
        <trkpt lat="1" lon="1.3"/><trkpt lat="1" lon="1.4"><ele>160</ele></trkpt><trkpt lat="1" lon="1.5"/>
        </trkseg></trk>)"),
                                 "t.gpx");
    ASSERT_EQ(track.points.size(), 6u);
    // An empty ele element counts as missing, so only the points with 100 and 160 are counted.
    EXPECT_EQ(track.pointsWithElevation, 2u);
    // Before the first known elevation and after the last, the nearest known one is repeated.
    // Between them the 60 m rise is spread over three equal steps of longitude: 100, 120, 140,
    // 160.
    const double expected[] = {100, 100, 120, 140, 160, 160};
    for (std::size_t k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(track.points[k].elevation, expected[k]) << k;

    // With no elevation anywhere there is nothing to interpolate from, and the points stay at 0.
    GpxTrack flat =
        ReadGpxText(Gpx11(R"(<trk><trkseg><trkpt lat="1" lon="1"/><trkpt lat="2" lon="1"/></trkseg></trk>)"), "t.gpx");
    EXPECT_EQ(flat.pointsWithElevation, 0u);
    EXPECT_EQ(flat.points[1].elevation, 0.0);
}

TEST(GpxReader, RefusesWhatCannotBeARouteNamingTheFileLineAndProblem) {
    struct Case {
        std::string text;
        // Searched for anywhere in the error text, so a case may leave out the file name and line.
        std::string message;
    };
    // Leaves trk and trkseg open for each case to close. Its valid point comes first, which makes
    // the faulty one "track point 2".
    const std::string point = R"(<trk><trkseg><trkpt lat="1" lon="1"/>)";
    const Case cases[] = {
        {"", "bad.gpx:1: not XML: No document element found"},
        {"just some text", "bad.gpx:1: not XML"},
        {"<gpx><trk></gpx>", "bad.gpx:1: not XML: Start-end tags mismatch"},
        {"\x89PNG\r\n\x1a\n\0\0\0", "not XML"},
        {R"(<kml><Document/></kml>)", "bad.gpx: not a GPX file: the root element is <kml>, not <gpx>"},
        {Gpx11("<wpt lat=\"1\" lon=\"1\"/><trk><trkseg/></trk>"),
         "bad.gpx: no track points (trk/trkseg/trkpt) and no route points (rte/rtept)"},
        {Gpx11(point + "\n<trkpt lon=\"2\"/></trkseg></trk>"), "bad.gpx:4: track point 2: no lat attribute"},
        {Gpx11(point + "<trkpt lat=\"2\"/></trkseg></trk>"), "bad.gpx:3: track point 2: no lon attribute"},
        {Gpx11(point + "<trkpt lat=\"north\" lon=\"2\"/></trkseg></trk>"),
         "track point 2: lat \"north\" is not a number"},
        {Gpx11(point + "<trkpt lat=\"1\" lon=\"2,5\"/></trkseg></trk>"), "track point 2: lon \"2,5\" is not a number"},
        {Gpx11(point + "<trkpt lat=\"nan\" lon=\"2\"/></trkseg></trk>"), "track point 2: lat \"nan\" is not a number"},
        {Gpx11(point + "<trkpt lat=\"90.5\" lon=\"2\"/></trkseg></trk>"),
         "track point 2: lat 90.5 is out of range (-90..90)"},
        {Gpx11(point + "<trkpt lat=\"1\" lon=\"-181\"/></trkseg></trk>"),
         "track point 2: lon -181 is out of range (-180..180)"},
        {Gpx11(point + "<trkpt lat=\"1\" lon=\"2\"><ele>12000</ele></trkpt></trkseg></trk>"),
         "track point 2: ele 12000 is out of range (-1000..10000 m)"},
        {Gpx11(point + "<trkpt lat=\"1\" lon=\"2\"><ele>high</ele></trkpt></trkseg></trk>"),
         "track point 2: ele \"high\" is not a number"},
        {Gpx11("<rte><rtept lat=\"1\"/></rte>"), "route point 1: no lon attribute"},
    };
    for (const Case& c : cases) {
        try {
            ReadGpxText(c.text, "bad.gpx");
            // Not fatal, so the remaining cases still run after one is wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const GpxError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << "\nexpected: " << c.message;
        }
    }
}

TEST(GpxReader, ReadsFilesAndNamesTheMissingOne) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("gpx-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The stream lives in its own block so that it is flushed and closed before the file is
        // read.
        std::ofstream out(folder / "a.gpx");
        out << Gpx11("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"1\"/>\n<trkpt lat=\"1\" lon=\"x\"/></trkseg></trk>");
    }
    try {
        ReadGpxFile(folder / "a.gpx");
        ADD_FAILURE() << "accepted a bad longitude";
    } catch (const GpxError& error) {
        EXPECT_NE(std::string(error.what()).find((folder / "a.gpx").string() + ":5: track point 2: lon \"x\""),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(ReadGpxFile(folder / "missing.gpx"), GpxError);
    // A folder given as the file must end in the same GpxError as a missing file.
    EXPECT_THROW(ReadGpxFile(folder), GpxError);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora
