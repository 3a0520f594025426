#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"
#include "route/GeographicPosition.h"
#include "route/RoutePoint.h"

namespace velmora {

class LocalProjection;

/// The closed route: a ring of waypoint transforms, closed from the last back to the first, smoothed by a
/// uniform Catmull-Rom curve (or straight chords). Distances are measured along the chords and wrap
/// around the ring.
///
/// Inputs the route does not expect, and what they give (the search never leaves the distance table):
/// - a query before the creation handler, or with fewer than two waypoints: the zero vector (and a zero
///   direction);
/// - a ring of length 0 (all waypoints at one place): every distance gives that place;
/// - a distance that is NaN or infinite: the point at distance 0 (waypoint 0);
/// - negative and huge distances wrap into 0..Length (huge ones lose precision but stay on the ring);
/// - unset waypoints: their pairs are skipped while caching (a zero entry, the running length does not
///   grow); the table is then not non-decreasing and queries fall back to the plain scan from entry 0.
class BigWaypointCircuit : public Component {
public:
    /// The waypoints in route order.
    struct WaypointList {
        BigWaypointCircuit* circuit = nullptr;
        std::vector<Transform*> items;
    };
    /// Scratch space for the reversal at creation: always 15000 empty slots.
    struct WaypointListTmp {
        BigWaypointCircuit* circuit = nullptr;
        std::vector<Transform*> items = std::vector<Transform*>(15000, nullptr);
    };

    /// The longest ring a scene may give, metres along the chords. Along a longer ring single-precision distances
    /// are too coarse to tell a route point from the one 0.1 m on; a scene with one is refused at load.
    static constexpr double MaxLength = 200000.0;

    WaypointList waypointList;
    WaypointListTmp waypointListTmp;
    /// true keeps the scene order; false reverses the travel direction at creation (waypoint 0 stays).
    bool direction = false;
    float editorVisualisationSubsteps = 15000.0f;
    /// Scene-editable: Catmull-Rom curve (true) or straight chords (false).
    bool smoothRoute = true;
    /// Where waypoint 0 lies on the earth (for an imported route, its first track point), so that positions
    /// map back to latitude, longitude and elevation: offsets from waypoint 0 are metres east (x), up (y) and
    /// north (z), through `LocalProjection`. None for a route that is not on the map.
    std::optional<GeographicPosition> geographicOrigin;

    /// The point of the route at `dist` from waypoint 0 along the chords; any value wraps around the ring.
    Vector3 GetRoutePosition(float dist);
    /// Point and unit direction of travel (the secant over the next 0.1 units) at `dist`.
    RoutePoint GetRoutePoint(float dist);
    /// Sets `direction`; has an effect only before the creation handler runs.
    void setDirection(bool pdirect) { direction = pdirect; }

    /// The place on the earth of a world position, from `geographicOrigin` and waypoint 0's position; none
    /// without an origin or without a waypoint 0.
    std::optional<GeographicPosition> ToGeographic(Vector3 worldPosition) const;

    BigWaypointCircuit();
    ~BigWaypointCircuit() override;

    const std::vector<Transform*>& Waypoints() const { return waypointList.items; }
    const std::vector<Transform*>& WaypointsTmp() const { return waypointListTmp.items; }
    float Length() const { return length_; }
    int numPoints() const { return numPoints_; }
    /// Cached positions (n + 1, entry n repeats entry 0) and running chord distances (n + 1).
    const std::vector<Vector3>& points() const { return points_; }
    const std::vector<float>& distances() const { return distances_; }

    /// Refuses (throws) a ring longer than MaxLength, or one with a waypoint too far out for a float.
    void OnLoad() override;
    void OnCreate() override;
    void OnDrawGizmos(GizmoSink& gizmos, bool selected) override;

private:
    void CachePositionsAndDistances();
    void DrawGizmos(GizmoSink& gizmos, bool selected);
    /// Builds `entries_` from the cached lists, and the bucket index over a non-decreasing table.
    void BuildSearchTable();
    /// `dist` wrapped into 0..Length; 0 for a distance that is not finite and on a ring of length 0.
    float WrapDistance(float dist) const;
    /// The bucket of a distance in 0..Length. The index is built with this very function, and it never
    /// decreases with the distance, so a bucket's entries bound the answer exactly, without rounding slack.
    int BucketOf(float d) const;
    /// True when entry `point` is the plain scan's answer for d: the first entry not below d, or the last entry.
    bool Answers(int point, float d) const;
    /// The first entry not below d, exactly as the plain scan from entry 0 finds it, and within the table.
    /// On a non-decreasing table: the segment of the last query or the next, else FindSegmentInBuckets; on
    /// any other table the plain scan.
    int FindSegment(float d) const;
    /// The same on a non-decreasing table with its bucket index: a count over the few entries of d's bucket
    /// (a bisection in a crowded one).
    int FindSegmentInBuckets(float d) const;
    /// The same for dAhead, a distance just after d, whose answer `point` is known: that entry or the next; a
    /// full search only where dAhead wrapped round the ring or lies further on.
    int FindSegmentAhead(int point, float d, float dAhead) const;
    /// Keeps the working fields of a query on the segment that ends at entry `point`, at fraction `i`.
    void Remember(int point, float i);

    int numPoints_ = 0;
    std::vector<Vector3> points_;
    std::vector<float> distances_;
    /// The search table: the two lists side by side, so that a segment's distances and the four points of its
    /// curve lie in one or two cache lines, and a count over a bucket's window reads the same lines. Entry k
    /// (0..n) is at `Before` + k; before entry 0 lie copies of entries n - 2 and n - 1, and after entry n
    /// `Window` entries of infinite distance, the first with the place of entry 1. So the four points of a
    /// segment are always adjacent (no index wraps round the ring), and a count never leaves the table.
    struct Entry {
        float distance;
        Vector3 point;
    };
    static constexpr int Before = 2;
    static constexpr int Window = 4;
    std::vector<Entry> entries_;
    /// The last entry (n).
    int lastEntry_ = 0;
    bool distancesSorted_ = false;
    /// Bucket index over distance: bucketStart_[b] is the first entry whose bucket is b or more (one more
    /// slot holds the last entry). A bucket spans about two segments, so the index is an eighth of the
    /// entries' size; a query counts the entries below its distance in the window from the bucket's first, and
    /// bisects only a crowded bucket (an uneven ring's short segments), so its cost is bounded by the logarithm
    /// of the crowd however uneven the ring.
    std::vector<int> bucketStart_;
    float bucketScale_ = 0.0f;  // buckets per distance unit
    /// The entry the last query found; the next query (about the same place a frame later) tries it and the
    /// next first.
    mutable int lastPoint_ = 0;
    float length_ = 0.0f;
    int p0n_ = 0, p1n_ = 0, p2n_ = 0, p3n_ = 0;
    float i_ = 0.0f;
    Vector3 P0_, P1_, P2_, P3_;
    // Built on the first ToGeographic for the origin it was asked with.
    mutable std::unique_ptr<LocalProjection> projection_;
};

}  // namespace velmora
