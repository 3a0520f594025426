/*
 * Converts between local wall ticks, UTC ticks, ISO text and FIT seconds. Callers pass local ticks
 * through UtcTicks first, because UtcIsoText and FitSeconds apply no offset.
 */
#include "recording/RideTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/time/DateTime.h"

namespace velmora {

namespace {
constexpr std::int64_t TicksPerSecond = 10'000'000;
}

std::int64_t UtcTicks(std::int64_t localTicks, std::int32_t utcOffsetSeconds) {
    const std::int64_t utc = localTicks - static_cast<std::int64_t>(utcOffsetSeconds) * TicksPerSecond;
    return std::clamp<std::int64_t>(utc, 0, DateTime::MaxTicks);
}

std::string UtcIsoText(std::int64_t utcTicks) {
    const DateTime time(std::clamp<std::int64_t>(utcTicks, 0, DateTime::MaxTicks));
    char millis[8];
    // Ticks are 100 ns, so 10,000 make a millisecond. The rest is cut off, not rounded: 1,239,999
    // ticks past a second give .123.
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>((time.Ticks() / 10'000) % 1000));
    return time.ToIsoString() + millis + "Z";
}

std::uint32_t FitSeconds(std::int64_t utcTicks) {
    static const std::int64_t epoch = DateTime(1989, 12, 31, 0, 0, 0).Ticks();
    // An earlier time would give a negative count, which wraps to a huge value in the unsigned
    // result.
    if (utcTicks <= epoch) return 0;
    const std::int64_t seconds = (utcTicks - epoch) / TicksPerSecond;
    // Past 2126 the field's range ends; keep the last valid value (0xFFFFFFFF means "no value").
    return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds, 0xFFFFFFFEll));
}

std::int32_t SystemUtcOffsetSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // A failed conversion counts as UTC.
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace velmora
