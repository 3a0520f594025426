/*
 * Checks how the two cultures write times and floats, and how a culture is chosen from a name, a
 * locale string or the environment. Tables pair each input with its English and Russian text.
 * Lookups are compared by address, so the accessors must keep returning the same object for a
 * culture. The environment tests change variables of the whole process, so their fixture clears
 * the variables first and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "platform/time/Culture.h"

namespace velmora {
namespace {

struct ShortTimeCase {
    int hour;
    int minute;
    const char* english;
    const char* russian;
};

class CultureShortTimeTest : public testing::TestWithParam<ShortTimeCase> {};

TEST_P(CultureShortTimeTest, FormatsTheHourAndMinuteOfEachCulture) {
    // 59.999 seconds are passed on purpose: the short time drops them, so 11:59 must not round up
    // to 12:00.
    const DateTime dateTime(2020, 2, 20, GetParam().hour, GetParam().minute, 59, 999);
    EXPECT_EQ(Culture::EnglishUnitedStates().ShortTime(dateTime), GetParam().english);
    EXPECT_EQ(Culture::Russian().ShortTime(dateTime), GetParam().russian);
}

// Hours 0 and 12 are both written as 12 in English and differ by AM and PM alone; the Russian form
// keeps the 24-hour number without a leading zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, CultureShortTimeTest,
    testing::Values(ShortTimeCase{0, 0, "12:00 AM", "0:00"}, ShortTimeCase{0, 5, "12:05 AM", "0:05"},
                    ShortTimeCase{7, 30, "7:30 AM", "7:30"}, ShortTimeCase{11, 59, "11:59 AM", "11:59"},
                    ShortTimeCase{12, 0, "12:00 PM", "12:00"}, ShortTimeCase{12, 30, "12:30 PM", "12:30"},
                    ShortTimeCase{13, 0, "1:00 PM", "13:00"}, ShortTimeCase{21, 5, "9:05 PM", "21:05"},
                    ShortTimeCase{23, 50, "11:50 PM", "23:50"}));

struct FloatCase {
    float value;
    const char* english;
    const char* russian;
};

class CultureFormatFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(CultureFormatFloatTest, WritesTheShortestRoundTripText) {
    EXPECT_EQ(Culture::EnglishUnitedStates().FormatFloat(GetParam().value), GetParam().english);
    EXPECT_EQ(Culture::Russian().FormatFloat(GetParam().value), GetParam().russian);
}

// The table pins where plain digits give way to an exponent: 0.0001 is plain but 1e-5 is not, and
// 123456790 is plain but 1e9 is not. The exponent has a sign and at least two digits. The smallest
// denormal is about 1.4e-45, yet 1E-45 suffices because no other float is nearer.
INSTANTIATE_TEST_SUITE_P(
    Cases, CultureFormatFloatTest,
    testing::Values(FloatCase{0.9f, "0.9", "0,9"}, FloatCase{0.5f, "0.5", "0,5"}, FloatCase{12.34f, "12.34", "12,34"},
                    FloatCase{100.0f, "100", "100"}, FloatCase{1.0f / 3.0f, "0.33333334", "0,33333334"},
                    FloatCase{0.0f, "0", "0"}, FloatCase{-0.0f, "-0", "-0"}, FloatCase{-2.5f, "-2.5", "-2,5"},
                    FloatCase{0.1f + 0.2f, "0.3", "0,3"}, FloatCase{0.0001f, "0.0001", "0,0001"},
                    FloatCase{0.00012345f, "0.00012345", "0,00012345"}, FloatCase{1e-5f, "1E-05", "1E-05"},
                    FloatCase{-1.5e-5f, "-1.5E-05", "-1,5E-05"}, FloatCase{16777216.0f, "16777216", "16777216"},
                    FloatCase{123456790.0f, "123456790", "123456790"}, FloatCase{1e9f, "1E+09", "1E+09"},
                    FloatCase{1.2345679e14f, "1.2345679E+14", "1,2345679E+14"}, FloatCase{1e15f, "1E+15", "1E+15"},
                    FloatCase{std::numeric_limits<float>::max(), "3.4028235E+38", "3,4028235E+38"},
                    FloatCase{std::numeric_limits<float>::denorm_min(), "1E-45", "1E-45"},
                    FloatCase{std::numeric_limits<float>::quiet_NaN(), "NaN", "не число"},
                    FloatCase{std::numeric_limits<float>::infinity(), "∞", "∞"},
                    FloatCase{-std::numeric_limits<float>::infinity(), "-∞", "-∞"}));

TEST(CultureTest, FormatFloatReadsBackToTheSameFloat) {
    // Every text of a spread of floats reads back bit for bit (shortest digits are never too short).
    for (float value = 1e-30f; value < 1e30f; value *= 1.37f) {
        // nextafter adds the float directly beside the value, whose text must differ from it
        // although the two are as close as floats get.
        for (const float v : {value, -value, std::nextafter(value, 0.0f)}) {
            const std::string text = Culture::EnglishUnitedStates().FormatFloat(v);
            // strtof expects a point as separator in the default C locale, so the English text is
            // the one read back.
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
        }
    }
}

TEST(CultureTest, FindsCulturesByNameIgnoringCase) {
    EXPECT_EQ(Culture::FindByName("en-US"), &Culture::EnglishUnitedStates());
    EXPECT_EQ(Culture::FindByName("Ru-ru"), &Culture::Russian());
    EXPECT_EQ(Culture::FindByName("ru-RU"), &Culture::Russian());
    EXPECT_EQ(Culture::FindByName("Ru-ru")->Name(), "ru-RU");
    EXPECT_EQ(Culture::FindByName("de-DE"), nullptr);
    // A language alone is no culture name here, whereas FromLocaleName below accepts it.
    EXPECT_EQ(Culture::FindByName("ru"), nullptr);
    EXPECT_EQ(Culture::FindByName(""), nullptr);
    EXPECT_EQ(Culture::EnglishUnitedStates().DecimalSeparator(), ".");
    EXPECT_EQ(Culture::Russian().DecimalSeparator(), ",");
}

TEST(CultureTest, LocaleNamesOfRussianLanguageGiveRussian) {
    // The language part decides: region, encoding and modifier are ignored, so ru_UA@euro is
    // Russian too.
    for (const char* name : {"ru", "ru_RU", "ru_RU.UTF-8", "RU_ru.utf8", "ru_UA@euro", "ru-RU"}) {
        EXPECT_EQ(&Culture::FromLocaleName(name), &Culture::Russian()) << name;
    }
    // "run_BI" shows that starting with "ru" is not enough, and "fr_RU" that the region does not
    // count. Empty and unknown names fall back to English.
    for (const char* name : {"", "C", "POSIX", "C.UTF-8", "de_DE", "en_US.UTF-8", "run_BI", "r", "fr_RU"}) {
        EXPECT_EQ(&Culture::FromLocaleName(name), &Culture::EnglishUnitedStates()) << name;
    }
}

// Sets the three locale variables for one test and puts the old values back afterwards.
class CultureEnvironmentTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(Names[i]);
            // The value is copied into a string before the variable is changed, because the
            // pointer from getenv may not survive a later setenv or unsetenv. An empty optional
            // means unset, which is kept apart from set but empty.
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(Names[i]);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i]) {
                // The last argument allows overwriting; with 0, a value left by the test would
                // stay in place.
                setenv(Names[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(Names[i]);
            }
        }
    }
    static constexpr const char* Names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // saved_[i] belongs to Names[i].
    std::optional<std::string> saved_[3];
};

// Each step sets a variable to the opposite of the current answer, so the answer changes only if
// that variable outranks the ones set before. Current has to read the environment on every call; a
// cached answer would fail the second check.
TEST_F(CultureEnvironmentTest, CurrentFollowsLcAllThenLcMessagesThenLang) {
    EXPECT_EQ(&Culture::Current(), &Culture::EnglishUnitedStates());
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(&Culture::Current(), &Culture::Russian());
    setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
    EXPECT_EQ(&Culture::Current(), &Culture::EnglishUnitedStates());
    setenv("LC_ALL", "ru_RU", 1);
    EXPECT_EQ(&Culture::Current(), &Culture::Russian());
    // "C" counts as a set value and gives English, although LANG still names Russian.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(&Culture::Current(), &Culture::EnglishUnitedStates());
    // An empty variable counts as unset.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "", 1);
    // With both higher variables empty, the Russian LANG set at the start decides again.
    EXPECT_EQ(&Culture::Current(), &Culture::Russian());
}

TEST(CultureTest, BooleansAsText) {
    EXPECT_EQ(FormatBool(true), "True");
    EXPECT_EQ(FormatBool(false), "False");
}

}  // namespace
}  // namespace velmora
