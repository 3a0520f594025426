/*
 * Runs CountryDetection lookups against a loopback HTTP server and a settings store on disk.
 * Locate takes its country code from the caller, the saved setting or the service's answer, treats
 * a given or received code that is not two ASCII letters as XX, and fills in the name, continent,
 * language and flag for the result. A typical test sets the public options, runs a frame so the
 * component starts, and then starts the lookup as a task; one that needs the service finishes over
 * later frames. Success, status message, coordinates and saved code are checked separately,
 * because they do not move together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "CountryTestRig.h"

namespace velmora {
namespace {

using test::Answer;
using test::CountryRig;
using test::GeoPluginAnswer;
using test::HttpRequestSeen;
using test::HttpResponseSpec;
using test::LoopbackHttpServer;

// A missing texture becomes the text none, so a comparison fails with a readable message and no
// null is followed.
std::string FlagOf(const CountryDetection& detection) {
    return detection.flagTexture ? detection.flagTexture->resourcePath : std::string("none");
}

TEST(CountryDetectionTest, GivenCodesAreCompletedFromTheTable) {
    struct Case {
        const char* given;
        const char* code;
        const char* name;
        const char* continent;
        const char* zeroLang;
        float lng, lat;
        bool success;
        const char* status;
        const char* flag;
    };
    // UK is mapped to GB before the table is read, so both give the same row. Coordinates come
    // from the row, and a code without one, such as uk, gets 0, 0. Success depends on the code not
    // being XX, and not on finding a row.
    for (const Case& c : {
             Case{"UK", "GB", "United Kingdom", "Europe", "en-GB", -2, 54, true, "", "100percent/flags/GB"},
             Case{"GB", "GB", "United Kingdom", "Europe", "en-GB", -2, 54, true, "", "100percent/flags/GB"},
             // Lower case is not mapped: it counts as located but is not in the table.
             Case{"uk", "uk", "Unknown", "Unknown", "Unknown", 0, 0, true, "", "100percent/flags/XX"},
             Case{"XX", "XX", "Unknown", "Unknown", "en", 0, 0, false, "Could not determine Location",
                  "100percent/flags/XX"},
             Case{"IL", "IL", "Israel", "Asia", "he", 34.75f, 31.5f, true, "", "100percent/flags/IL"},
             // Not two ASCII letters: the unknown country, whatever the bytes.
             Case{"../../../../../etc/passwd", "XX", "Unknown", "Unknown", "en", 0, 0, false,
                  "Could not determine Location", "100percent/flags/XX"},
             Case{"D\xC3", "XX", "Unknown", "Unknown", "en", 0, 0, false, "Could not determine Location",
                  "100percent/flags/XX"},
             Case{"DEU", "XX", "Unknown", "Unknown", "en", 0, 0, false, "Could not determine Location",
                  "100percent/flags/XX"},
         }) {
        // A new rig for each case, so no result or setting carries over from the case before.
        CountryRig rig;
        CountryDetection& detection = rig.LocatorScene();
        rig.f.Frame();
        TaskHandle lookup = detection.StartTask(detection.Locate(std::string(c.given)));
        // A given code needs no request: the lookup finishes in its first step.
        ASSERT_TRUE(lookup.Done()) << c.given;
        EXPECT_TRUE(detection.done);
        EXPECT_EQ(detection.countryCode, c.code) << c.given;
        EXPECT_EQ(detection.countryName, c.name) << c.given;
        EXPECT_EQ(detection.continentName, c.continent) << c.given;
        EXPECT_EQ(detection.zeroLang, c.zeroLang) << c.given;
        EXPECT_EQ(detection.lng, c.lng) << c.given;
        EXPECT_EQ(detection.lat, c.lat) << c.given;
        EXPECT_EQ(detection.success, c.success) << c.given;
        EXPECT_EQ(detection.statusMessage, c.status) << c.given;
        EXPECT_EQ(FlagOf(detection), c.flag) << c.given;
        // Saving is off: nothing is written.
        EXPECT_FALSE(rig.SavedOnDisk().has_value()) << c.given;
    }
}

TEST(CountryDetectionTest, TheFlagComesFromTheDensityFolder) {
    // This screen set-up selects the 200percent folder; the default one used above selects
    // 100percent.
    CountryRig rig(1080, 1920, 420.0f);
    CountryDetection& detection = rig.LocatorScene();
    rig.f.Frame();
    detection.StartTask(detection.Locate(std::string("JP")));
    ASSERT_TRUE(detection.flagTexture);
    EXPECT_EQ(detection.flagTexture->resourcePath, "200percent/flags/JP");
    EXPECT_EQ(detection.flagTexture->width, 112);
    // A code with no flag falls back to the unknown country's flag.
    detection.StartTask(detection.Locate(std::string("ZZ")));
    EXPECT_EQ(FlagOf(detection), "200percent/flags/XX");
    // ZZ is two letters and not XX, so it counts as located even though it has no flag of its own.
    EXPECT_TRUE(detection.success);
}

TEST(CountryDetectionTest, WithSavingOnASuccessIsSavedAndTheNextLookupUsesItWithoutARequest) {
    std::atomic<int> answered{0};
    LoopbackHttpServer server([&](const HttpRequestSeen&) {
        ++answered;
        return Answer(GeoPluginAnswer("FR", "46.2", "2.2"));
    });
    CountryRig rig;
    CountryDetection& detection = rig.LocatorScene(server.Url("/json.gp"));
    detection.saveCountryCode = true;
    rig.f.Frame();

    // The first lookup, with a given code, writes JP to the setting for the second to find.
    detection.StartTask(detection.Locate(std::string("JP")));
    EXPECT_EQ(rig.SavedOnDisk(), "JP");
    // Marker values unlike Japan's, so that a rewrite by the second lookup would show.
    detection.lng = 11.0f;
    detection.lat = 22.0f;

    TaskHandle lookup = detection.StartTask(detection.Locate());
    ASSERT_TRUE(rig.FramesUntil([&] { return lookup.Done(); }, 5));
    EXPECT_EQ(detection.countryCode, "JP");
    EXPECT_EQ(detection.countryName, "Japan");
    EXPECT_TRUE(detection.success);
    // The saved code is used as it is: the coordinates stay what they were.
    EXPECT_EQ(detection.lng, 11.0f);
    EXPECT_EQ(detection.lat, 22.0f);
    // The server would have answered FR, so JP with no request proves the saved code was enough.
    EXPECT_EQ(server.RequestCount(), 0);
}

// A saved value that is not a code (an old version's, or an edited file's) is not used: the service is asked, and
// the located code replaces it.
TEST(CountryDetectionTest, ASavedValueThatIsNotACodeIsIgnored) {
    LoopbackHttpServer server([&](const HttpRequestSeen&) { return Answer(GeoPluginAnswer("FR", "46.2", "2.2")); });
    CountryRig rig;
    rig.SaveOnDisk("../../etc/passwd");
    CountryDetection& detection = rig.LocatorScene(server.Url("/json.gp"));
    detection.saveCountryCode = true;
    rig.f.Frame();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    ASSERT_TRUE(rig.FramesUntil([&] { return lookup.Done(); }));
    EXPECT_EQ(detection.countryCode, "FR");
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(rig.SavedOnDisk(), "FR");
    EXPECT_FALSE(detection.saveFailed());
}

TEST(CountryDetectionTest, AFailedSaveIsReportedAndTheResultStands) {
    CountryRig rig;
    CountryDetection& detection = rig.LocatorScene();
    detection.saveCountryCode = true;
    rig.f.Frame();
    // The settings folder is replaced by a regular file: the store cannot write below it.
    std::filesystem::remove_all(rig.settingsDir.path());
    { std::ofstream(rig.settingsDir.path()) << "x"; }
    // The store cannot write here, but the lookup still completes: a failed save sets saveFailed
    // and leaves done, success and the name as they would be.
    detection.StartTask(detection.Locate(std::string("JP")));
    EXPECT_TRUE(detection.done);
    EXPECT_TRUE(detection.success);
    EXPECT_EQ(detection.countryName, "Japan");
    EXPECT_TRUE(detection.saveFailed());
    std::filesystem::remove(rig.settingsDir.path());
}

TEST(CountryDetectionTest, ASavedCodeReplacesAGivenOneWhenSavedDataIsAllowed) {
    CountryRig rig;
    rig.SaveOnDisk("XX");
    CountryDetection& detection = rig.LocatorScene();
    detection.saveCountryCode = true;
    rig.f.Frame();
    // With true as the second argument the saved code wins, but after the given code has been
    // handled: DE supplies longitude 10.5, then XX replaces the code, and the name is looked up
    // from XX.
    detection.StartTask(detection.Locate(std::string("DE"), true));
    EXPECT_EQ(detection.countryCode, "XX");
    // The coordinates are the given code's; the unknown-country check is skipped but it is still no success.
    EXPECT_FLOAT_EQ(detection.lng, 10.5f);
    EXPECT_EQ(detection.statusMessage, "");
    EXPECT_FALSE(detection.success);
    EXPECT_EQ(detection.countryName, "Unknown");
}

TEST(CountryDetectionTest, WithSavingOffTheSettingIsNeitherReadNorWritten) {
    LoopbackHttpServer server([](const HttpRequestSeen&) { return Answer(GeoPluginAnswer("FR", "46.2", "2.2")); });
    CountryRig rig;
    rig.SaveOnDisk("JP");
    CountryDetection& detection = rig.LocatorScene(server.Url("/json.gp"));
    rig.f.Frame();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    ASSERT_TRUE(rig.FramesUntil([&] { return lookup.Done(); }));
    // FR shows that the saved JP was not used, and JP still on disk below shows that FR was not
    // written.
    EXPECT_EQ(detection.countryCode, "FR");
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(rig.SavedOnDisk(), "JP");
}

struct ServiceCase {
    // Also the suffix of the generated test's name, so keep it unique and made of letters and
    // digits.
    const char* name;
    HttpResponseSpec response;
    const char* code;
    const char* countryName;
    // Expected coordinates; -7 and 9 mean that the earlier values were left alone.
    float lng, lat;
    bool success;
    const char* saved;  // what the setting holds afterwards ("" = absent)
};

class ServiceAnswerTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceAnswerTest, EndsAsExpected) {
    const ServiceCase& c = GetParam();
    LoopbackHttpServer server([&](const HttpRequestSeen&) { return c.response; });
    CountryRig rig;
    CountryDetection& detection = rig.LocatorScene(server.Url("/json.gp"));
    detection.saveCountryCode = true;
    // Coordinates from an earlier lookup, which a failed request leaves alone.
    detection.lng = -7.0f;
    detection.lat = 9.0f;
    rig.f.Frame();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    // The request is not finished within the lookup's first step, so done must still be false
    // here.
    EXPECT_FALSE(detection.done);
    ASSERT_TRUE(rig.FramesUntil([&] { return lookup.Done(); }));
    EXPECT_TRUE(detection.done);
    EXPECT_EQ(detection.countryCode, c.code);
    EXPECT_EQ(detection.countryName, c.countryName);
    EXPECT_FLOAT_EQ(detection.lng, c.lng);
    EXPECT_FLOAT_EQ(detection.lat, c.lat);
    EXPECT_EQ(detection.success, c.success);
    EXPECT_EQ(detection.statusMessage, c.success ? "" : "Could not determine Location");
    // A lookup without success ends on the XX row whatever went wrong, and that row's language is
    // en.
    if (!c.success) {
        EXPECT_EQ(detection.zeroLang, "en");
        EXPECT_EQ(FlagOf(detection), "100percent/flags/XX");
    }
    EXPECT_EQ(rig.SavedOnDisk().value_or(""), c.saved);
    EXPECT_EQ(server.RequestCount(), 1);
}

// GeoPluginAnswer takes code, latitude, longitude, while ServiceCase lists longitude first: DE
// with 52.5196 and 13.4069 is expected as 13.4069f, 52.5196f. A coordinate that is not a number
// reads as 0 and spoils nothing else. A bad code still keeps the coordinates sent with it (2, 1),
// whereas a 500 answer or an empty body leaves the earlier -7, 9. The explicit length 2 keeps the
// zero byte in the code, which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServiceAnswerTest,
    ::testing::Values(
        ServiceCase{"Good", Answer(GeoPluginAnswer("DE", "52.5196", "13.4069")), "DE", "Germany", 13.4069f, 52.5196f,
                    true, "DE"},
        ServiceCase{"BadLongitude", Answer(GeoPluginAnswer("DE", "52.5", "n/a")), "DE", "Germany", 0.0f, 52.5f, true,
                    "DE"},
        ServiceCase{"UnknownCode", Answer(GeoPluginAnswer("ZZ", "1", "2")), "ZZ", "Unknown", 2.0f, 1.0f, true, "ZZ"},
        ServiceCase{"XxFromTheService", Answer(GeoPluginAnswer("XX", "0", "0")), "XX", "Unknown", 0.0f, 0.0f, false,
                    ""},
        // A code that is not two letters is never saved (it would be reused for ever without a lookup).
        ServiceCase{"ControlByteInTheCode", Answer(GeoPluginAnswer(std::string("F\0", 2), "1", "2")), "XX", "Unknown",
                    2.0f, 1.0f, false, ""},
        ServiceCase{"HalfACharacter", Answer(GeoPluginAnswer("\xC3\xA9", "1", "2")), "XX", "Unknown", 2.0f, 1.0f, false,
                    ""},
        ServiceCase{"ServerError", Answer("{\"error\":true}", 500), "XX", "Unknown", -7.0f, 9.0f, false, ""},
        ServiceCase{"EmptyBody", Answer(""), "XX", "Unknown", -7.0f, 9.0f, false, ""},
        // A body without the members: the code is unknown and the coordinates read as missing.
        ServiceCase{"NoMembers", Answer("{\"status\":\"fail\"}"), "XX", "Unknown", 0.0f, 0.0f, false, ""}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

TEST(CountryDetectionTest, ARefusedConnectionEndsAsUnknown) {
    int port = 0;
    {
        LoopbackHttpServer closed([](const HttpRequestSeen&) { return Answer(""); });
        // The port number outlives the server, which is destroyed at the end of this block, so the
        // request goes to a port where nothing listens.
        port = closed.Port();
    }
    CountryRig rig;
    CountryDetection& detection = rig.LocatorScene("http://127.0.0.1:" + std::to_string(port) + "/json.gp");
    rig.f.Frame();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    ASSERT_TRUE(rig.FramesUntil([&] { return lookup.Done(); }));
    EXPECT_EQ(detection.countryCode, "XX");
    EXPECT_FALSE(detection.success);
    // An error ends the wait at the next poll, long before the time-out.
    EXPECT_LT(rig.f.engine->time().time(), 8.0f);
}

TEST(CountryDetectionTest, AServiceThatNeverAnswersEndsAtTheFirstPollAfterEightSeconds) {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
        HttpResponseSpec spec;
        // The request gets neither an answer nor an error, so the time-out is what has to end the
        // wait.
        spec.neverAnswer = true;
        return spec;
    });
    CountryRig rig;
    CountryDetection& detection = rig.LocatorScene(server.Url("/json.gp"));
    rig.f.Frame();
    const float start = rig.f.engine->time().time();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    float finishedAt = -1.0f;
    // Up to 720 frames, 10 s at 72 frames a second, leaves room beyond the expected 8.2 s and
    // still ends if the lookup hangs.
    for (int frame = 0; frame < 72 * 10 && finishedAt < 0.0f; ++frame) {
        rig.f.Frame();
        if (detection.done) finishedAt = rig.f.engine->time().time() - start;
    }
    ASSERT_GT(finishedAt, 0.0f);
    EXPECT_GT(finishedAt, 8.0f);
    // The upper limit adds the 0.2 s between polls, one frame of 1/72 s and a little for rounding:
    // about 8.214 s.
    EXPECT_LE(finishedAt, 8.0f + 0.2f + 1.0f / 72.0f + 1e-4f);
    EXPECT_TRUE(lookup.Done());
    EXPECT_EQ(detection.countryCode, "XX");
    EXPECT_EQ(detection.statusMessage, "Could not determine Location");
    EXPECT_FALSE(detection.success);
}

TEST(CountryDetectionTest, WithoutAnHttpServiceTheLookupEndsAsUnknown) {
    // The last argument leaves the HTTP service out of the rig, so the lookup gives up in its
    // first step, before another frame runs.
    CountryRig rig(1080, 1920, 0.0f, false);
    CountryDetection& detection = rig.LocatorScene("http://127.0.0.1:1/");
    rig.f.Frame();
    TaskHandle lookup = detection.StartTask(detection.Locate());
    EXPECT_TRUE(lookup.Done());
    EXPECT_EQ(detection.countryCode, "XX");
    EXPECT_FALSE(detection.success);
}

TEST(CountryDetectionTest, AutoStartLocatesWhenCreatedAndWiresTheTableFromItsObject) {
    CountryRig rig;
    rig.SaveOnDisk("IT");
    CountryDetection& detection = rig.LocatorScene();
    // Set before the first frame, in which the component starts and reads both options; the saved
    // IT then completes the lookup within that frame.
    detection.autoStart = true;
    detection.saveCountryCode = true;
    rig.f.Frame();
    EXPECT_NE(detection.countryData, nullptr);
    EXPECT_TRUE(detection.done);
    EXPECT_EQ(detection.countryName, "Italy");
}

}  // namespace
}  // namespace velmora
