/*
 * Checks TimeSpan, a signed count of ticks that can be read as components or as totals.
 * Constructors take hours, minutes and seconds, or days down to milliseconds, and add the parts
 * up, so equal totals are equal spans however they were given. Factories taking a double round to
 * whole milliseconds, whereas plain tick arithmetic is exact. Results outside the tick range throw
 * instead of wrapping round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/time/TimeSpan.h"

namespace velmora {
namespace {

TEST(TimeSpanTest, HoursComponentWrapsAtADay) {
    // 25 hours split into 1 day and 1 hour, while TotalHours keeps all 25.
    const TimeSpan span(25, 0, 5);
    EXPECT_EQ(span.Days(), 1);
    EXPECT_EQ(span.Hours(), 1);
    EXPECT_EQ(span.Minutes(), 0);
    EXPECT_EQ(span.Seconds(), 5);
    EXPECT_DOUBLE_EQ(span.TotalHours(), 25.0 + 5.0 / 3600.0);
}

TEST(TimeSpanTest, MinutesComponentIsNotTheTotal) {
    const TimeSpan span(1, 2, 0);
    EXPECT_EQ(span.Minutes(), 2);
    EXPECT_DOUBLE_EQ(span.TotalMinutes(), 62.0);
    EXPECT_DOUBLE_EQ(span.TotalSeconds(), 3720.0);
    EXPECT_DOUBLE_EQ(span.TotalMilliseconds(), 3'720'000.0);
}

TEST(TimeSpanTest, ComponentsOfANegativeSpanAreAllNegative) {
    const TimeSpan span(-1, -2, -3, -4, -5);
    EXPECT_EQ(span.Days(), -1);
    EXPECT_EQ(span.Hours(), -2);
    EXPECT_EQ(span.Minutes(), -3);
    EXPECT_EQ(span.Seconds(), -4);
    EXPECT_EQ(span.Milliseconds(), -5);
    // The five parts add up to one negative total, -93784.005 seconds.
    EXPECT_DOUBLE_EQ(span.TotalSeconds(), -(86400.0 + 7200.0 + 180.0 + 4.005));
    EXPECT_EQ(span.Duration(), -span);
    EXPECT_EQ((-span).Hours(), 2);
}

TEST(TimeSpanTest, ComponentsMayBeGivenOutOfTheirRange) {
    EXPECT_EQ(TimeSpan(0, 90, 0), TimeSpan(1, 30, 0));
    // 1 hour minus 30 minutes: a part may have the opposite sign of the others.
    EXPECT_EQ(TimeSpan(1, -30, 0).TotalMinutes(), 30.0);
    EXPECT_EQ(TimeSpan(0, 0, 0, 0, 1500), TimeSpan(0, 0, 1) + TimeSpan(5'000'000));
}

// Input in seconds and the ticks expected after rounding, at 10,000 ticks a millisecond.
struct FromCase {
    double value;
    int64_t expectedTicks;
};

class TimeSpanFromSecondsTest : public testing::TestWithParam<FromCase> {};

TEST_P(TimeSpanFromSecondsTest, RoundsToWholeMillisecondsHalvesAwayFromZero) {
    EXPECT_EQ(TimeSpan::FromSeconds(GetParam().value).Ticks(), GetParam().expectedTicks);
}

// 0.0005 s is exactly the half millisecond that rounds away from zero. 0.0000001 s is a whole
// tick, yet it rounds to 0 all the same.
INSTANTIATE_TEST_SUITE_P(Cases, TimeSpanFromSecondsTest,
                         testing::Values(FromCase{1.5, 15'000'000}, FromCase{0.0005, 10'000}, FromCase{0.00049, 0},
                                         FromCase{-0.0005, -10'000}, FromCase{-0.00049, 0}, FromCase{0.0000001, 0},
                                         FromCase{-2.25, -22'500'000}));

TEST(TimeSpanTest, OtherFactoriesUseTheirUnit) {
    EXPECT_EQ(TimeSpan::FromMilliseconds(2.5).Ticks(), 30'000);
    EXPECT_EQ(TimeSpan::FromMinutes(1.5), TimeSpan(0, 1, 30));
    EXPECT_EQ(TimeSpan::FromHours(-0.5), TimeSpan(0, -30, 0));
    EXPECT_EQ(TimeSpan::FromDays(1.0).Ticks(), TimeSpan::TicksPerDay);
}

TEST(TimeSpanTest, FactoriesRefuseNaNAndValuesOutOfRange) {
    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), std::out_of_range);
    EXPECT_THROW(TimeSpan::FromDays(1e300), std::out_of_range);
    EXPECT_THROW(TimeSpan::FromHours(-std::numeric_limits<double>::infinity()), std::out_of_range);
    // 1e16 ms would be 1e20 ticks, above the 64-bit limit of about 9.2e18.
    EXPECT_THROW(TimeSpan::FromMilliseconds(1e16), std::out_of_range);
}

TEST(TimeSpanTest, ArithmeticThatOverflowsThrows) {
    EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), std::out_of_range);
    EXPECT_THROW(TimeSpan::MinValue() - TimeSpan(1), std::out_of_range);
    // The lowest span has no positive counterpart in two's complement, so negating it can't be
    // represented, and Duration meets the same limit.
    EXPECT_THROW(-TimeSpan::MinValue(), std::out_of_range);
    EXPECT_THROW(TimeSpan::MinValue().Duration(), std::out_of_range);
    EXPECT_EQ(TimeSpan::MaxValue() - TimeSpan(1) + TimeSpan(1), TimeSpan::MaxValue());
}

TEST(TimeSpanTest, ConstructorsRefuseTotalsBeyondTheTickRange) {
    EXPECT_THROW((void)TimeSpan(2'000'000'000, 0, 0, 0, 0), std::out_of_range);
    EXPECT_THROW((void)TimeSpan(std::numeric_limits<int>::max(), 0, 0), std::out_of_range);
    // 10 million days are 8.64e18 ticks, just inside the limit. The largest int as hours is about
    // 7.7e19 and falls outside.
    EXPECT_NO_THROW((void)TimeSpan(10'000'000, 0, 0, 0, 0));
}

TEST(TimeSpanTest, Orders) {
    EXPECT_LT(TimeSpan(0, 0, -1), TimeSpan::Zero());
    EXPECT_GT(TimeSpan(0, 1, 0), TimeSpan(0, 0, 59));
    EXPECT_EQ(TimeSpan(0, 0, 60), TimeSpan(0, 1, 0));
}

}  // namespace
}  // namespace velmora
