/*
 * Checks the number and time formatting helpers against exact expected text. Minimum-digit
 * formatting pads with zeros, while the width-2 formatting rounds to a whole number and pads on
 * the left with a space. Rounding takes two steps, first to the significant digits of the argument
 * type and then to a whole number, which is why the float and double variants can disagree on the
 * same value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/time/CompositeFormat.h"

namespace velmora {
namespace {

TEST(CompositeFormatTest, DecimalWithMinimumDigits) {
    EXPECT_EQ(FormatD2(0), "00");
    EXPECT_EQ(FormatD2(5), "05");
    EXPECT_EQ(FormatD2(59), "59");
    EXPECT_EQ(FormatD2(123), "123");
    // The sign does not count towards the minimum digits: -5 gets two digits and a minus, three
    // characters in all.
    EXPECT_EQ(FormatD2(-5), "-05");
    EXPECT_EQ(FormatD3(1), "001");
    EXPECT_EQ(FormatD3(12), "012");
    EXPECT_EQ(FormatD3(1234), "1234");
    EXPECT_EQ(FormatD3(-12), "-012");
    // The lowest int has no positive counterpart, so an implementation that negates it within int
    // would overflow.
    EXPECT_EQ(FormatD2(std::numeric_limits<int>::min()), "-2147483648");
}

struct RoundedCase {
    double value;
    const char* expected;
};

class CompositeFormatWidth2Test : public testing::TestWithParam<RoundedCase> {};

TEST_P(CompositeFormatWidth2Test, RoundsHalvesAwayFromZeroAndRightAligns) {
    EXPECT_EQ(FormatWidth2Rounded(GetParam().value, Culture::EnglishUnitedStates()), GetParam().expected);
    // The same text is expected in both cultures, since a whole number shows no decimal separator.
    EXPECT_EQ(FormatWidth2Rounded(GetParam().value, Culture::Russian()), GetParam().expected);
}

// 2.5 giving 3 tells halves away from zero apart from halves to even, which would give 2. The
// width is a minimum, so 120 and 100 are written in full.
INSTANTIATE_TEST_SUITE_P(Cases, CompositeFormatWidth2Test,
                         testing::Values(RoundedCase{59.5, "60"}, RoundedCase{7.0, " 7"}, RoundedCase{120.0, "120"},
                                         RoundedCase{0.5, " 1"}, RoundedCase{2.5, " 3"}, RoundedCase{3.5, " 4"},
                                         RoundedCase{9.49, " 9"}, RoundedCase{9.5, "10"}, RoundedCase{99.5, "100"},
                                         RoundedCase{0.0, " 0"}, RoundedCase{0.4, " 0"}, RoundedCase{-3.0, "-3"},
                                         RoundedCase{-2.5, "-3"}, RoundedCase{-12.5, "-13"},
                                         // A negative number that rounds to zero keeps its sign.
                                         RoundedCase{-0.4, "-0"}, RoundedCase{-0.0, "-0"},
                                         // Rounded to 15 significant digits before the whole-number rounding.
                                         RoundedCase{0.49999999999999994, " 1"},
                                         RoundedCase{1e20, "100000000000000000000"}));

TEST(CompositeFormatTest, Width2OfSpecialValuesUsesTheCultureSymbols) {
    EXPECT_EQ(FormatWidth2Rounded(std::numeric_limits<double>::quiet_NaN(), Culture::EnglishUnitedStates()), "NaN");
    // Padding counts characters, not bytes: the infinity sign takes three bytes in UTF-8 but still
    // gets one space to reach width 2.
    EXPECT_EQ(FormatWidth2Rounded(std::numeric_limits<double>::infinity(), Culture::EnglishUnitedStates()), " ∞");
    EXPECT_EQ(FormatWidth2Rounded(-std::numeric_limits<double>::infinity(), Culture::Russian()), "-∞");
}

TEST(CompositeFormatTest, Width2OfAFloatRoundsItsSevenDigitsFirst) {
    // 59.499996f is 59.49999618... exactly; as a float argument it is first cut to 7 digits, 59.50000, which
    // then rounds up, whereas the exact double value rounds down.
    const float justBelow = 59.499996f;
    EXPECT_EQ(FormatWidth2RoundedSingle(justBelow, Culture::EnglishUnitedStates()), "60");
    // Widened to double, the value keeps 15 digits, 59.4999961853027, and so stays below the half.
    EXPECT_EQ(FormatWidth2Rounded(justBelow, Culture::EnglishUnitedStates()), "59");
    EXPECT_EQ(FormatWidth2RoundedSingle(7.0f, Culture::EnglishUnitedStates()), " 7");
    EXPECT_EQ(FormatWidth2RoundedSingle(59.4f, Culture::EnglishUnitedStates()), "59");
}

TEST(CompositeFormatTest, ShortTimeFollowsTheCulture) {
    const DateTime dateTime(2020, 2, 20, 21, 5, 0);
    EXPECT_EQ(FormatShortTime(dateTime, Culture::EnglishUnitedStates()), "9:05 PM");
    EXPECT_EQ(FormatShortTime(dateTime, Culture::Russian()), "21:05");
}

}  // namespace
}  // namespace velmora
