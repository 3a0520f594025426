/*
 * Pins down how a CountryInfo row is built and how it passes through JSON. The constructor tests
 * check which fields stay empty or zero when arguments are left out, and the JSON tests convert in
 * both directions and compare whole rows with ==. Missing members are accepted as defaults, while
 * a member of the wrong type must throw.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "country/CountryInfo.h"

namespace velmora {
namespace {

TEST(CountryInfoTest, ConstructorsLeaveUnsetFieldsEmptyOrZero) {
    const CountryInfo empty;
    EXPECT_TRUE(empty.countryCode.empty() && empty.countryName.empty() && empty.continentName.empty());
    EXPECT_EQ(empty.lng, 0.0f);
    EXPECT_EQ(empty.lat, 0.0f);
    EXPECT_TRUE(empty.languages.empty());

    const CountryInfo named("DE", "Germany", "Europe");
    EXPECT_EQ(named.countryCode, "DE");
    EXPECT_EQ(named.countryName, "Germany");
    EXPECT_EQ(named.continentName, "Europe");
    EXPECT_EQ(named.lng, 0.0f);
    EXPECT_EQ(named.lat, 0.0f);
    EXPECT_TRUE(named.languages.empty());

    // Longitude comes before latitude in the arguments: 10.5f lands in lng and 51.5f in lat.
    const CountryInfo placed("DE", "Germany", "Europe", 10.5f, 51.5f);
    EXPECT_EQ(placed.lng, 10.5f);
    EXPECT_EQ(placed.lat, 51.5f);
    EXPECT_TRUE(placed.languages.empty());
}

TEST(CountryInfoTest, FullConstructorCopiesLanguagesInOrderWithoutKeepingTheArgument) {
    std::vector<std::string> languages = {"he", "ar-IL", "en-IL", ""};
    const CountryInfo row("IL", "Israel", "Asia", 34.75f, 31.5f, languages);
    // Overwriting and then clearing the argument would show in the row if it held a reference
    // instead of its own strings.
    languages[0] = "changed";
    languages.clear();
    EXPECT_EQ(row.languages, (std::vector<std::string>{"he", "ar-IL", "en-IL", ""}));
    EXPECT_EQ(row.lng, 34.75f);
    EXPECT_EQ(row.lat, 31.5f);
}

TEST(CountryInfoTest, JsonRoundTripKeepsEveryField) {
    const CountryInfo row("GB", "United Kingdom", "Europe", -2.0f, 54.0f, {"en-GB", "cy-GB", "gd"});
    const nlohmann::json json = row;
    EXPECT_EQ(json.at("countryCode"), "GB");
    EXPECT_EQ(json.at("languages").size(), 3u);
    EXPECT_EQ(json.get<CountryInfo>(), row);
}

TEST(CountryInfoTest, JsonWithMissingMembersGivesDefaults) {
    const CountryInfo row =
        nlohmann::json::parse(R"({"countryCode": "XK", "countryName": "Kosovo"})").get<CountryInfo>();
    EXPECT_EQ(row.countryCode, "XK");
    EXPECT_EQ(row.countryName, "Kosovo");
    EXPECT_TRUE(row.continentName.empty());
    EXPECT_EQ(row.lng, 0.0f);
    EXPECT_TRUE(row.languages.empty());
}

TEST(CountryInfoTest, JsonWithAWrongTypeThrowsAndLeavesTheRowAlone) {
    CountryInfo row("DE", "Germany", "Europe", 10.5f, 51.5f, {"de"});
    const CountryInfo before = row;
    const nlohmann::json bad = nlohmann::json::parse(R"({"countryCode": "FR", "lat": "north"})");
    // Calling from_json directly lets the test pass in a row that is already filled. The valid
    // "FR" beside the bad "lat" must not reach it either, so a failed read changes nothing.
    EXPECT_THROW(from_json(bad, row), nlohmann::json::exception);
    EXPECT_EQ(row, before);
}

}  // namespace
}  // namespace velmora
