#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math/Vector3.h"

namespace velmora {

/// One second of a ride as it goes to the ride files and the journal.
struct RideSample {
    /// The ride timer, seconds (pauses excluded).
    double rideSeconds = 0.0;
    /// Local wall-clock time (date-time ticks of 100 ns), pauses included.
    std::int64_t wallTicks = 0;
    /// Degrees, WGS 84.
    double latitude = 0.0;
    double longitude = 0.0;
    /// Metres above sea level.
    double elevation = 0.0;
    /// Metres along the route since the start of the ride.
    double distance = 0.0;
    /// Metres a second.
    float speed = 0.0f;
    /// Watts.
    float power = 0.0f;
    /// The lap counter.
    std::int32_t laps = 0;
    /// The speed level.
    std::int32_t level = 0;
    /// Wall time since the lap counter last counted, ticks; -1 while it has not counted.
    std::int64_t sinceLapTicks = -1;
    /// The first sample after a pause or after the ride was interrupted and resumed.
    bool afterBreak = false;
};

/// A whole ride: its samples in order of time, and the wall clock's offset from UTC.
struct RideRecord {
    /// Local wall time minus UTC, seconds.
    std::int32_t utcOffsetSeconds = 0;
    std::vector<RideSample> samples;
};

/// A stretch of samples, first..last inclusive.
struct RideSpan {
    std::size_t first = 0;
    std::size_t last = 0;
};

/// What a ride file's lap and session summaries give.
struct RideTotals {
    /// First to last sample, pauses included, seconds.
    double elapsedSeconds = 0.0;
    /// Ride timer, pauses excluded, seconds.
    double timerSeconds = 0.0;
    /// Ride time spent at MovingSpeed or faster, seconds.
    double movingSeconds = 0.0;
    /// Metres.
    double distance = 0.0;
    /// Metres climbed and descended (sample to sample).
    double ascent = 0.0;
    double descent = 0.0;
    /// Metres a second: distance over timer time, and the highest sample.
    double averageSpeed = 0.0;
    double maxSpeed = 0.0;
    /// Watts: time-weighted mean and the highest sample.
    double averagePower = 0.0;
    double maxPower = 0.0;
};

/// Below this speed (m/s, 1 km/h) a second does not count as moving.
inline constexpr double MovingSpeed = 1.0 / 3.6;
/// A lap counted this soon (ride seconds) after the current lap began is the start line under the bike at
/// the start, not a lap ridden.
inline constexpr double ShortestLapSeconds = 10.0;

/// The totals of samples span.first..span.last. Pauses and interruptions (a sample marked afterBreak) count
/// toward elapsed time only.
RideTotals Summarise(const RideRecord& record, RideSpan span);
/// The whole ride.
RideTotals Summarise(const RideRecord& record);
/// The laps, one after the other without overlap: a new lap begins at each sample where the lap counter has
/// counted (except a count within ShortestLapSeconds of the lap's start). Empty without samples.
std::vector<RideSpan> SplitLaps(const RideRecord& record);
/// The samples whose totals are lap `lap`'s: the lap's own and the first of the next, so that the ride between
/// two laps' samples counts toward the earlier one.
RideSpan LapTotalsSpan(const std::vector<RideSpan>& laps, std::size_t lap);
/// Stretches between pauses (each begins at a sample marked afterBreak, or at the first), within `span`.
std::vector<RideSpan> SplitSegments(const RideRecord& record, RideSpan span);

}  // namespace velmora
