#pragma once

#include <vector>

namespace velmora {

/// How one lap went: the distance ridden (metres along the route, from the start of the lap) at every whole
/// second of lap time, and the lap's total time and distance. Distances never decrease (the route progress
/// does not go back). Sample k is the distance at k seconds; sample 0 is 0; there is one sample for every
/// whole second up to and including the lap's time.
class LapProfile {
public:
    LapProfile() = default;
    LapProfile(std::vector<float> samples, double seconds, double distance);

    /// Distance at `seconds` of lap time: linear between the samples, the lap's distance from its end on.
    double DistanceAt(double seconds) const;
    /// Lap time at which `distance` was first reached: linear between the samples, the lap's time for a
    /// distance at or beyond its end, 0 at or below 0.
    double TimeAt(double distance) const;

    const std::vector<float>& samples() const { return samples_; }
    double seconds() const { return seconds_; }
    double distance() const { return distance_; }

private:
    // The point of the profile at step k: the samples, then the lap's end as the last point.
    double TimeOfPoint(std::size_t k) const;
    double DistanceOfPoint(std::size_t k) const;
    std::size_t PointCount() const { return samples_.size() + 1; }

    std::vector<float> samples_;
    double seconds_ = 0.0;
    double distance_ = 0.0;
};

}  // namespace velmora
