/*
 * Does calendar arithmetic on a single count of ticks since midnight of 0001-01-01. The
 * constructor turns checked date and time parts into ticks, and the date getters split the count
 * back into year, month and day. The Add functions that take a double round to whole milliseconds
 * and end in AddTicks, which holds the result within range. OLE Automation dates are converted
 * through milliseconds relative to 1899-12-30. Bad arguments throw std::out_of_range, while
 * ParseIso answers malformed or impossible text with nullopt.
 */
#include "platform/time/DateTime.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace velmora {
namespace {

constexpr int DaysPerYear = 365;
constexpr int DaysPer4Years = DaysPerYear * 4 + 1;                               // 1461
constexpr int DaysPer100Years = DaysPer4Years * 25 - 1;                          // 36524
constexpr int DaysPer400Years = DaysPer100Years * 4 + 1;                         // 146097
// Four 400-year cycles and three centuries reach 1901-01-01. Taking off the 365 days of 1900 and
// two more gives day 693593.
constexpr int64_t DaysTo1899 = DaysPer400Years * 4 + DaysPer100Years * 3 - 367;  // to 1899-12-30
// 25 cycles reach 10001-01-01, and 10000 is a leap year, hence 366 days less: day 3652059.
constexpr int64_t DaysTo10000 = DaysPer400Years * 25 - 366;                      // to 10000-01-01
constexpr int64_t MillisPerDay = 86'400'000;
constexpr int64_t MaxMillis = DaysTo10000 * MillisPerDay;
constexpr int64_t DoubleDateOffset = DaysTo1899 * TimeSpan::TicksPerDay;
constexpr int64_t OADateMinAsTicks = (DaysPer100Years - DaysPerYear) * TimeSpan::TicksPerDay;  // 0100-01-01
// Both bounds are exclusive. Day -657434 is 0100-01-01, and because the fraction of a negative
// date counts forward, -657434.75 still falls on that day. 2958466 is 10000-01-01 itself.
constexpr double OADateMinAsDouble = -657435.0;
constexpr double OADateMaxAsDouble = 2958466.0;

// Days before each month, with the length of the year as a thirteenth entry: entry m minus entry m
// - 1 is the length of month m, and the month search in SplitDays has an end.
constexpr std::array<int, 13> DaysToMonth365 = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<int, 13> DaysToMonth366 = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

struct DateParts {
    int year;
    int month;
    int day;
    int dayOfYear;
};

// Splits a day number into 400-, 100-, 4- and 1-year periods; the last period of each kind is one day longer,
// which is why a quotient of 4 is pulled back to 3.
DateParts SplitDays(int64_t ticks) {
    int n = static_cast<int>(ticks / TimeSpan::TicksPerDay);
    const int y400 = n / DaysPer400Years;
    n -= y400 * DaysPer400Years;
    int y100 = n / DaysPer100Years;
    if (y100 == 4) {
        y100 = 3;
    }
    n -= y100 * DaysPer100Years;
    // Needs no pulling back: at most 36524 days are left here, one short of 25 * 1461.
    const int y4 = n / DaysPer4Years;
    n -= y4 * DaysPer4Years;
    int y1 = n / DaysPerYear;
    if (y1 == 4) {
        y1 = 3;
    }
    n -= y1 * DaysPerYear;
    // y1, y4 and y100 count from year 1, so the leap test looks different from IsLeapYear.
    const bool leapYear = y1 == 3 && (y4 != 24 || y100 == 3);
    // From here n is the zero-based day of the year. 2000 splits into y100 = 3, y4 = 24, y1 = 3
    // and is a leap year; 1900 has y100 = 2 with the same y4 and y1 and is not.
    const auto& daysToMonth = leapYear ? DaysToMonth366 : DaysToMonth365;
    int month = (n >> 5) + 1;  // no month is longer than 32 days, so this never overshoots
    // The first guess may be a month too low. In a common year n = 59 starts at month 2, whose end
    // is 59, so it moves on to month 3 and gives 1 March.
    while (n >= daysToMonth[month]) {
        ++month;
    }
    return {y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1, month, n - daysToMonth[month - 1] + 1, n + 1};
}

int64_t DateToTicks(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) {
        throw std::out_of_range("DateTime: year, month or day out of range");
    }
    const auto& daysToMonth = DateTime::IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    if (day < 1 || day > daysToMonth[month] - daysToMonth[month - 1]) {
        throw std::out_of_range("DateTime: year, month or day out of range");
    }
    const int64_t y = year - 1;
    // Whole years before this one, their leap days, then the days before the month. For
    // 2000-03-01, y is 1999: 729635 + 499 - 19 + 4 + 60 + 1 - 1 = 730179.
    const int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + daysToMonth[month - 1] + day - 1;
    return n * TimeSpan::TicksPerDay;
}

