/*
 * Builds spans of 100 ns ticks from components or fractional units and does checked arithmetic on
 * them. The fractional factories share one helper that rounds to milliseconds, while the component
 * constructors sum in 64-bit integers. Both paths compare the total with a limit before scaling it
 * to ticks, because signed overflow is undefined and could not be tested for afterwards. The
 * component getters split the tick count by integer division; the totals divide in double.
 */
#include "platform/time/TimeSpan.h"

#include <cmath>
#include <stdexcept>

namespace velmora {
namespace {

// Division truncates toward zero, so a count within these two limits can be multiplied back to
// ticks without overflow.
constexpr int64_t MaxMilliseconds = INT64_MAX / TimeSpan::TicksPerMillisecond;
constexpr int64_t MinMilliseconds = INT64_MIN / TimeSpan::TicksPerMillisecond;

// Rounds to whole milliseconds with halves away from zero, as the .NET Framework does for every FromX factory.
TimeSpan Interval(double value, double millisecondsPerUnit) {
    // NaN compares false with everything, so the range test below would let it through to the
    // cast.
    if (std::isnan(value)) {
        throw std::out_of_range("TimeSpan: the value is not a number");
    }
    // The cast below truncates toward zero, so adding half a unit in the direction of the sign
    // completes the rounding: 2.5 ms becomes 3.0 and then 3, and -2.5 ms becomes -3.
    const double millis = value * millisecondsPerUnit + (value >= 0 ? 0.5 : -0.5);
    // Compared in double before the conversion: converting an out-of-range double to an integer is undefined.
    if (millis > static_cast<double>(MaxMilliseconds) || millis < static_cast<double>(MinMilliseconds)) {
        throw std::out_of_range("TimeSpan: the value is too large or too small for a time span");
    }
    const auto whole = static_cast<int64_t>(millis);
    if (whole > MaxMilliseconds || whole < MinMilliseconds) {
        throw std::out_of_range("TimeSpan: the value is too large or too small for a time span");
    }
    return TimeSpan(whole * TimeSpan::TicksPerMillisecond);
}

}  // namespace

// The components are summed before the range check, so mixed signs cancel: (1, -30, 0) is 1800
// seconds.
TimeSpan::TimeSpan(int hours, int minutes, int seconds) {
    // int components cannot overflow 64 bits here; only the final tick count can.
    const int64_t totalSeconds = int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds;
    if (totalSeconds > INT64_MAX / TicksPerSecond || totalSeconds < INT64_MIN / TicksPerSecond) {
        throw std::out_of_range("TimeSpan: too long a span");
    }
    ticks_ = totalSeconds * TicksPerSecond;
}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds) {
    const int64_t totalMilliseconds =
        (int64_t{days} * 86400 + int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds) * 1000 + milliseconds;
    if (totalMilliseconds > MaxMilliseconds || totalMilliseconds < MinMilliseconds) {
        throw std::out_of_range("TimeSpan: too long a span");
    }
    ticks_ = totalMilliseconds * TicksPerMillisecond;
}

TimeSpan TimeSpan::FromSeconds(double s) { return Interval(s, 1000.0); }
TimeSpan TimeSpan::FromMilliseconds(double ms) { return Interval(ms, 1.0); }
TimeSpan TimeSpan::FromMinutes(double minutes) { return Interval(minutes, 60'000.0); }
TimeSpan TimeSpan::FromHours(double hours) { return Interval(hours, 3'600'000.0); }
TimeSpan TimeSpan::FromDays(double days) { return Interval(days, 86'400'000.0); }

// Integer division truncates toward zero, so every component carries the sign of the span.
int TimeSpan::Days() const { return static_cast<int>(ticks_ / TicksPerDay); }
// The remainder takes the sign of the dividend: a span of -90 minutes has Hours -1 and Minutes
// -30.
int TimeSpan::Hours() const { return static_cast<int>(ticks_ / TicksPerHour % 24); }
int TimeSpan::Minutes() const { return static_cast<int>(ticks_ / TicksPerMinute % 60); }
int TimeSpan::Seconds() const { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
int TimeSpan::Milliseconds() const { return static_cast<int>(ticks_ / TicksPerMillisecond % 1000); }

// The cast comes before the division to keep the fraction, so 90 minutes give 1.5 total hours.
// Beyond 2^53 ticks the conversion to double may round.
double TimeSpan::TotalDays() const { return static_cast<double>(ticks_) / TicksPerDay; }
double TimeSpan::TotalHours() const { return static_cast<double>(ticks_) / TicksPerHour; }
double TimeSpan::TotalMinutes() const { return static_cast<double>(ticks_) / TicksPerMinute; }
double TimeSpan::TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }
double TimeSpan::TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }

TimeSpan TimeSpan::Duration() const {
    if (ticks_ == INT64_MIN) {
        throw std::out_of_range("TimeSpan: the duration of the minimum span does not fit");
    }
    return TimeSpan(ticks_ < 0 ? -ticks_ : ticks_);
}

TimeSpan TimeSpan::operator+(TimeSpan other) const {
    int64_t sum = 0;
    if (__builtin_add_overflow(ticks_, other.ticks_, &sum)) {
        throw std::out_of_range("TimeSpan: the sum is too long a span");
    }
    return TimeSpan(sum);
}

// Subtracts directly instead of adding the negation, so MinValue can be taken from a negative
// span: -1 tick minus MinValue is exactly MaxValue.
TimeSpan TimeSpan::operator-(TimeSpan other) const {
    int64_t difference = 0;
    if (__builtin_sub_overflow(ticks_, other.ticks_, &difference)) {
        throw std::out_of_range("TimeSpan: the difference is too long a span");
    }
    return TimeSpan(difference);
}

TimeSpan TimeSpan::operator-() const {
    if (ticks_ == INT64_MIN) {
        throw std::out_of_range("TimeSpan: the negation of the minimum span does not fit");
    }
    return TimeSpan(-ticks_);
}

}  // namespace velmora
