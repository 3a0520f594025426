/*
 * Holds the built-in country table to exact contents: its codes and their order, continents,
 * coordinates and language tags. The fixture builds the table anew for each test, and many tests
 * reduce it to the set of codes that match a condition, so a failure names the countries
 * concerned. Coordinates are also compared with bounding boxes read from a JSON snapshot, which
 * catches swapped or wrongly signed values that a plain range check would let through. A
 * deliberate change to the table usually means changing the expected codes, counts or rows here as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "country/CountryTable.h"

namespace velmora {
namespace {

// The codes of the table in table order, written out once so a reordered or missing row shows up by name.
const char* const kExpectedCodes =
    "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BM BN BO BQ BR BS BT BV BW BY "
    "BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK "
    "FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR "
    "IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK "
    "ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
    "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF "
    "TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW XX";

// Splits on whitespace, so each line of the literal above except the last needs its trailing
// space: without it "BY" and "BZ" would join into "BYBZ".
std::vector<std::string> SplitCodes(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> codes;
    for (std::string code; in >> code;) codes.push_back(code);
    return codes;
}

// GoogleTest creates a new fixture object for each test, so a test may change its table without
// affecting the others.
class CountryTableTest : public ::testing::Test {
protected:
    std::vector<CountryInfo> table = BuildCountryTable();

    // Takes a plain function pointer, so only lambdas without captures can be passed. The set
    // drops duplicates and sorts the codes; uniqueness and table order therefore have tests of
    // their own.
    std::set<std::string> CodesWhere(bool (*predicate)(const CountryInfo&)) const {
        std::set<std::string> codes;
        for (const CountryInfo& row : table) {
            if (predicate(row)) codes.insert(row.countryCode);
        }
        return codes;
    }
};

TEST_F(CountryTableTest, HasTheFixedCodesInTableOrder) {
    ASSERT_EQ(table.size(), 251u);
    ASSERT_EQ(static_cast<int>(table.size()), BuiltInCountryCount);
    const std::vector<std::string> expected = SplitCodes(kExpectedCodes);
    // Both lists must have the same length before the loop indexes them together.
    ASSERT_EQ(expected.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].countryCode, expected[i]) << "row " << i;
    }
}

TEST_F(CountryTableTest, CodesAreUniqueUpperCasePairsAscendingWithUnknownLast) {
    std::set<std::string> seen;
    for (const CountryInfo& row : table) {
        EXPECT_TRUE(seen.insert(row.countryCode).second) << "duplicate " << row.countryCode;
        // Stops the test unless there are two characters, since the next check reads both of them.
        ASSERT_EQ(row.countryCode.size(), 2u) << row.countryCode;
        // The casts matter because std::isupper is undefined for a negative char, which a
        // non-ASCII byte can be.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(row.countryCode[0])) &&
                    std::isupper(static_cast<unsigned char>(row.countryCode[1])))
            << row.countryCode;
    }
    EXPECT_EQ(table.back().countryCode, "XX");
    // Ordinal order, as a byte-wise string comparison gives it.
    for (std::size_t i = 1; i + 1 < table.size(); ++i) {
        // The loop stops before the last row because "XX" sorts before "ZW" and would break the
        // ascending order. With 251 rows the last pair compared is 248 and 249, "ZM" and "ZW".
        EXPECT_LT(table[i - 1].countryCode, table[i].countryCode) << "row " << i;
    }
    EXPECT_EQ(seen.count("UK"), 0u) << "the United Kingdom is GB; UK is mapped by the locator";
}

TEST_F(CountryTableTest, ContinentCountsAreExact) {
    std::map<std::string, int> counts;
    for (const CountryInfo& row : table) ++counts[row.continentName];
    const std::map<std::string, int> expected = {
        {"Africa", 58},        {"Antarctica", 5}, {"Asia", 52},          {"Europe", 53},
        {"North America", 41}, {"Oceania", 27},   {"South America", 14}, {"Unknown", 1},
    };
    // Comparing whole maps also catches a misspelt continent, which would appear as an extra key.
    // The expected counts add up to 251, one for each row.
    EXPECT_EQ(counts, expected);
}

TEST_F(CountryTableTest, OnlyTheUnknownRowHasTheUnknownContinentOrName) {
    EXPECT_EQ(CodesWhere([](const CountryInfo& row) { return row.continentName == "Unknown"; }),
              std::set<std::string>{"XX"});
    EXPECT_EQ(CodesWhere([](const CountryInfo& row) { return row.countryName == "Unknown"; }),
              std::set<std::string>{"XX"});
    EXPECT_TRUE(CodesWhere([](const CountryInfo& row) { return row.countryName.empty(); }).empty());
}

TEST_F(CountryTableTest, ExactlyTheRowsWithoutAKnownPointAreAtZeroZero) {
    // Both coordinates have to be zero: Antarctica at lng 0, lat -90 counts as a known point and
    // is not in the set.
    EXPECT_EQ(CodesWhere([](const CountryInfo& row) { return row.lng == 0.0f && row.lat == 0.0f; }),
              (std::set<std::string>{"AX", "BQ", "CW", "XK", "XX"}));
}

TEST_F(CountryTableTest, PointsAreDegreesInRange) {
    for (const CountryInfo& row : table) {
        EXPECT_GE(row.lng, -180.0f) << row.countryCode;
        EXPECT_LE(row.lng, 180.0f) << row.countryCode;
        EXPECT_GE(row.lat, -90.0f) << row.countryCode;
        EXPECT_LE(row.lat, 90.0f) << row.countryCode;
    }
}

// True when (lng, lat) lies in the box [west, south, east, north] widened by `margin` degrees; a box with west
// east of east crosses 180 degrees.
bool InBox(const nlohmann::json& box, double lng, double lat, double margin) {
    const double west = box[0], south = box[1], east = box[2], north = box[3];
    if (lat < south - margin || lat > north + margin) return false;
    // A box around the whole globe needs its own case, because the modulo below would turn a width
    // of 360 into 0 and reject nearly every longitude.
    if (east - west >= 360.0 - 1e-6) return true;
    // Degrees to travel east between two longitudes, from 0 up to but not including 360. The
    // second fmod is needed because the first keeps the sign of a negative difference.
    auto eastward = [](double to, double from) { return std::fmod(std::fmod(to - from, 360.0) + 360.0, 360.0); };
    // Take west 177, east -178 and margin 0.5: the box is 5 degrees wide, so up to 6 are allowed
    // from 176.5. Longitude 179.5 is 3 degrees along and passes; -170 is 13.5 along and fails.
    return eastward(lng, west - margin) <= eastward(east, west) + 2.0 * margin;
}

TEST_F(CountryTableTest, EveryPointLiesInItsCountrysBoxFromASecondSource) {
    // The boxes of the countries' regions from country-coder, kept in the generator's snapshot.
    std::ifstream in(std::string(VELMORA_RESOURCE_DIR) + "/../tools/country/country_sources.json");
    // An unreadable or malformed snapshot makes parse throw, and a missing "bounds" makes at
    // throw, so the test fails rather than checking nothing.
    const auto boxes = nlohmann::json::parse(in).at("bounds");
    int checked = 0;
    for (const CountryInfo& row : table) {
        // Rows at zero-zero have no known point to compare.
        if (row.lng == 0.0f && row.lat == 0.0f) continue;
        // The box must be present first: operator[] on a const JSON object is undefined for a
        // missing key.
        ASSERT_TRUE(boxes.contains(row.countryCode)) << row.countryCode;
        EXPECT_TRUE(InBox(boxes[row.countryCode], row.lng, row.lat, 0.5))
            << row.countryCode << " (" << row.countryName << ") at lng " << row.lng << ", lat " << row.lat
            << " lies outside " << boxes[row.countryCode];
        ++checked;
    }
    // 251 rows less the 5 at zero-zero; this shows that the loop did not skip more than it should.
    EXPECT_EQ(checked, 246);
    // American Samoa lies west of 180 degrees, near Pago Pago.
    const auto samoa = std::find_if(table.begin(), table.end(), [](const auto& r) { return r.countryCode == "AS"; });
    ASSERT_NE(samoa, table.end());
    // A lost minus sign would give 170.7, which is still a legal longitude.
    EXPECT_NEAR(samoa->lng, -170.7f, 0.1f);
}

TEST_F(CountryTableTest, EveryRowHasALanguageEntry) {
    for (const CountryInfo& row : table) {
        EXPECT_FALSE(row.languages.empty()) << row.countryCode;
    }
}

TEST_F(CountryTableTest, EmptyLanguageEntriesOnlyWhereExpected) {
    // The first check finds rows whose only entry is the empty text, the second finds rows with an
    // empty text anywhere. They differ by "IL", which has real tags followed by an empty one.
    EXPECT_EQ(CodesWhere([](const CountryInfo& row) { return row.languages == std::vector<std::string>{""}; }),
              (std::set<std::string>{"AQ", "BV", "HM"}));
    EXPECT_EQ(CodesWhere([](const CountryInfo& row) {
                  return std::find(row.languages.begin(), row.languages.end(), "") != row.languages.end();
              }),
              (std::set<std::string>{"AQ", "BV", "HM", "IL"}));
}

TEST_F(CountryTableTest, LanguageTagsAreIso639WithOptionalRegion) {
    // regex_match has to cover the whole tag, so "de", "haw" and "sv-AX" pass while "en-us" or
    // "en-GB-x" fail.
    const std::regex tag("[a-z]{2,3}(-[A-Z]{2})?");
    for (const CountryInfo& row : table) {
        for (const std::string& language : row.languages) {
            if (language.empty()) continue;
            EXPECT_TRUE(std::regex_match(language, tag)) << row.countryCode << ": \"" << language << '"';
        }
        // The first language of an inhabited row is a real tag, never the empty text.
        if (row.languages.size() > 1) {
            EXPECT_FALSE(row.languages.front().empty()) << row.countryCode;
        }
    }
}

// A complete expected row together with its zero-based position in the table.
struct TellingRow {
    int index;
    CountryInfo row;
};

TEST_F(CountryTableTest, TellingRowsAreExact) {
    const std::vector<TellingRow> expected = {
        {0, {"AD", "Andorra", "Europe", 1.6f, 42.5f, {"ca"}}},
        {9, {"AQ", "Antarctica", "Antarctica", 0.0f, -90.0f, {""}}},
        {13, {"AU", "Australia", "Oceania", 133.0f, -27.0f, {"en-AU"}}},
        {15, {"AX", "Åland", "Europe", 0.0f, 0.0f, {"sv-AX"}}},
        {30, {"BR", "Brazil", "South America", -55.0f, -10.0f, {"pt-BR", "es", "en", "fr"}}},
        {64, {"EG", "Egypt", "Africa", 30.0f, 27.0f, {"ar-EG", "en", "fr"}}},
        {76, {"GB", "United Kingdom", "Europe", -2.0f, 54.0f, {"en-GB", "cy-GB", "gd"}}},
        {102, {"IL", "Israel", "Asia", 34.75f, 31.5f, {"he", "ar-IL", "en-IL", ""}}},
        {113, {"JP", "Japan", "Asia", 138.0f, 36.0f, {"ja"}}},
        {232, {"US", "United States", "North America", -97.0f, 38.0f, {"en-US", "es-US", "haw", "fr"}}},
        {250, {"XX", "Unknown", "Unknown", 0.0f, 0.0f, {"en"}}},
    };
    for (const TellingRow& telling : expected) {
        SCOPED_TRACE(telling.row.countryCode);
        ASSERT_LT(static_cast<std::size_t>(telling.index), table.size());
        const CountryInfo& actual = table[static_cast<std::size_t>(telling.index)];
        EXPECT_EQ(actual.countryCode, telling.row.countryCode);
        EXPECT_EQ(actual.countryName, telling.row.countryName);
        EXPECT_EQ(actual.continentName, telling.row.continentName);
        // Coordinates are compared without a tolerance, so the table must hold the very same float
        // as a literal such as 1.6f.
        EXPECT_EQ(actual.lng, telling.row.lng);
        EXPECT_EQ(actual.lat, telling.row.lat);
        EXPECT_EQ(actual.languages, telling.row.languages);
    }
}

TEST_F(CountryTableTest, GermanyReadsAsTheLocatorExpects) {
    const auto germany =
        std::find_if(table.begin(), table.end(), [](const CountryInfo& row) { return row.countryCode == "DE"; });
    ASSERT_NE(germany, table.end());
    EXPECT_EQ(germany->countryName, "Germany");
    EXPECT_EQ(germany->continentName, "Europe");
    ASSERT_FALSE(germany->languages.empty());
    EXPECT_EQ(germany->languages.front(), "de");
}

TEST_F(CountryTableTest, EachBuildIsAnIndependentCopy) {
    // Damages this test's own table in three ways: a changed name, a cleared list and a dropped
    // row. None may show in the next build, which rules out shared storage between results.
    table[0].countryName = "changed";
    table[0].languages.clear();
    table.pop_back();
    const std::vector<CountryInfo> fresh = BuildCountryTable();
    ASSERT_EQ(fresh.size(), 251u);
    EXPECT_EQ(fresh[0].countryName, "Andorra");
    EXPECT_EQ(fresh[0].languages, std::vector<std::string>{"ca"});
}

}  // namespace
}  // namespace velmora
