#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "route/ImportedRoute.h"
#include "route/LocalProjection.h"

namespace velmora {
namespace {

// A track through local places (metres east, up, north) around an origin, turned into latitude and longitude.
GpxTrack TrackThrough(const std::vector<Vector3>& places, GeographicPosition origin = {46.0, 7.0, 500.0}) {
    LocalProjection projection(origin);
    GpxTrack track;
    track.kind = "track";
    track.name = "test";
    for (Vector3 p : places) track.points.push_back(projection.ToGeographic(p));
    track.pointsWithElevation = track.points.size();
    return track;
}

float Chord(const std::vector<Vector3>& ring, std::size_t k) {
    return (ring[(k + 1) % ring.size()] - ring[k]).Magnitude();
}

TEST(ImportedRoute, ALoopIsResampledToTheSpacingAndClosedBackToItsStart) {
    // A 400 m square with a 20 m climb along its second side, ending 3 m short of where it began.
    GpxTrack track = TrackThrough({{0, 0, 0}, {400, 0, 0}, {400, 20, 400}, {0, 20, 400}, {0, 0, 3}});
    ImportedRoute route = ShapeRoute(track, {}, "square.gpx");
    EXPECT_FALSE(route.outAndBack);
    EXPECT_EQ(route.origin, track.points[0]);
    EXPECT_EQ(route.trackPoints, 5u);
    ASSERT_GT(route.waypoints.size(), 150u);
    EXPECT_EQ(route.waypoints[0], Vector3::Zero());
    for (std::size_t k = 0; k < route.waypoints.size(); ++k) {
        EXPECT_GT(Chord(route.waypoints, k), 9.0f) << k;
        EXPECT_LT(Chord(route.waypoints, k), 10.1f) << k;
    }
    EXPECT_NEAR(route.trackLength, 400 + std::hypot(400.0, 20.0) + 400 + std::hypot(397.0, 20.0), 0.5);
    EXPECT_NEAR(route.ringLength, route.trackLength + 3.0, 1.0);  // chords cut the corners a little
    EXPECT_NEAR(route.climb, 20.0, 0.01);
    EXPECT_NEAR(route.lowestElevation, 500.0, 0.01);
    EXPECT_NEAR(route.highestElevation, 520.0, 0.01);
    // Every waypoint lies on the track or on its closing leg.
    const std::vector<Vector3> path = {{0, 0, 0}, {400, 0, 0}, {400, 20, 400}, {0, 20, 400}, {0, 0, 3}, {0, 0, 0}};
    for (Vector3 p : route.waypoints) {
        float nearest = 1e9f;
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            Vector3 a = path[k], ab = path[k + 1] - path[k];
            float t = std::clamp(Vector3::Dot(p - a, ab) / ab.SqrMagnitude(), 0.0f, 1.0f);
            nearest = std::min(nearest, (a + ab * t - p).Magnitude());
        }
        EXPECT_LT(nearest, 0.05f) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(ImportedRoute, AnEndFarFromTheStartIsRiddenOutAndBackOnTheSameRoad) {
    GpxTrack track = TrackThrough({{0, 0, 0}, {0, 10, 1000}, {500, 30, 1000}});
    GpxTrack straight = TrackThrough({{0, 0, 0}, {0, 10, 1000}});
    RouteShapeOptions options;
    options.spacing = 25.0;
    ImportedRoute route = ShapeRoute(track, options, "line.gpx");
    ASSERT_TRUE(route.outAndBack);
    const auto& ring = route.waypoints;
    const std::size_t turn = route.turnWaypoint;
    EXPECT_LT((ring[turn] - Vector3{500, 30, 1000}).Magnitude(), 0.05f);
    // Out along the track, round the loop at its end and back: the return is the way out reversed.
    const std::size_t out = static_cast<std::size_t>(std::round(route.trackLength / 25.0));
    ASSERT_GT(turn, out);
    for (std::size_t k = 1; k < out; ++k) EXPECT_EQ(ring[turn + out - k], ring[k]) << k;
    // Then round a loop at the start too, before the ring closes onto waypoint 0.
    EXPECT_EQ(route.returnWaypoint, turn + out);
    EXPECT_EQ(ring[route.returnWaypoint], ring[0]);
    EXPECT_GT(ring.size(), route.returnWaypoint + 8);
    // The turn never doubles back on the spot: on a straight track the heading changes gradually all round.
    const auto line = ShapeRoute(straight, options, "straight.gpx").waypoints;
    for (std::size_t k = 0; k < line.size(); ++k) {
        Vector3 a = line[(k + line.size() - 1) % line.size()], b = line[k], c = line[(k + 1) % line.size()];
        Vector3 in = Vector3(b.x - a.x, 0, b.z - a.z).Normalized(), on = Vector3(c.x - b.x, 0, c.z - b.z).Normalized();
        EXPECT_GT(Vector3::Dot(in, on), 0.5f) << "sharp turn at waypoint " << k;
    }
    // The loop lies beyond the end of the track.
    EXPECT_GT(ring[turn - 4].z, 1000.0f - 40.0f);
    const double radius = 1.5 * 25.0, loop = 2.0 * radius * std::sqrt(3.0) + 4.0 * 3.14159265 / 3.0 * radius;
    EXPECT_NEAR(route.ringLength, 2 * route.trackLength + 2 * loop, 20.0);
    EXPECT_NEAR(route.climb, 30.0, 0.01);
}

TEST(ImportedRoute, RefusesAPlaceThatIsNotARouteAndSpacingsOutOfRange) {
    // Every point within a metre of the first: GPS noise at a standstill.
    GpxTrack still = TrackThrough({{0, 0, 0}, {0.4f, 3, 0.3f}, {-0.5f, 0, 0.5f}, {0, 1, 0}});
    try {
        ShapeRoute(still, {}, "still.gpx");
        ADD_FAILURE() << "accepted a track that stays in one place";
    } catch (const GpxError& error) {
        EXPECT_STREQ(error.what(), "still.gpx: fewer than 2 distinct points: all 4 points lie within 1 m of the first");
    }
    GpxTrack one = TrackThrough({{0, 0, 0}});
    EXPECT_THROW(ShapeRoute(one, {}, "one.gpx"), GpxError);

    GpxTrack line = TrackThrough({{0, 0, 0}, {0, 0, 1000}});
    for (double spacing : {0.0, 0.5, -10.0, 1500.0, std::nan("")}) {
        RouteShapeOptions options;
        options.spacing = spacing;
        EXPECT_THROW(ShapeRoute(line, options, "line.gpx"), std::invalid_argument) << spacing;
    }
    // A ride longer than a route may be.
    GpxTrack long_ = TrackThrough({{0, 0, 0}, {0, 0, 110000}, {1000, 0, 110000}});
    try {
        ShapeRoute(long_, {}, "long.gpx");
        ADD_FAILURE() << "accepted a ride of 220 km";
    } catch (const GpxError& error) {
        EXPECT_NE(std::string(error.what()).find("long.gpx: the ride would be 222 km long, more than the 200 km"),
                  std::string::npos)
            << error.what();
    }
    // A short step over a long way is refused before it takes the memory.
    GpxTrack far = TrackThrough({{0, 0, 0}, {0, 0, 150000}, {150000, 0, 150000}});
    RouteShapeOptions fine;
    fine.spacing = 1.0;
    EXPECT_THROW(ShapeRoute(far, fine, "far.gpx"), GpxError);
    // Points a quarter of the earth apart, where the local projection runs off to infinity: refused, and the
    // message does not turn the endless count into an integer (found by the GPX reader fuzz target).
    GpxTrack round;
    round.kind = "track";
    round.points = {{0.0, 89.9999, 0.0}, {0.0, -179.9999, 0.0}};
    EXPECT_THROW(ShapeRoute(round, {}, "round.gpx"), GpxError);
}

TEST(ImportedRoute, ShortTracksStillMakeARingOfAtLeastTwoPlaces) {
    // 3 m out and 3 m back: a loop with its far end as the second waypoint.
    ImportedRoute tiny = ShapeRoute(TrackThrough({{0, 0, 0}, {3, 0, 0}, {0, 0, 0}}), {}, "tiny.gpx");
    EXPECT_FALSE(tiny.outAndBack);
    ASSERT_GE(tiny.waypoints.size(), 2u);
    for (Vector3 p : tiny.waypoints) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Repeated points along the way are not steps of zero length.
    ImportedRoute repeats =
        ShapeRoute(TrackThrough({{0, 0, 0}, {0, 0, 0}, {0, 0, 200}, {0, 0, 200}, {0, 0, 400}}), {}, "r.gpx");
    EXPECT_TRUE(repeats.outAndBack);
    for (std::size_t k = 0; k < repeats.waypoints.size(); ++k) EXPECT_GT(Chord(repeats.waypoints, k), 5.0f) << k;
}

}  // namespace
}  // namespace velmora
