#pragma once

#include <compare>
#include <cstdint>

namespace velmora {

/// A signed length of time in ticks of 100 ns, with the components and totals of the .NET time span.
/// Arithmetic that would leave the 64-bit tick range throws std::out_of_range instead of wrapping.
class TimeSpan {
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 600'000'000;
    static constexpr int64_t TicksPerHour = 36'000'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;

    /// The zero span.
    constexpr TimeSpan() = default;
    /// A span of the given number of 100 ns ticks.
    constexpr explicit TimeSpan(int64_t ticks) : ticks_(ticks) {}
    /// hours * 3600 + minutes * 60 + seconds seconds; any component may be negative or out of its usual range.
    /// Throws std::out_of_range when the total does not fit the tick range.
    TimeSpan(int hours, int minutes, int seconds);
    /// The sum of the components, as above; throws std::out_of_range when the total does not fit.
    TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

    /// The span of `s` seconds rounded to whole milliseconds, halves away from zero.
    /// Throws std::out_of_range for NaN or a value outside the tick range.
    static TimeSpan FromSeconds(double s);
    /// As FromSeconds, in milliseconds.
    static TimeSpan FromMilliseconds(double ms);
    /// As FromSeconds, in minutes.
    static TimeSpan FromMinutes(double minutes);
    /// As FromSeconds, in hours.
    static TimeSpan FromHours(double hours);
    /// As FromSeconds, in days.
    static TimeSpan FromDays(double days);

    static constexpr TimeSpan Zero() { return TimeSpan(); }
    static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }
    static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }

    /// Length in 100 ns ticks.
    constexpr int64_t Ticks() const { return ticks_; }

    /// Whole days, truncated toward zero.
    int Days() const;
    /// Hours component 0..23 (0..-23 for a negative span).
    int Hours() const;
    /// Minutes component 0..59 (0..-59 for a negative span).
    int Minutes() const;
    /// Seconds component 0..59 (0..-59 for a negative span).
    int Seconds() const;
    /// Milliseconds component 0..999 (0..-999 for a negative span).
    int Milliseconds() const;

    /// The whole span in days, with the fraction.
    double TotalDays() const;
    double TotalHours() const;
    double TotalMinutes() const;
    double TotalSeconds() const;
    double TotalMilliseconds() const;

    /// The absolute length; throws std::out_of_range for MinValue, which has no positive counterpart.
    TimeSpan Duration() const;

    /// Sum; throws std::out_of_range on overflow.
    TimeSpan operator+(TimeSpan other) const;
    /// Difference; throws std::out_of_range on overflow.
    TimeSpan operator-(TimeSpan other) const;
    /// Negation; throws std::out_of_range for MinValue.
    TimeSpan operator-() const;
    TimeSpan& operator+=(TimeSpan other) { return *this = *this + other; }
    TimeSpan& operator-=(TimeSpan other) { return *this = *this - other; }

    constexpr bool operator==(const TimeSpan&) const = default;
    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    int64_t ticks_ = 0;
};

}  // namespace velmora
