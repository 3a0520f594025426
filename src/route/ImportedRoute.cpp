#include "route/ImportedRoute.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "route/LocalProjection.h"

namespace velmora {

namespace {

struct Point {
    double x = 0.0, y = 0.0, z = 0.0;
};

double Distance(const Point& a, const Point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double LevelDistance(const Point& a, const Point& b) { return std::hypot(a.x - b.x, a.z - b.z); }

Point Lerp(const Point& a, const Point& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

ImportedRoute ShapeRoute(const GpxTrack& track, const RouteShapeOptions& options, const std::string& label) {
    if (!(options.spacing >= RouteShapeOptions::LeastSpacing && options.spacing <= RouteShapeOptions::MostSpacing))
        throw std::invalid_argument("the spacing must lie between 1 and 1000 metres");
    if (track.points.empty()) throw GpxError(label + ": no track points");

    ImportedRoute route;
    route.name = track.name;
    route.origin = track.points.front();
    route.trackPoints = track.points.size();

    // Local metres, consecutive repeats dropped; the running length along the track.
    LocalProjection projection(route.origin);
    std::vector<Point> points;
    std::vector<double> running;
    points.reserve(track.points.size());
    running.reserve(track.points.size());
    double farthest = 0.0;
    for (const GeographicPosition& place : track.points) {
        Point p;
        projection.ToLocal(place, p.x, p.y, p.z);
        farthest = std::max(farthest, LevelDistance(p, Point{}));
        if (!points.empty()) {
            double step = Distance(points.back(), p);
            if (step == 0.0) continue;
            running.push_back(running.back() + step);
        } else {
            running.push_back(0.0);
        }
        points.push_back(p);
    }
    if (farthest < RouteShapeOptions::DistinctDistance)
        throw GpxError(label + ": fewer than 2 distinct points: all " + std::to_string(track.points.size()) +
                       " points lie within 1 m of the first");
    const double length = running.back();
    route.trackLength = length;

    const double closeDistance = std::max(options.closeDistance, RouteShapeOptions::CloseFactor * options.spacing);
    const double gap = LevelDistance(points.back(), points.front());
    route.outAndBack = gap > closeDistance;

    // Equal steps along the track, both ends included; at least two, so that a loop keeps a second place.
    const double wanted = std::round(length / options.spacing);
    const double ringWaypoints = route.outAndBack ? 2.0 * wanted : wanted + gap / options.spacing;
    if (!(ringWaypoints <= static_cast<double>(RouteShapeOptions::MostWaypoints)))
        throw GpxError(label + ": the ride would have " + std::to_string(static_cast<long long>(ringWaypoints)) +
                       " waypoints, more than " + std::to_string(RouteShapeOptions::MostWaypoints) +
                       "; give a larger --spacing");
    const auto steps = std::max<std::size_t>(2, static_cast<std::size_t>(wanted));
    std::vector<Point> samples;
    samples.reserve(steps + 1);
    std::size_t segment = 1;
    for (std::size_t k = 0; k <= steps; ++k) {
        const double at = k == steps ? length : length * static_cast<double>(k) / static_cast<double>(steps);
        while (segment + 1 < points.size() && running[segment] < at) ++segment;
        const double from = running[segment - 1], to = running[segment];
        const double t = to > from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 1.0;
        samples.push_back(Lerp(points[segment - 1], points[segment], t));
    }

    std::vector<Point> ring;
    if (route.outAndBack) {
        ring = samples;
        route.turnWaypoint = samples.size() - 1;
        for (std::size_t k = samples.size() - 2; k >= 1; --k) ring.push_back(samples[k]);
    } else {
        // The end meets the start: an end within half a step is the start itself; otherwise the closing chord
        // gets waypoints of its own, so that the curve has no long straight leg between short ones.
        ring = samples;
        const double closing = LevelDistance(ring.back(), ring.front());
        if (closing < options.spacing * 0.5) {
            ring.pop_back();
        } else {
            const Point end = ring.back();
            const auto parts = static_cast<std::size_t>(std::round(closing / options.spacing));
            for (std::size_t j = 1; j < parts; ++j)
                ring.push_back(Lerp(end, samples.front(), static_cast<double>(j) / static_cast<double>(parts)));
        }
    }

    route.waypoints.reserve(ring.size());
    route.lowestElevation = route.highestElevation = ring.front().y;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const Point& p = ring[k];
        const Point& next = ring[(k + 1) % ring.size()];
        route.waypoints.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        route.ringLength += Distance(p, next);
        route.climb += std::max(0.0, next.y - p.y);
        route.lowestElevation = std::min(route.lowestElevation, p.y);
        route.highestElevation = std::max(route.highestElevation, p.y);
    }
    route.lowestElevation += route.origin.elevation;
    route.highestElevation += route.origin.elevation;
    return route;
}

}  // namespace velmora
