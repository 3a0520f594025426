#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "route/GeographicPosition.h"
#include "route/GpxReader.h"

namespace velmora {

/// A closed ride made from a GPS track: the waypoints of a ring in local metres (x east, y up, z north),
/// waypoint 0 at (0, 0, 0) on the track's first point, which is the route's geographic origin.
struct ImportedRoute {
    std::string name;
    GeographicPosition origin;
    /// The ring's waypoints, about `spacing` metres apart; the circuit closes it from the last back to the first.
    std::vector<Vector3> waypoints;
    /// The end of the track was far from its start: the ring rides the track out, turns round on a balloon
    /// loop at its end and rides the same road back; `turnWaypoint` is the track's end where the loop comes
    /// back to it (from there on the ring retraces the track). Otherwise the ring closes from the end of the
    /// track back to its start, and `turnWaypoint` is 0.
    bool outAndBack = false;
    std::size_t turnWaypoint = 0;
    /// On an out-and-back ring, where the way back reaches the start again and its loop there begins: the
    /// ring from here through waypoint 0 to `turnWaypoint` lays the road once. 0 on a loop.
    std::size_t returnWaypoint = 0;
    /// Points read, and the track's length along them (metres, one way, heights included).
    std::size_t trackPoints = 0;
    double trackLength = 0.0;
    /// Around the ring: its chord length, the sum of its rises, and its lowest and highest elevation (metres
    /// above sea level, as the track gives them).
    double ringLength = 0.0;
    double climb = 0.0;
    double lowestElevation = 0.0;
    double highestElevation = 0.0;
};

/// How a track becomes a ring.
struct RouteShapeOptions {
    /// Metres between waypoints (about: the track's length is split into equal steps).
    double spacing = 10.0;
    /// The end of a track closer to its start than this (metres, level distance) closes the ring directly;
    /// farther, the ride goes out and back. At least `CloseFactor` times the spacing.
    double closeDistance = 100.0;
    static constexpr double CloseFactor = 5.0;
    /// Points nearer the first point than this (metres, level distance) are the same place.
    static constexpr double DistinctDistance = 1.0;
    /// Spacings accepted, metres, and the most waypoints a ring may have.
    static constexpr double LeastSpacing = 1.0;
    static constexpr double MostSpacing = 1000.0;
    static constexpr std::size_t MostWaypoints = 200000;
};

/// Projects the track onto local metres around its first point, resamples it to the spacing and closes it
/// into a ring. Throws GpxError (naming `label`) when the points lie fewer than 2 distinct places, or the
/// ring would have more than `MostWaypoints` waypoints or be longer than a route may be
/// (BigWaypointCircuit::MaxLength). The spacing must lie in LeastSpacing..MostSpacing
/// (std::invalid_argument otherwise).
ImportedRoute ShapeRoute(const GpxTrack& track, const RouteShapeOptions& options, const std::string& label);

}  // namespace velmora
