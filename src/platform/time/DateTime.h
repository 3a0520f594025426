#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/TimeSpan.h"

namespace velmora {

/// A local wall-clock date-time in ticks of 100 ns since 0001-01-01 00:00:00 of the proleptic Gregorian calendar,
/// up to 9999-12-31 23:59:59.9999999, with the components and arithmetic of the .NET date-time.
/// Every operation that would leave that range throws std::out_of_range (nothing clamps or wraps).
class DateTime {
public:
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;

    /// 0001-01-01 00:00:00, the earliest representable date-time.
    constexpr DateTime() = default;
    /// The date-time `ticks` 100 ns ticks after 0001-01-01; throws std::out_of_range outside 0..MaxTicks.
    constexpr explicit DateTime(int64_t ticks) : ticks_(CheckedTicks(ticks)) {}
    /// The given calendar date and time of day; throws std::out_of_range for an invalid component
    /// (year 1..9999, month 1..12, day within the month, hour 0..23, minute and second 0..59, millisecond 0..999).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime MaxValue() { return DateTime(MaxTicks); }

    /// True for Gregorian leap years; the year must be 1..9999 (throws std::out_of_range otherwise).
    static bool IsLeapYear(int year);
    /// Days in the month of the year (28..31); throws std::out_of_range for an invalid year or month.
    static int DaysInMonth(int year, int month);

    constexpr int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    /// 1..366.
    int DayOfYear() const;
    /// 0 = Sunday .. 6 = Saturday.
    int DayOfWeek() const;

    /// The same date at 00:00:00.
    DateTime Date() const;
    /// Time elapsed since midnight of the same date.
    TimeSpan TimeOfDay() const;

    /// These add exactly; they throw std::out_of_range when the result leaves MinValue..MaxValue.
    DateTime Add(TimeSpan span) const;
    DateTime AddTicks(int64_t ticks) const;
    /// These round the amount to whole milliseconds first (value * scale with halves away from zero, as the
    /// .NET Framework does), then add; they throw std::out_of_range for NaN or a result out of range.
    DateTime AddMilliseconds(double milliseconds) const;
    DateTime AddSeconds(double seconds) const;
    DateTime AddMinutes(double minutes) const;
    DateTime AddHours(double hours) const;
    DateTime AddDays(double days) const;

    /// OLE Automation date: days since 1899-12-30 00:00 with the time of day as fraction, in whole milliseconds.
    /// Before 1899-12-30 the whole part counts backward while the fraction still counts forward (-1.25 is
    /// 1899-12-29 06:00). Tick values under one day count as times on 1899-12-30, and MinValue gives 0.
    /// Throws std::out_of_range for other dates before 0100-01-01, which OLE dates cannot hold.
    double ToOADate() const;
    /// The inverse of ToOADate, rounded to whole milliseconds; throws std::out_of_range outside
    /// -657435.0 < d < 2958466.0 (0100-01-01 .. 9999-12-31) and for NaN.
    static DateTime FromOADate(double d);

    /// Parses "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD HH:MM:SS", optionally followed by '.' and 1..7 fraction digits.
    /// Returns nullopt for any other text or a date or time that does not exist.
    static std::optional<DateTime> ParseIso(std::string_view text);
    /// "YYYY-MM-DDTHH:MM:SS"; the fraction of a second is dropped.
    std::string ToIsoString() const;

    /// Exact difference (never overflows: both lie within 0..MaxTicks).
    friend TimeSpan operator-(DateTime a, DateTime b) { return TimeSpan(a.ticks_ - b.ticks_); }
    /// Same as Add; throws std::out_of_range when out of range.
    DateTime operator+(TimeSpan span) const { return Add(span); }
    /// Subtracts the span; throws std::out_of_range when out of range.
    DateTime operator-(TimeSpan span) const;

    constexpr bool operator==(const DateTime&) const = default;
    constexpr auto operator<=>(const DateTime&) const = default;

private:
    static constexpr int64_t CheckedTicks(int64_t ticks) {
        if (ticks < 0 || ticks > MaxTicks) {
            ThrowTicksOutOfRange();
        }
        return ticks;
    }
    [[noreturn]] static void ThrowTicksOutOfRange();

    int64_t ticks_ = 0;
};

}  // namespace velmora
