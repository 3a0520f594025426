/*
 * Checks CountryData's lookups by code and by row id. A code is turned into its row's index, or -1
 * if no row has it, and an id outside the table reads as Unknown; the getters by code give the
 * same result for a missing code. The table is a public member, so a test can swap it for a small
 * one.
 */
#include <gtest/gtest.h>

#include <string>

#include "country/CountryData.h"

namespace velmora {
namespace {

TEST(CountryDataTest, GetCountryIdScansForTheExactCode) {
    CountryData data;
    struct Case {
        const char* code;
        int id;
    };
    // Matching is by the whole code and by case: GB is row 76, while gb, G, GBR and UK give -1.
    // The unknown country XX has a row of its own, 250, after ZW.
    for (const Case& c : {Case{"AD", 0}, Case{"GB", 76}, Case{"XX", 250}, Case{"ZW", 249}, Case{"gb", -1},
                          Case{"UK", -1}, Case{"", -1}, Case{"GBR", -1}, Case{"G", -1}})
        EXPECT_EQ(data.GetCountryID(c.code), c.id) << c.code;
}

TEST(CountryDataTest, TextGettersByCode) {
    CountryData data;
    struct Case {
        const char* code;
        const char* name;
        const char* continent;
        const char* zeroLang;
    };
    for (const Case& c : {
             Case{"DE", "Germany", "Europe", "de"},
             Case{"GB", "United Kingdom", "Europe", "en-GB"},
             Case{"IL", "Israel", "Asia", "he"},          // its trailing empty entry is never the first
             Case{"AQ", "Antarctica", "Antarctica", ""},  // the only entry is empty, and that is what it gives
             Case{"XX", "Unknown", "Unknown", "en"},
             Case{"ZZ", "Unknown", "Unknown", "Unknown"},
             Case{"gb", "Unknown", "Unknown", "Unknown"},
         }) {
        EXPECT_EQ(data.GetCountryName(std::string(c.code)), c.name) << c.code;
        EXPECT_EQ(data.GetContinentName(std::string(c.code)), c.continent) << c.code;
        EXPECT_EQ(data.GetCountryZeroLang(std::string(c.code)), c.zeroLang) << c.code;
    }
}

TEST(CountryDataTest, IdsOutsideTheTableGiveUnknown) {
    CountryData data;
    // 251 is the first id past the last row, and -1 is what GetCountryID gives for a missing code.
    for (int id : {-1, -1000, 251, 100000}) {
        EXPECT_EQ(data.GetContinentName(id), "Unknown") << id;
        EXPECT_EQ(data.GetCountryName(id), "Unknown") << id;
        EXPECT_EQ(data.GetCountryZeroLang(id), "Unknown") << id;
    }
    // Row 250 is also named Unknown, so its language en is what shows that a real row was read.
    EXPECT_EQ(data.GetCountryName(250), "Unknown");
    EXPECT_EQ(data.GetCountryZeroLang(250), "en");
}

TEST(CountryDataTest, EachInstanceHasItsOwnTableAndAReplacedTableIsUsed) {
    CountryData first;
    CountryData second;
    first.countryInfo = {CountryInfo("QQ", "Testland", "Nowhere", 1.0f, 2.0f, {"qq"}), CountryInfo("RR", "Empty", "X")};
    EXPECT_EQ(first.GetCountryID("QQ"), 0);
    EXPECT_EQ(first.GetCountryID("GB"), -1);
    EXPECT_EQ(first.GetCountryName(1), "Empty");
    EXPECT_EQ(first.GetCountryName(2), "Unknown");
    // A row without languages is outside the table's rules; it must not crash and reads as unknown.
    EXPECT_EQ(first.GetCountryZeroLang("RR"), "Unknown");
    EXPECT_EQ(second.GetCountryID("GB"), 76);
}

}  // namespace
}  // namespace velmora
