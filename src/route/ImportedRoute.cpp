#include "route/ImportedRoute.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "route/BigWaypointCircuit.h"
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

    // A loop is resampled with its closing leg back to the start, so that the steps stay even across it.
    if (!route.outAndBack && gap > 0.0) {
        running.push_back(running.back() + Distance(points.back(), points.front()));
        points.push_back(points.front());
    }
    const double path = running.back();
    const double wanted = std::round(path / options.spacing);
    const double ringWaypoints = route.outAndBack ? 2.0 * wanted : wanted;
    if (!(ringWaypoints <= static_cast<double>(RouteShapeOptions::MostWaypoints)))
        throw GpxError(
            label + ": the ride would have " +
            (ringWaypoints < 1e15 ? std::to_string(static_cast<long long>(ringWaypoints)) : std::string("over 10^15")) +
            " waypoints, more than " + std::to_string(RouteShapeOptions::MostWaypoints) + "; give a larger --spacing");

    // Equal steps along the path, both ends included; at least two, so that a loop keeps a second place.
    const auto steps = std::max<std::size_t>(2, static_cast<std::size_t>(wanted));
    std::vector<Point> samples;
    samples.reserve(steps + 1);
    std::size_t segment = 1;
    for (std::size_t k = 0; k <= steps; ++k) {
        const double at = k == steps ? path : path * static_cast<double>(k) / static_cast<double>(steps);
        while (segment + 1 < points.size() && running[segment] < at) ++segment;
        const double from = running[segment - 1], to = running[segment];
        const double t = to > from ? std::clamp((at - from) / (to - from), 0.0, 1.0) : 1.0;
        samples.push_back(Lerp(points[segment - 1], points[segment], t));
    }

    std::vector<Point> ring = samples;
    if (route.outAndBack) {
        // Each end turns round on a balloon loop, as a tram does: out on a line 30 degrees to the right, round
        // a circle to the left, back on a line 30 degrees to the left to where it began. A turn on the spot
        // would leave the look-ahead target behind the bike, on the road it came by.
        const double radius = std::max(8.0, 1.5 * options.spacing);
        auto balloon = [&](const Point& end, const Point& before) {
            constexpr double pi = 3.14159265358979323846;
            double fx = end.x - before.x, fz = end.z - before.z;
            const double level = std::hypot(fx, fz);
            fx = level > 0.0 ? fx / level : 0.0;
            fz = level > 0.0 ? fz / level : 1.0;
            const double heading = std::atan2(fz, fx);
            const double side = radius * std::sqrt(3.0);  // tangent length from the end to the circle
            const Point centre{end.x + 2.0 * radius * fx, end.y, end.z + 2.0 * radius * fz};
            const Point out{end.x + side * std::cos(heading - pi / 6), end.y,
                            end.z + side * std::sin(heading - pi / 6)};
            const auto legParts =
                std::max<std::size_t>(1, static_cast<std::size_t>(std::round(side / options.spacing)));
            for (std::size_t j = 1; j <= legParts; ++j)
                ring.push_back(Lerp(end, out, static_cast<double>(j) / static_cast<double>(legParts)));
            // Round the circle, 240 degrees counter-clockwise from the first tangent point to the second.
            const double from = std::atan2(out.z - centre.z, out.x - centre.x);
            const double arc = 4.0 * pi / 3.0;
            const auto arcParts =
                std::max<std::size_t>(6, static_cast<std::size_t>(std::ceil(arc * radius / options.spacing)));
            for (std::size_t j = 1; j <= arcParts; ++j) {
                const double angle = from + arc * static_cast<double>(j) / static_cast<double>(arcParts);
                ring.push_back({centre.x + radius * std::cos(angle), end.y, centre.z + radius * std::sin(angle)});
            }
            const Point back = ring.back();
            for (std::size_t j = 1; j < legParts; ++j)
                ring.push_back(Lerp(back, end, static_cast<double>(j) / static_cast<double>(legParts)));
        };
        balloon(samples.back(), samples[samples.size() - 2]);
        ring.push_back(samples.back());
        route.turnWaypoint = ring.size() - 1;
        for (std::size_t k = samples.size() - 2; k >= 1; --k) ring.push_back(samples[k]);
        // Back at the start, round once more; the circuit then closes the ring onto waypoint 0 heading out.
        ring.push_back(samples.front());
        route.returnWaypoint = ring.size() - 1;
        balloon(samples.front(), samples[1]);
    } else {
        ring.pop_back();  // the start again: the circuit closes the ring by itself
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
    if (route.ringLength > BigWaypointCircuit::MaxLength)
        throw GpxError(label + ": the ride would be " +
                       std::to_string(static_cast<long long>(route.ringLength / 1000.0)) + " km long, more than the " +
                       std::to_string(static_cast<int>(BigWaypointCircuit::MaxLength / 1000.0)) +
                       " km a route may have");
    route.lowestElevation += route.origin.elevation;
    route.highestElevation += route.origin.elevation;
    return route;
}

}  // namespace velmora
