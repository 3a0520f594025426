#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "country/GeolocationAnswer.h"
#include "country/InvariantFloat.h"

namespace velmora {
namespace {

// The shape of geoPlugin's answer, trimmed.
const std::string kGeoPluginAnswer =
    "{\n  \"geoplugin_request\":\"203.0.113.7\",\n  \"geoplugin_status\":200,\n"
    "  \"geoplugin_countryCode\":\"DE\",\n  \"geoplugin_countryName\":\"Germany\",\n"
    "  \"geoplugin_continentCode\":\"EU\",\n  \"geoplugin_latitude\":\"52.5196\",\n"
    "  \"geoplugin_longitude\":\"13.4069\",\n  \"geoplugin_timezone\":\"Europe\\/Berlin\"\n}";

TEST(GeolocationAnswerTest, ReadsCodeAndCoordinatesFromAPrefixedAnswer) {
    GeolocationAnswer answer = ParseGeolocationAnswer(kGeoPluginAnswer);
    EXPECT_EQ(answer.countryCode, "DE");
    EXPECT_FLOAT_EQ(answer.lng, 13.4069f);
    EXPECT_FLOAT_EQ(answer.lat, 52.5196f);
}

// The code is the two bytes 14 after the key when they are two ASCII letters, and the unknown country otherwise:
// half of a multi-byte character, a control byte or punctuation would otherwise be saved and shown as a code.
TEST(GeolocationAnswerTest, ACodeThatIsNotTwoAsciiLettersIsTheUnknownCountry) {
    const std::pair<std::string, const char*> cases[] = {
        {R"({"countryCode":"",x})", "XX"},         {std::string("{\"countryCode\":\"F\0\"}", 19), "XX"},
        {"{\"countryCode\":\"\xC3\xA9\"}", "XX"},   // one character, two bytes
        {"{\"countryCode\":\"D\xC3\xA9\"}", "XX"},  // the cut falls inside a character
        {R"({"countryCode":"1A"})", "XX"},         {R"({"countryCode":"..",})", "XX"},
        {R"({"countryCode":"de"})", "de"},         {R"({"countryCode":"Zz"})", "Zz"},
    };
    for (const auto& [body, code] : cases) EXPECT_EQ(ParseGeolocationAnswer(body).countryCode, code) << body;
    EXPECT_TRUE(IsCountryCodeShape("DE"));
    for (std::string_view bad : {"", "D", "DEU", "D1", "\xC3\xA9", "../"}) EXPECT_FALSE(IsCountryCodeShape(bad)) << bad;
}

TEST(GeolocationAnswerTest, TakesTheFixedPositionsWhateverIsThere) {
    // The first occurrence of a key wins.
    EXPECT_EQ(ParseGeolocationAnswer(R"({"countryCode":"FR","countryCode":"DE"})").countryCode, "FR");
    // The coordinate text ends one before the first comma: here the quote is missing, so a digit is lost.
    EXPECT_FLOAT_EQ(ParseGeolocationAnswer(R"({"longitude":"12.75,"latitude":"1",})").lng, 12.7f);
}

TEST(GeolocationAnswerTest, AnswersOutsideTheFormGiveXxAndZeroWithoutReadingPastTheEnd) {
    struct Case {
        const char* body;
        const char* code;
        float lng;
        float lat;
    };
    for (const Case& c : {
             Case{"", "XX", 0, 0},
             Case{"countryCode", "XX", 0, 0},
             Case{R"("countryCode":")", "XX", 0, 0},
             Case{R"("countryCode":"D)", "XX", 0, 0},                         // one character short of a code
             Case{R"("countryCode":"DE)", "DE", 0, 0},                        // exactly long enough
             Case{R"({"latitude":"10",})", "XX", 0, 10},                      // no code, no longitude
             Case{R"({"countryCode":"DE","longitude":"13.4"})", "DE", 0, 0},  // no comma after the value
             Case{R"({"countryCode":"DE","longitude":)", "DE", 0, 0},         // ends before the value
             Case{R"("longitude":",)", "XX", 0, 0},                           // the comma is right at the value's start
             Case{R"("longitude":"",)", "XX", 0, 0},                          // empty value
             Case{R"("latitude":",)", "XX", 0, 0},
             // Unquoted numbers (as ip-api.com and ipwho.is send them) do not fit: 138 reads as 3, 36 as nothing.
             Case{R"({"countryCode":"JP","latitude":36,"longitude":138,})", "JP", 3, 0},
         }) {
        GeolocationAnswer answer = ParseGeolocationAnswer(c.body);
        EXPECT_EQ(answer.countryCode, c.code) << c.body;
        EXPECT_EQ(answer.lng, c.lng) << c.body;
        EXPECT_EQ(answer.lat, c.lat) << c.body;
    }
}

TEST(GeolocationAnswerTest, ACoordinateThatIsNoNumberIsZeroAndTheRestStands) {
    GeolocationAnswer answer = ParseGeolocationAnswer(R"({"countryCode":"FR","latitude":"46.2","longitude":"east",})");
    EXPECT_EQ(answer.countryCode, "FR");
    EXPECT_EQ(answer.lng, 0.0f);
    EXPECT_FLOAT_EQ(answer.lat, 46.2f);
}

TEST(InvariantFloatTest, AcceptsEveryNumberStyleOfTheInvariantCulture) {
    struct Case {
        const char* text;
        float value;
    };
    for (const Case& c : {
             Case{"13.4", 13.4f},
             Case{"-2", -2.0f},
             Case{"+7.5", 7.5f},
             Case{"  54 ", 54.0f},
             Case{"\t\n1.5\r", 1.5f},
             Case{"5-", -5.0f},
             Case{"5+", 5.0f},
             Case{"(12.5)", -12.5f},
             Case{"1,234.5", 1234.5f},
             Case{"1,,2", 12.0f},
             Case{"1.5e3", 1500.0f},
             Case{"1.5E-1", 0.15f},
             Case{"2e+2", 200.0f},
             Case{".5", 0.5f},
             Case{"5.", 5.0f},
             Case{"\xC2\xA4"
                  "3.5",
                  3.5f},
             Case{"3.5\xC2\xA4", 3.5f},
             Case{"-\xC2\xA4 3", -3.0f},  // white space after the sign only when a currency symbol follows it
             Case{"\xC2\xA4-3", -3.0f},
             Case{"1e-60", 0.0f},  // below the smallest float: zero
             Case{"0.1", 0.1f},
         }) {
        std::optional<float> value = ParseInvariantFloat(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // Trailing NUL characters are ignored (written with an explicit length).
    EXPECT_EQ(ParseInvariantFloat(std::string_view("7\0\0", 3)), 7.0f);
    // Correct rounding of a long digit string (exactly between two floats rounds to even).
    EXPECT_EQ(ParseInvariantFloat("16777217"), 16777216.0f);
    EXPECT_EQ(ParseInvariantFloat("16777219"), 16777220.0f);
}

TEST(InvariantFloatTest, RefusesWhatIsNotANumber) {
    for (const char* text : {"",
                             " ",
                             "abc",
                             "-",
                             "+-1",
                             "--1",
                             "1-2",
                             "(1",
                             "1)",
                             "(-1)",
                             "1.2.3",
                             ",1",
                             "1e",
                             "1e+",
                             "0x10",
                             "1,5.2.",
                             "- 1",
                             "1 2",
                             "NaN",
                             "Infinity",
                             "-Infinity",
                             "1e39",
                             "1e99999",
                             "\xC2\xA4\xC2\xA4"
                             "1",
                             "1\xC2\xA4\xC2\xA4",
                             "12,34.56.7",
                             "1.5f",
                             "١"}) {
        EXPECT_FALSE(ParseInvariantFloat(text).has_value()) << text;
    }
    // The decimal separator of other cultures is a thousands separator here.
    EXPECT_EQ(ParseInvariantFloat("52,5"), 525.0f);
}

}  // namespace
}  // namespace velmora