int64_t TimeToTicks(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        throw std::out_of_range("DateTime: hour, minute, second or millisecond out of range");
    }
    return hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond +
           millisecond * TimeSpan::TicksPerMillisecond;
}

// The .NET Framework rounding of AddX(double): value * scale to whole milliseconds, halves away from zero.
int64_t RoundedMilliseconds(double value, double scale) {
    // The cast below cuts toward zero, so the half added here makes it round: 1.5 becomes 2 and
    // -1.5 becomes -2. Anything under half a millisecond adds nothing.
    const double millis = value * scale + (value >= 0 ? 0.5 : -0.5);
    // The negated test also refuses NaN; checking in double avoids an undefined out-of-range conversion.
    if (!(millis > -static_cast<double>(MaxMillis) && millis < static_cast<double>(MaxMillis))) {
        throw std::out_of_range("DateTime: the amount to add is out of range");
    }
    return static_cast<int64_t>(millis);
}

// Does no bounds check: the caller must know that offset + count lies within the text. At most
// seven digits are asked for, so the int cannot overflow.
bool ParseDigits(std::string_view text, size_t offset, size_t count, int& value) {
    value = 0;
    for (size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

void DateTime::ThrowTicksOutOfRange() { throw std::out_of_range("DateTime: ticks out of range"); }

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : ticks_(DateToTicks(year, month, day) + TimeToTicks(hour, minute, second, millisecond)) {}

bool DateTime::IsLeapYear(int year) {
    if (year < 1 || year > 9999) {
        throw std::out_of_range("DateTime: year out of range");
    }
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DateTime::DaysInMonth(int year, int month) {
    if (month < 1 || month > 12) {
        throw std::out_of_range("DateTime: month out of range");
    }
    const auto& daysToMonth = IsLeapYear(year) ? DaysToMonth366 : DaysToMonth365;
    return daysToMonth[month] - daysToMonth[month - 1];
}

// Each date getter splits the ticks afresh; code that needs several parts can call SplitDays once,
// as ToIsoString does.
int DateTime::Year() const { return SplitDays(ticks_).year; }
int DateTime::Month() const { return SplitDays(ticks_).month; }
int DateTime::Day() const { return SplitDays(ticks_).day; }
int DateTime::DayOfYear() const { return SplitDays(ticks_).dayOfYear; }
int DateTime::Hour() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24); }
int DateTime::Minute() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
int DateTime::Second() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
// 0001-01-01 was a Monday.
int DateTime::DayOfWeek() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }

DateTime DateTime::Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay); }
TimeSpan DateTime::TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }

DateTime DateTime::Add(TimeSpan span) const { return AddTicks(span.Ticks()); }

DateTime DateTime::AddTicks(int64_t ticks) const {
    // ticks_ is within 0..MaxTicks, so the range test below cannot itself overflow.
    if (ticks > MaxTicks - ticks_ || ticks < -ticks_) {
        throw std::out_of_range("DateTime: the result is out of range");
    }
    return DateTime(ticks_ + ticks);
}

DateTime DateTime::operator-(TimeSpan span) const {
    // INT64_MIN has no positive counterpart, so negating it would overflow before AddTicks could
    // test the range.
    if (span.Ticks() == INT64_MIN) {
        throw std::out_of_range("DateTime: the result is out of range");
    }
    return AddTicks(-span.Ticks());
}

