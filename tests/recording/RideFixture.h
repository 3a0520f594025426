#pragma once

#include "platform/time/DateTime.h"
#include "recording/RideRecord.h"

namespace velmora::test {

/// A small ride to write and read back: `count` samples a second apart from 2026-05-01 09:30:00 local time (two
/// hours ahead of UTC), heading north-east from 46.36 N 14.09 E while climbing and then descending, a pause
/// of a minute before sample `pauseAt`, and the lap counter counting at sample `lapAt` (after a first count at
/// sample 0, the start line under the bike). 0 leaves a break or lap out.
inline RideRecord SmallRide(int count = 40, int pauseAt = 15, int lapAt = 25) {
    RideRecord record;
    record.utcOffsetSeconds = 7200;
    const std::int64_t start = DateTime(2026, 5, 1, 9, 30, 0).Ticks();
    double distance = 0.0;
    for (int k = 0; k < count; ++k) {
        RideSample sample;
        const bool afterPause = pauseAt > 0 && k >= pauseAt;
        sample.rideSeconds = k;
        sample.wallTicks = start + (k + (afterPause ? 60 : 0)) * 10'000'000ll;
        sample.speed = k == 0 ? 0.0f : 5.0f + 0.1f * static_cast<float>(k % 7);
        sample.power = k == 0 ? 0.0f : 120.0f + 3.0f * static_cast<float>(k % 11);
        distance += sample.speed;
        sample.distance = distance;
        sample.latitude = 46.36 + 0.00003 * k;
        sample.longitude = 14.09 + 0.00004 * k;
        sample.elevation = 475.0 + (k < count / 2 ? 0.5 * k : 0.5 * (count - k));
        sample.laps = 1 + (lapAt > 0 && k >= lapAt ? 1 : 0);
        sample.level = 5;
        sample.afterBreak = pauseAt > 0 && k == pauseAt;
        record.samples.push_back(sample);
    }
    return record;
}

}  // namespace velmora::test
