#pragma once

#include <cstdint>
#include <string>

namespace velmora {

/// The UTC date-time ticks of a local wall time that is `utcOffsetSeconds` ahead of UTC, kept within the
/// date-time range.
std::int64_t UtcTicks(std::int64_t localTicks, std::int32_t utcOffsetSeconds);
/// "YYYY-MM-DDTHH:MM:SS.mmmZ" for UTC date-time ticks (XML Schema dateTime, as TCX and GPX want it).
std::string UtcIsoText(std::int64_t utcTicks);
/// Seconds since 1989-12-31 00:00:00 UTC (the FIT epoch), rounded down; 0 before it.
std::uint32_t FitSeconds(std::int64_t utcTicks);
/// The system's local time minus UTC now, seconds.
std::int32_t SystemUtcOffsetSeconds();

}  // namespace velmora