DateTime DateTime::AddMilliseconds(double milliseconds) const {
    return AddTicks(RoundedMilliseconds(milliseconds, 1.0) * TimeSpan::TicksPerMillisecond);
}
DateTime DateTime::AddSeconds(double seconds) const {
    return AddTicks(RoundedMilliseconds(seconds, 1000.0) * TimeSpan::TicksPerMillisecond);
}
DateTime DateTime::AddMinutes(double minutes) const {
    return AddTicks(RoundedMilliseconds(minutes, 60'000.0) * TimeSpan::TicksPerMillisecond);
}
DateTime DateTime::AddHours(double hours) const {
    return AddTicks(RoundedMilliseconds(hours, 3'600'000.0) * TimeSpan::TicksPerMillisecond);
}
DateTime DateTime::AddDays(double days) const {
    return AddTicks(RoundedMilliseconds(days, 86'400'000.0) * TimeSpan::TicksPerMillisecond);
}

double DateTime::ToOADate() const {
    int64_t value = ticks_;
    // Tick zero and 1899-12-30 both give 0.0, and FromOADate turns 0.0 into 1899-12-30, so
    // 0001-01-01 does not survive the round trip.
    if (value == 0) {
        return 0.0;
    }
    if (value < TimeSpan::TicksPerDay) {
        // A bare time of day (date part 0001-01-01) counts as a time on the OLE zero date.
        value += DoubleDateOffset;
    }
    if (value < OADateMinAsTicks) {
        throw std::out_of_range("DateTime: dates before 0100-01-01 have no OLE Automation date");
    }
    int64_t millis = (value - DoubleDateOffset) / TimeSpan::TicksPerMillisecond;
    if (millis < 0) {
        // Before the zero date the whole part counts backward but the fraction still counts forward.
        const int64_t fraction = millis % MillisPerDay;
        // 1899-12-29 06:00 is -0.75 days, so fraction is -0.75 of a day; taking off 2 * 0.25 gives
        // -1.25, day -1 plus a quarter. An exact midnight is already right and must not be
        // shifted.
        if (fraction != 0) {
            millis -= (MillisPerDay + fraction) * 2;
        }
    }
    return static_cast<double>(millis) / MillisPerDay;
}

DateTime DateTime::FromOADate(double d) {
    // Written as negated tests so that NaN is refused too, before the cast to an integer.
    if (!(d < OADateMaxAsDouble) || !(d > OADateMinAsDouble)) {
        throw std::out_of_range("DateTime: OLE Automation date out of range");
    }
    int64_t millis = static_cast<int64_t>(d * MillisPerDay + (d >= 0 ? 0.5 : -0.5));
    if (millis < 0) {
        // Mirrors the fraction back onto the time line: -1.25 has a remainder of -0.25, and taking
        // off twice that gives -0.75 days, 06:00 on 1899-12-29.
        millis -= (millis % MillisPerDay) * 2;
    }
    millis += DoubleDateOffset / TimeSpan::TicksPerMillisecond;
    // Needed although d was checked: a value less than half a millisecond under the upper bound
    // rounds up to 10000-01-01.
    if (millis < 0 || millis >= MaxMillis) {
        throw std::out_of_range("DateTime: OLE Automation date out of range");
    }
    return DateTime(millis * TimeSpan::TicksPerMillisecond);
}

std::optional<DateTime> DateTime::ParseIso(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fffffff]
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ParseDigits(text, 0, 4, year) || !ParseDigits(text, 5, 2, month) || !ParseDigits(text, 8, 2, day) ||
        !ParseDigits(text, 11, 2, hour) || !ParseDigits(text, 14, 2, minute) || !ParseDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    int64_t fractionTicks = 0;
    if (text.size() > 19) {
        const size_t digits = text.size() - 20;
        // Anything after the seconds must be a point and one to seven digits, so a trailing "Z" or
        // zone offset is refused.
        if (text[19] != '.' || digits < 1 || digits > 7) {
            return std::nullopt;
        }
        int fraction = 0;
        if (!ParseDigits(text, 20, digits, fraction)) {
            return std::nullopt;
        }
        fractionTicks = fraction;
        // Scales the fraction to seven places, which are ticks: ".5" is read as 5 and multiplied
        // by ten six times, giving 5000000.
        for (size_t i = digits; i < 7; ++i) {
            fractionTicks *= 10;
        }
    }
    // Checked here so that bad text yields nullopt and not an exception. Year and month come
    // before DaysInMonth, which throws on values outside its range; four digits cannot exceed
    // 9999.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    return DateTime(year, month, day, hour, minute, second).AddTicks(fractionTicks);
}

std::string DateTime::ToIsoString() const {
    const DateParts parts = SplitDays(ticks_);
    char buffer[32];
    // Whole seconds only: a fraction of a second is dropped, so ParseIso reads the text back
    // without it.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", parts.year, parts.month, parts.day, Hour(),
                  Minute(), Second());
    return buffer;
}

}  // namespace velmora
