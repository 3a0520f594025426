/*
 * Reduces a ride's samples to totals and cuts the ride into inclusive index spans. SplitLaps
 * divides all samples into laps, LapTotalsSpan stretches one lap to the next lap's first sample so
 * that Summarise sees the interval between them, and SplitSegments cuts a span at its breaks.
 */
#include "recording/RideRecord.h"

#include <algorithm>

namespace velmora {

RideTotals Summarise(const RideRecord& record, RideSpan span) {
    RideTotals totals;
    const auto& samples = record.samples;
    if (samples.empty() || span.first > span.last || span.last >= samples.size()) return totals;
    const RideSample& first = samples[span.first];
    const RideSample& last = samples[span.last];
    totals.elapsedSeconds = static_cast<double>(last.wallTicks - first.wallTicks) / 1e7;
    totals.distance = std::max(0.0, last.distance - first.distance);
    double powerTime = 0.0;
    for (std::size_t k = span.first; k <= span.last; ++k) {
        const RideSample& sample = samples[k];
        totals.maxSpeed = std::max(totals.maxSpeed, static_cast<double>(sample.speed));
        totals.maxPower = std::max(totals.maxPower, static_cast<double>(sample.power));
        // The first sample counts for the maxima only: the interval leading to it lies outside the
        // span.
        if (k == span.first) continue;
        const RideSample& before = samples[k - 1];
        const double climb = sample.elevation - before.elevation;
        if (climb > 0.0) totals.ascent += climb;
        if (climb < 0.0) totals.descent -= climb;
        // The ride timer stands still over a pause and over an interruption, so the interval is ridden time.
        const double seconds = std::max(0.0, sample.rideSeconds - before.rideSeconds);
        totals.timerSeconds += seconds;
        if (sample.speed >= MovingSpeed) totals.movingSeconds += seconds;
        // Holds watt-seconds until the division after the loop. Each interval takes its later
        // sample's power: 100 W over 1 s, then 200 W over 3 s, gives 700 / 4 = 175 W.
        totals.averagePower += static_cast<double>(sample.power) * seconds;
        powerTime += seconds;
    }
    totals.averagePower = powerTime > 0.0 ? totals.averagePower / powerTime : 0.0;
    totals.averageSpeed = totals.timerSeconds > 0.0 ? totals.distance / totals.timerSeconds : 0.0;
    return totals;
}

RideTotals Summarise(const RideRecord& record) {
    // Without this check size() - 1 would wrap around.
    if (record.samples.empty()) return {};
    return Summarise(record, {0, record.samples.size() - 1});
}

std::vector<RideSpan> SplitLaps(const RideRecord& record) {
    std::vector<RideSpan> laps;
    const auto& samples = record.samples;
    if (samples.empty()) return laps;
    std::size_t start = 0;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        const bool counted = samples[k].laps > samples[k - 1].laps;
        // A count that comes too soon is dropped, not postponed: in a lap begun at 0 s, one at 4 s
        // is passed over and one at 95 s ends the lap.
        if (counted && samples[k].rideSeconds - samples[start].rideSeconds >= ShortestLapSeconds) {
            laps.push_back({start, k - 1});
            start = k;
        }
    }
    laps.push_back({start, samples.size() - 1});
    return laps;
}

// With laps 0..59 and 60..119, lap 0 gives 0..60 and lap 1 stays as it is. `lap` must be below
// laps.size().
RideSpan LapTotalsSpan(const std::vector<RideSpan>& laps, std::size_t lap) {
    RideSpan span = laps[lap];
    if (lap + 1 < laps.size()) span.last = laps[lap + 1].first;
    return span;
}

std::vector<RideSpan> SplitSegments(const RideRecord& record, RideSpan span) {
    std::vector<RideSpan> segments;
    const auto& samples = record.samples;
    if (samples.empty() || span.first > span.last || span.last >= samples.size()) return segments;
    std::size_t start = span.first;
    // Starts past the first sample, since a break marked there would close a stretch before it
    // holds anything.
    for (std::size_t k = span.first + 1; k <= span.last; ++k) {
        if (samples[k].afterBreak) {
            segments.push_back({start, k - 1});
            start = k;
        }
    }
    segments.push_back({start, span.last});
    return segments;
}

}  // namespace velmora
