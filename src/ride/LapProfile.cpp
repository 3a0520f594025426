/*
 * Turns a lap's time into distance and back by treating the one-second samples plus the lap's own
 * end as a single broken line. Both lookups read it through TimeOfPoint and DistanceOfPoint, so
 * the last step, usually shorter than a second, follows the same arithmetic as the others.
 */
#include "ride/LapProfile.h"

#include <algorithm>
#include <cmath>

namespace velmora {

LapProfile::LapProfile(std::vector<float> samples, double seconds, double distance)
    : samples_(std::move(samples)), seconds_(seconds), distance_(distance) {}

double LapProfile::TimeOfPoint(std::size_t k) const { return k < samples_.size() ? static_cast<double>(k) : seconds_; }

double LapProfile::DistanceOfPoint(std::size_t k) const {
    return k < samples_.size() ? static_cast<double>(samples_[k]) : distance_;
}

double LapProfile::DistanceAt(double seconds) const {
    // The negated comparison sends NaN to the start as well.
    if (samples_.empty() || !(seconds > 0.0)) return samples_.empty() ? 0.0 : DistanceOfPoint(0);
    if (seconds >= seconds_) return distance_;
    // Samples are a second apart: the step is the whole second below.
    const std::size_t k = std::min(static_cast<std::size_t>(seconds), PointCount() - 2);
    // With samples 0, 8, 17 and an end at 2.5 s and 21 m, a time of 2.2 s picks k = 2, and the
    // step from 17 m at 2 s to 21 m at 2.5 s gives 18.6 m.
    const double t0 = TimeOfPoint(k), t1 = TimeOfPoint(k + 1);
    const double d0 = DistanceOfPoint(k), d1 = DistanceOfPoint(k + 1);
    if (!(t1 > t0)) return d1;
    return d0 + (d1 - d0) * std::clamp((seconds - t0) / (t1 - t0), 0.0, 1.0);
}

double LapProfile::TimeAt(double distance) const {
    if (samples_.empty() || !(distance > 0.0)) return 0.0;
    if (distance >= distance_) return seconds_;
    // The first point at or beyond the distance (distances never decrease), then back along its step.
    std::size_t low = 0, high = PointCount() - 1;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (DistanceOfPoint(middle) < distance)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0) return 0.0;
    const double d0 = DistanceOfPoint(low - 1), d1 = DistanceOfPoint(low);
    const double t0 = TimeOfPoint(low - 1), t1 = TimeOfPoint(low);
    if (!(d1 > d0)) return t1;
    return t0 + (t1 - t0) * (distance - d0) / (d1 - d0);
}

}  // namespace velmora
