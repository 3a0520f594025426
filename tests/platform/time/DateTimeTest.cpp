/*
 * Checks the calendar arithmetic of DateTime, its limits, its OLE Automation conversion and its
 * ISO text. A DateTime is a count of ticks, 100 nanoseconds each, from the start of year 1 to the
 * end of year 9999, and leaving that range must throw. Table cases pin known dates, and a walk
 * over the whole range compares the components with an independent counter. The conversion tests
 * go both ways, so a change to one direction has to be matched in the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/time/DateTime.h"

namespace velmora {
namespace {

// A moment and the components it must split into. dayOfYear starts at 1, and dayOfWeek runs from 0
// for Sunday to 6 for Saturday.
struct ComponentsCase {
    DateTime dateTime;
    int year, month, day, hour, minute, second, millisecond, dayOfYear, dayOfWeek;
};

class DateTimeComponentsTest : public testing::TestWithParam<ComponentsCase> {};

TEST_P(DateTimeComponentsTest, SplitsIntoCalendarComponents) {
    const ComponentsCase& c = GetParam();
    EXPECT_EQ(c.dateTime.Year(), c.year);
    EXPECT_EQ(c.dateTime.Month(), c.month);
    EXPECT_EQ(c.dateTime.Day(), c.day);
    EXPECT_EQ(c.dateTime.Hour(), c.hour);
    EXPECT_EQ(c.dateTime.Minute(), c.minute);
    EXPECT_EQ(c.dateTime.Second(), c.second);
    EXPECT_EQ(c.dateTime.Millisecond(), c.millisecond);
    EXPECT_EQ(c.dateTime.DayOfYear(), c.dayOfYear);
    EXPECT_EQ(c.dateTime.DayOfWeek(), c.dayOfWeek);
}

// The cases sit on the edges of the leap rule: 1900 goes from 28 February straight to 1 March, day
// 60, whereas 1600, 2000 and 2020 end on day 366.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeComponentsTest,
    testing::Values(ComponentsCase{DateTime::MinValue(), 1, 1, 1, 0, 0, 0, 0, 1, 1},
                    ComponentsCase{DateTime::MaxValue(), 9999, 12, 31, 23, 59, 59, 999, 365, 5},
                    ComponentsCase{DateTime(637'177'536'000'000'000), 2020, 2, 20, 0, 0, 0, 0, 51, 4},
                    ComponentsCase{DateTime(2020, 2, 29, 23, 59, 59, 999), 2020, 2, 29, 23, 59, 59, 999, 60, 6},
                    ComponentsCase{DateTime(2020, 2, 29).AddDays(1), 2020, 3, 1, 0, 0, 0, 0, 61, 0},
                    ComponentsCase{DateTime(2019, 2, 28).AddDays(1), 2019, 3, 1, 0, 0, 0, 0, 60, 5},
                    ComponentsCase{DateTime(2020, 12, 31, 12), 2020, 12, 31, 12, 0, 0, 0, 366, 4},
                    ComponentsCase{DateTime(2020, 12, 31, 23, 59, 59).AddSeconds(1), 2021, 1, 1, 0, 0, 0, 0, 1, 5},
                    ComponentsCase{DateTime(1900, 2, 28).AddDays(1), 1900, 3, 1, 0, 0, 0, 0, 60, 4},
                    ComponentsCase{DateTime(2000, 12, 31), 2000, 12, 31, 0, 0, 0, 0, 366, 0},
                    ComponentsCase{DateTime(1600, 12, 31), 1600, 12, 31, 0, 0, 0, 0, 366, 0}));

TEST(DateTimeTest, EveryDayFromYear1To9999FollowsTheCalendar) {
    // Walks the whole range a day at a time against a counter driven by DaysInMonth, and back through the
    // constructor, so the period arithmetic of the components is checked at every 4-, 100- and 400-year edge.
    int year = 1, month = 1, day = 1, dayOfYear = 1, dayOfWeek = 1;
    // Integer division drops the time of day of the last moment, leaving 3,652,058, the zero-based
    // number of 31 December 9999.
    const int64_t lastDay = DateTime::MaxValue().Ticks() / TimeSpan::TicksPerDay;
    for (int64_t n = 0; n <= lastDay; ++n) {
        const DateTime dateTime(n * TimeSpan::TicksPerDay);
        // One plain comparison a day keeps the walk over 3.6 million days quick; the message shows the day.
        if (dateTime.Year() != year || dateTime.Month() != month || dateTime.Day() != day ||
            dateTime.DayOfYear() != dayOfYear || dateTime.DayOfWeek() != dayOfWeek ||
            DateTime(year, month, day) != dateTime) {
            // FAIL leaves the test at once, so a mistake is reported for the first wrong day and
            // not again for the days after it.
            FAIL() << "day " << n << " reads " << dateTime.ToIsoString() << " (day of year " << dateTime.DayOfYear()
                   << ", weekday " << dateTime.DayOfWeek() << "), expected " << year << "-" << month << "-" << day
                   << " (day of year " << dayOfYear << ", weekday " << dayOfWeek << ")";
        }
        // The counters move on after the comparison, so at the top of the loop they describe day
        // n.
        dayOfWeek = (dayOfWeek + 1) % 7;
        ++dayOfYear;
        // The month length is asked for before month changes, so the day is measured against the
        // month it belongs to.
        if (++day > DateTime::DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                dayOfYear = 1;
            }
        }
    }
    // Stepping past 31 December 9999 carries the counter into year 10000, which proves that the
    // walk ended exactly on a year's end.
    EXPECT_EQ(year, 10000);
}

TEST(DateTimeTest, LeapYearRule) {
    EXPECT_TRUE(DateTime::IsLeapYear(2020));
    EXPECT_TRUE(DateTime::IsLeapYear(2000));
    // A century year is a leap year only when 400 divides it: 2000 is one, 1900 and 2100 are not.
    EXPECT_FALSE(DateTime::IsLeapYear(1900));
    EXPECT_FALSE(DateTime::IsLeapYear(2019));
    EXPECT_EQ(DateTime::DaysInMonth(2020, 2), 29);
    EXPECT_EQ(DateTime::DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DateTime::DaysInMonth(2021, 4), 30);
}

TEST(DateTimeTest, ConstructorRefusesComponentsThatDoNotExist) {
    EXPECT_THROW(DateTime(2019, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime(1900, 2, 29), std::out_of_range);
    // Paired with the refusal of 1900 above, this shows that 29 February is judged by the year
    // given.
    EXPECT_NO_THROW(DateTime(2000, 2, 29));
    EXPECT_THROW(DateTime(2020, 4, 31), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 13, 1), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 0), std::out_of_range);
    EXPECT_THROW(DateTime(0, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(10000, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 1, 24), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 1, 0, 60), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 1, 0, 0, 60), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 1, 0, 0, 0, 1000), std::out_of_range);
    // A single argument is a tick count, not a year; both ends just outside 0 to MaxTicks are
    // refused.
    EXPECT_THROW(DateTime(-1), std::out_of_range);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), std::out_of_range);
}

TEST(DateTimeTest, DateAndTimeOfDay) {
    const DateTime dateTime(2020, 2, 20, 7, 30, 15, 250);
    EXPECT_EQ(dateTime.Date(), DateTime(2020, 2, 20));
    EXPECT_EQ(dateTime.TimeOfDay(), TimeSpan(0, 7, 30, 15, 250));
    // Date and TimeOfDay split the ticks without loss, so their sum gives the moment back.
    EXPECT_EQ(dateTime.Date() + dateTime.TimeOfDay(), dateTime);
}

TEST(DateTimeTest, DifferenceIsASpanWithSignedComponents) {
    const DateTime earlier(2020, 1, 1);
    const DateTime later(2020, 1, 2, 1, 30, 0);
    const TimeSpan forward = later - earlier;
    EXPECT_EQ(forward.Days(), 1);
    EXPECT_EQ(forward.Hours(), 1);
    EXPECT_EQ(forward.Minutes(), 30);
    // The span is minus 25.5 hours. It splits into -1 day, -1 hour and -30 minutes, all with the
    // same sign, and not into -2 days plus a positive rest.
    const TimeSpan backward = earlier - later;
    EXPECT_EQ(backward.Days(), -1);
    EXPECT_EQ(backward.Hours(), -1);
    EXPECT_EQ(backward.Minutes(), -30);
    EXPECT_EQ(later - backward.Duration(), earlier);
    // The whole range differs without overflow.
    EXPECT_EQ((DateTime::MaxValue() - DateTime::MinValue()).Ticks(), DateTime::MaxTicks);
}

TEST(DateTimeTest, AddingDoublesRoundsToWholeMilliseconds) {
    const DateTime start(2020, 2, 20);
    EXPECT_EQ(start.AddMinutes(0.5), DateTime(2020, 2, 20, 0, 0, 30));
    EXPECT_EQ(start.AddMinutes(1435.0), DateTime(2020, 2, 20, 23, 55, 0));
    // 0.0004 s is 0.4 ms and rounds to nothing, while 0.0005 s is half a millisecond and rounds
    // away from zero to 1 ms. The negative half does the same downwards and so lands on the
    // previous day.
    EXPECT_EQ(start.AddSeconds(0.0004), start);
    EXPECT_EQ(start.AddSeconds(0.0005), DateTime(2020, 2, 20, 0, 0, 0, 1));
    EXPECT_EQ(start.AddSeconds(-0.0005), DateTime(2020, 2, 19, 23, 59, 59, 999));
    EXPECT_EQ(start.AddMilliseconds(0.4), start);
    EXPECT_EQ(start.AddHours(-1.5), DateTime(2020, 2, 19, 22, 30, 0));
    EXPECT_EQ(start.AddDays(-0.25), DateTime(2020, 2, 19, 18, 0, 0));
    // Ticks are added exactly, without the rounding to milliseconds.
    EXPECT_EQ(start.AddTicks(1).Ticks(), start.Ticks() + 1);
}

TEST(DateTimeTest, AddingPastEitherEndThrows) {
    EXPECT_THROW(DateTime::MaxValue().AddTicks(1), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue().AddTicks(-1), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue().AddSeconds(-1), std::out_of_range);
    EXPECT_THROW(DateTime::MaxValue().AddMilliseconds(1), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue() + TimeSpan::MaxValue(), std::out_of_range);
    // Subtracting a negative span moves forward, so this leaves the range at the upper end.
    EXPECT_THROW(DateTime::MaxValue() - TimeSpan::MinValue(), std::out_of_range);
    EXPECT_THROW(DateTime::MinValue() - TimeSpan(1), std::out_of_range);
    // NaN compares false with every number, so a check written as "below the minimum or above the
    // maximum" would let it through.
    EXPECT_THROW(DateTime(2020, 1, 1).AddDays(std::nan("")), std::out_of_range);
    // Converting a double that does not fit to an integer is undefined in C++, so the range has to
    // be tested before the conversion.
    EXPECT_THROW(DateTime(2020, 1, 1).AddDays(1e20), std::out_of_range);
    EXPECT_THROW(DateTime(2020, 1, 1).AddDays(-INFINITY), std::out_of_range);
    // Both ends belong to the range and lie exactly MaxTicks apart.
    EXPECT_EQ(DateTime::MaxValue().AddTicks(-DateTime::MaxTicks), DateTime::MinValue());
}

TEST(DateTimeTest, OleAutomationDateOfTheVirtualRideDate) {
    EXPECT_DOUBLE_EQ(DateTime(2020, 2, 20).ToOADate(), 43881.0);
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 7.5 of
    // 24 hours is 0.3125.
    EXPECT_DOUBLE_EQ(DateTime(2020, 2, 20, 7, 30, 0).ToOADate(), 43881.3125);
    EXPECT_DOUBLE_EQ(DateTime(2020, 2, 20).AddMinutes(1435).ToOADate(), 43881.0 + 1435.0 / 1440.0);
}

TEST(DateTimeTest, OleAutomationDatesAroundAndBeforeTheZeroDate) {
    EXPECT_EQ(DateTime(1899, 12, 30).ToOADate(), 0.0);
    EXPECT_EQ(DateTime(1899, 12, 31, 12).ToOADate(), 1.5);
    // Before the zero date the whole part counts back but the fraction forward: 1899-12-29 06:00 is -1.25.
    EXPECT_EQ(DateTime(1899, 12, 29, 6).ToOADate(), -1.25);
    // 18:00 gives -1.75 and 06:00 gives -1.25, so before the zero date a later time on the same
    // day has the smaller number. Such values can't be compared or subtracted like dates.
    EXPECT_EQ(DateTime(1899, 12, 29, 18).ToOADate(), -1.75);
    EXPECT_EQ(DateTime(1899, 12, 29).ToOADate(), -1.0);
    // The earliest date that converts, apart from the first day of year 1, which is handled as
    // described below; the last day of year 99 throws.
    EXPECT_EQ(DateTime(100, 1, 1).ToOADate(), -657434.0);
    // MinValue is the OLE zero, and a bare time of day counts as that time on the zero date.
    EXPECT_EQ(DateTime::MinValue().ToOADate(), 0.0);
    EXPECT_EQ(DateTime(6 * TimeSpan::TicksPerHour).ToOADate(), 0.25);
    EXPECT_THROW(DateTime(99, 12, 31).ToOADate(), std::out_of_range);
    // The result carries whole milliseconds, so the ticks below the last millisecond of MaxValue
    // are dropped.
    EXPECT_DOUBLE_EQ(DateTime::MaxValue().ToOADate(), 2958465.0 + 86'399'999.0 / 86'400'000.0);
}

TEST(DateTimeTest, FromOleAutomationDate) {
    EXPECT_EQ(DateTime::FromOADate(43881.3125), DateTime(2020, 2, 20, 7, 30, 0));
    EXPECT_EQ(DateTime::FromOADate(-1.25), DateTime(1899, 12, 29, 6));
    EXPECT_EQ(DateTime::FromOADate(0.0), DateTime(1899, 12, 30));
    // Rounded to the nearest millisecond.
    EXPECT_EQ(DateTime::FromOADate(0.4 / 86'400'000.0), DateTime(1899, 12, 30));
    EXPECT_EQ(DateTime::FromOADate(0.6 / 86'400'000.0), DateTime(1899, 12, 30, 0, 0, 0, 1));
    // Both values lie one whole day outside the range: -657434 is 1 January 100 and 2958465 is 31
    // December 9999.
    EXPECT_THROW(DateTime::FromOADate(-657435.0), std::out_of_range);
    EXPECT_THROW(DateTime::FromOADate(2958466.0), std::out_of_range);
    EXPECT_THROW(DateTime::FromOADate(std::nan("")), std::out_of_range);
}

TEST(DateTimeTest, OleAutomationDateRoundTrips) {
    // The times are whole milliseconds, as finer ticks would not survive the conversion. Near the
    // year 9999 neighbouring doubles are about 40 microseconds apart, close enough for rounding to
    // find the right millisecond. The dates before 1899-12-30 exercise the fraction that counts
    // forward from a negative day.
    for (const DateTime& dateTime :
         {DateTime(2020, 2, 20, 7, 30, 0), DateTime(2020, 2, 20, 23, 54, 22, 500),
          DateTime(1800, 6, 15, 13, 45, 30, 250), DateTime(1899, 12, 29, 23, 59, 59, 999),
          DateTime(100, 1, 1, 0, 0, 0, 1), DateTime(9999, 12, 31, 23, 59, 59, 999), DateTime(1970, 1, 1)}) {
        EXPECT_EQ(DateTime::FromOADate(dateTime.ToOADate()), dateTime) << dateTime.ToIsoString();
    }
}

TEST(DateTimeTest, IsoTextRoundTrips) {
    EXPECT_EQ(DateTime(2020, 2, 20, 7, 5, 9).ToIsoString(), "2020-02-20T07:05:09");
    EXPECT_EQ(DateTime::MinValue().ToIsoString(), "0001-01-01T00:00:00");
    // The text stops at whole seconds, so the fraction of MaxValue is cut off and not rounded up.
    EXPECT_EQ(DateTime::MaxValue().ToIsoString(), "9999-12-31T23:59:59");
    EXPECT_EQ(DateTime::ParseIso("2020-02-20T07:05:09"), DateTime(2020, 2, 20, 7, 5, 9));
    EXPECT_EQ(DateTime::ParseIso("2020-02-20 21:05:00"), DateTime(2020, 2, 20, 21, 5, 0));
    // Fraction digits count from the left: .5 is 500 ms, and seven digits reach down to a single
    // tick.
    EXPECT_EQ(DateTime::ParseIso("2020-02-29T00:00:00.5"), DateTime(2020, 2, 29, 0, 0, 0, 500));
    EXPECT_EQ(DateTime::ParseIso("9999-12-31T23:59:59.9999999"), DateTime::MaxValue());
}

// Bad text gives an empty optional, even for dates on which the constructor throws. The time part
// with its seconds is required, fields have a fixed width and hold digits alone, a fraction needs
// one to seven digits, and a trailing Z is refused.
TEST(DateTimeTest, ParseIsoRefusesMalformedOrNonexistentTimes) {
    for (const char* text : {"", "2020-02-20", "2020-02-20T07:05", "2020-02-30T00:00:00", "2019-02-29T00:00:00",
                             "2020-13-01T00:00:00", "2020-00-01T00:00:00", "0000-01-01T00:00:00", "2020-02-20T24:00:00",
                             "2020-02-20T23:60:00", "2020-02-20T23:59:60", "2020-02-20X07:05:09", "2020-2-20T07:05:09Z",
                             "2020-02-20T07:05:09Z", "2020-02-20T07:05:0a", "+020-02-20T07:05:09",
                             "2020-02-20T07:05:09.", "2020-02-20T07:05:09.12345678", "2020-02-20T07:05:09.1x"}) {
        EXPECT_FALSE(DateTime::ParseIso(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace velmora
