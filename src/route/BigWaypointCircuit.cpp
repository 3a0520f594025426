#include "route/BigWaypointCircuit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/engine/GizmoSink.h"
#include "platform/math/Mathf.h"
#include "route/LocalProjection.h"

namespace velmora {

BigWaypointCircuit::BigWaypointCircuit() = default;
BigWaypointCircuit::~BigWaypointCircuit() = default;

std::optional<GeographicPosition> BigWaypointCircuit::ToGeographic(Vector3 worldPosition) const {
    if (!geographicOrigin) return std::nullopt;
    Vector3 start;
    if (points_.size() > 1)
        start = points_[0];
    else if (!waypointList.items.empty() && waypointList.items[0])
        start = waypointList.items[0]->position();
    else
        return std::nullopt;
    if (!projection_ || !(projection_->origin() == *geographicOrigin))
        projection_ = std::make_unique<LocalProjection>(*geographicOrigin);
    return projection_->ToGeographic(worldPosition - start);
}

void BigWaypointCircuit::OnLoad() {
    // Measured in double, the way the ring is closed at creation, so that the check cannot itself overflow.
    const auto& items = waypointList.items;
    double length = 0.0;
    for (std::size_t e = 0; e < items.size() && items.size() > 1; ++e) {
        const Transform* a = items[e];
        const Transform* b = items[(e + 1) % items.size()];
        if (!a || !b) continue;
        const Vector3 pa = a->position(), pb = b->position();
        const double dx = double(pa.x) - pb.x, dy = double(pa.y) - pb.y, dz = double(pa.z) - pb.z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    if (!(length <= MaxLength)) {
        std::ostringstream message;
        message << "field \"waypointList\": the route is " << std::fixed << std::setprecision(0) << length
                << " m long; a route may be at most " << MaxLength << " m";
        throw std::runtime_error(message.str());
    }
}

void BigWaypointCircuit::OnCreate() {
    auto& items = waypointList.items;
    const int n = static_cast<int>(items.size());
    if (!direction) {
        // Reverse through the scratch list, keeping waypoint 0 at the start: A, B, C, D -> A, D, C, B.
        // A ring longer than the scratch list grows it rather than writing past its end.
        auto& scratch = waypointListTmp.items;
        if (static_cast<int>(scratch.size()) < n) scratch.resize(static_cast<std::size_t>(n), nullptr);
        for (int k = 0; k <= n - 2; ++k)
            scratch[static_cast<std::size_t>(n - 1 - k)] = items[static_cast<std::size_t>(k + 1)];
        for (int j = 1; j <= n - 1; ++j) items[static_cast<std::size_t>(j)] = scratch[static_cast<std::size_t>(j)];
    }
    if (n > 1) CachePositionsAndDistances();
    numPoints_ = n;
}

void BigWaypointCircuit::CachePositionsAndDistances() {
    const auto& items = waypointList.items;
    const int n = static_cast<int>(items.size());
    points_.assign(static_cast<std::size_t>(n + 1), Vector3::Zero());
    distances_.assign(static_cast<std::size_t>(n + 1), 0.0f);
    float running = 0.0f;
    for (int e = 0; e <= n; ++e) {
        Transform* a = items[static_cast<std::size_t>(e % n)];
        Transform* b = items[static_cast<std::size_t>((e + 1) % n)];
        if (!a || !b) continue;
        Vector3 positionA = a->position();
        points_[static_cast<std::size_t>(e)] = positionA;
        distances_[static_cast<std::size_t>(e)] = running;
        running = running + (positionA - b->position()).Magnitude();
    }
    BuildSearchTable();
}

void BigWaypointCircuit::BuildSearchTable() {
    const int last = static_cast<int>(distances_.size()) - 1;
    lastEntry_ = last;
    distancesSorted_ = std::is_sorted(distances_.begin(), distances_.end());
    entries_.assign(static_cast<std::size_t>(Before + last + 1 + Window),
                    {std::numeric_limits<float>::infinity(), Vector3::Zero()});
    Entry* table = entries_.data() + Before;
    for (int k = 0; k <= last; ++k)
        table[k] = {distances_[static_cast<std::size_t>(k)], points_[static_cast<std::size_t>(k)]};
    // The neighbours across the ring's end (n >= 2): before entry 0 the segment from waypoint n - 1, after
    // entry n (waypoint 0 again) the place of waypoint 1.
    table[-1] = table[last - 1];
    table[-2] = table[last - 2];
    table[last + 1].point = table[1].point;

    bucketStart_.clear();
    bucketScale_ = 0.0f;
    lastPoint_ = 0;
    const float length = distances_.back();
    if (!distancesSorted_ || !(length > 0.0f) || !std::isfinite(length)) return;
    // A bucket about two segments wide: on an even ring it holds one to three entries, inside the window
    // counted from its first; one segment wide would double the index for no measurable gain.
    constexpr int segmentsPerBucket = 2;
    const int buckets = std::max(1, last / segmentsPerBucket);
    bucketScale_ = static_cast<float>(buckets) / length;
    bucketStart_.assign(static_cast<std::size_t>(buckets) + 1, last);
    int bucket = 0;
    for (int k = 0; k <= last; ++k)
        for (const int reached = BucketOf(table[k].distance); bucket <= reached; ++bucket)
            bucketStart_[static_cast<std::size_t>(bucket)] = k;
}

inline float BigWaypointCircuit::WrapDistance(float dist) const {
    float d = 0.0f;
    // A ring of length 0 and a non-finite distance both take distance 0 instead of NaN.
    if (length_ != 0.0f && std::isfinite(dist) && std::isfinite(length_)) d = Mathf::Repeat(dist, length_);
    if (std::isnan(d)) d = 0.0f;
    return d;
}

inline int BigWaypointCircuit::BucketOf(float d) const {
    const int buckets = static_cast<int>(bucketStart_.size()) - 1;
    const float scaled = d * bucketScale_;
    return scaled >= static_cast<float>(buckets) ? buckets - 1 : static_cast<int>(std::max(scaled, 0.0f));
}

inline bool BigWaypointCircuit::Answers(int point, float d) const {
    // The scan's answer is the one entry with distance >= d whose predecessor is below d (or entry 0, or the
    // last entry when d lies beyond the table).
    const Entry* table = entries_.data() + Before;
    return point >= 0 && point <= lastEntry_ && (point == lastEntry_ || table[point].distance >= d) &&
           (point == 0 || table[point - 1].distance < d);
}

inline int BigWaypointCircuit::FindSegment(float d) const {
    if (!distancesSorted_ || bucketStart_.empty()) {
        const Entry* table = entries_.data() + Before;
        int point = 0;
        while (point < lastEntry_ && table[point].distance < d) ++point;
        return point;
    }
    // A rider's next query: the segment of the last one, or the next.
    if (Answers(lastPoint_, d)) return lastPoint_;
    if (Answers(lastPoint_ + 1, d)) return ++lastPoint_;
    return FindSegmentInBuckets(d);
}

int BigWaypointCircuit::FindSegmentInBuckets(float d) const {
    // Every entry before the bucket's first lies in an earlier bucket, so below d; the next bucket's first
    // entry lies in a later one, so above d (or it is the last entry): the answer lies between the two.
    const Entry* table = entries_.data() + Before;
    const int bucket = BucketOf(d);
    const int low = bucketStart_[static_cast<std::size_t>(bucket)];
    const int high = bucketStart_[static_cast<std::size_t>(bucket) + 1];
    int point;
    if (high - low < Window) {
        // The entries below d are the window's first ones (the table does not decrease, and the padding after
        // the last entry is infinite): their count is the answer's offset. The loads are independent, so a
        // long route's cache misses overlap, and no branch depends on the distance.
        int below = 0;
        for (int k = 0; k < Window; ++k) below += table[low + k].distance < d ? 1 : 0;
        point = std::min(low + below, lastEntry_);
    } else {
        point =
            static_cast<int>(std::lower_bound(table + low, table + high, d,
                                              [](const Entry& entry, float value) { return entry.distance < value; }) -
                             table);
    }
    lastPoint_ = point;
    return point;
}

inline int BigWaypointCircuit::FindSegmentAhead(int point, float d, float dAhead) const {
    // With dAhead >= d every entry before `point` is below dAhead too; the answer is `point` or, where dAhead
    // passed its end, the next entry if that one is not below dAhead.
    if (!distancesSorted_ || !(dAhead >= d)) return FindSegment(dAhead);
    const Entry* table = entries_.data() + Before;
    if (point == lastEntry_ || table[point].distance >= dAhead) return point;
    const int next = point + 1;
    // Segments shorter than the step: neither is the answer, so the bucket's search.
    if (next != lastEntry_ && !(table[next].distance >= dAhead)) return FindSegmentInBuckets(dAhead);
    return next;
}

namespace {

// Four floats handled as one: a table entry (distance, x, y, z) as it lies in memory, and the vectors computed
// from it. Each operation is the same IEEE single-precision operation on every lane, so a lane holds exactly
// what the component-wise formula gives; lane 0 (the distance's place) is carried along and never read (the
// direction's length clears it first).
using Lanes = float __attribute__((vector_size(16)));

Lanes LoadLanes(const void* entry) {
    Lanes lanes;
    std::memcpy(&lanes, entry, sizeof lanes);
    return lanes;
}

Vector3 ToVector(Lanes lanes) { return {lanes[1], lanes[2], lanes[3]}; }

// The uniform Catmull-Rom curve between p1 (i = 0) and p2 (i = 1):
// 0.5 (2 p1 + (p2 - p0) i + (2 p0 - 5 p1 + 4 p2 - p3) i i + (-p0 + 3 p1 - 3 p2 + p3) i i i), component-wise
// in exactly this order: a = 2 p1; b = ((-p0) + p2) i; c = a + b; e = ((((2 p0) - (5 p1)) + (4 p2)) - p3) i i;
// f = c + e; g = ((((-p0) + (3 p1)) - (3 p2)) + p3) i i i; the point is 0.5 (f + g). The coefficient vectors
// do not depend on i, so one segment's are computed once for both places a route point needs.
struct CatmullRom {
    Lanes constant, linear, quadratic, cubic;

    // The four entries from p0 on, adjacent in the table.
    explicit CatmullRom(const void* p0) {
        const auto* entry = static_cast<const unsigned char*>(p0);
        const Lanes a = LoadLanes(entry), b = LoadLanes(entry + 16), c = LoadLanes(entry + 32),
                    e = LoadLanes(entry + 48);
        constant = 2.0f * b;
        linear = (-a) + c;
        quadratic = (((2.0f * a) - (5.0f * b)) + (4.0f * c)) - e;
        cubic = (((-a) + (3.0f * b)) - (3.0f * c)) + e;
    }

    Lanes At(float i) const {
        const Lanes c = constant + linear * i;
        const Lanes f = c + quadratic * i * i;
        const Lanes g = cubic * i * i * i;
        return 0.5f * (f + g);
    }
};

// Vector3::Normalized on lanes 1..3: the length from x x + y y + z z in that order, and each lane divided
// by it where it is above 0.00001, else zero.
Lanes Normalized(Lanes v) {
    v[0] = 0.0f;
    const Lanes squares = v * v;
    const float length = std::sqrt(squares[1] + squares[2] + squares[3]);
    return length > 1e-5f ? v / length : Lanes{};
}

}  // namespace

static_assert(sizeof(Lanes) == 4 * sizeof(float) && sizeof(Vector3) == 3 * sizeof(float),
              "a table entry is one distance and one point, 16 bytes");

inline void BigWaypointCircuit::Remember(int point, float i) {
    // The indices into `points` as the plain query computes them (0 <= point <= n).
    const int n = numPoints_;
    p1n_ = point == 0 ? n - 1 : point - 1;
    i_ = i;
    if (!smoothRoute) {
        p2n_ = point;
        return;
    }
    p3n_ = point + 1 >= n ? point + 1 - n : point + 1;
    p0n_ = point >= 2 ? point - 2 : point - 2 + n;
    p2n_ = point == n ? 0 : point;
    const Entry* table = entries_.data() + Before;
    P0_ = table[point - 2].point;
    P1_ = table[point - 1].point;
    P2_ = table[point].point;
    P3_ = table[point + 1].point;
}

Vector3 BigWaypointCircuit::GetRoutePosition(float dist) {
    if (numPoints_ < 2 || entries_.empty()) return Vector3::Zero();
    if (length_ == 0.0f) length_ = distances_.back();
    const float d = WrapDistance(dist);
    const int point = FindSegment(d);
    const Entry* table = entries_.data() + Before;
    // The fraction between the entries before wrapping: at point n the end is the ring's length.
    const float i = Mathf::InverseLerp(table[point - 1].distance, table[point].distance, d);
    Remember(point, i);
    if (!smoothRoute) return Vector3::Lerp(table[point - 1].point, table[point].point, i);
    return ToVector(CatmullRom(&table[point - 2]).At(i));
}

RoutePoint BigWaypointCircuit::GetRoutePoint(float dist) {
    if (numPoints_ < 2 || entries_.empty()) return RoutePoint(Vector3::Zero(), Vector3::Zero());
    if (length_ == 0.0f) length_ = distances_.back();
    // The place here and 0.1 on, as two positions give them, but nearly always on one segment, which is then
    // found and prepared once.
    const float d = WrapDistance(dist);
    const float dAhead = WrapDistance(dist + 0.1f);
    const int point = FindSegment(d);
    const int pointAhead = FindSegmentAhead(point, d, dAhead);
    const Entry* table = entries_.data() + Before;
    const float i = Mathf::InverseLerp(table[point - 1].distance, table[point].distance, d);
    const float iAhead = Mathf::InverseLerp(table[pointAhead - 1].distance, table[pointAhead].distance, dAhead);
    Remember(pointAhead, iAhead);
    if (!smoothRoute) {
        const Vector3 here = Vector3::Lerp(table[point - 1].point, table[point].point, i);
        const Vector3 ahead = Vector3::Lerp(table[pointAhead - 1].point, table[pointAhead].point, iAhead);
        return RoutePoint(here, (ahead - here).Normalized());
    }
    const CatmullRom curve(&table[point - 2]);
    const Lanes here = curve.At(i);
    const Lanes ahead = pointAhead == point ? curve.At(iAhead) : CatmullRom(&table[pointAhead - 2]).At(iAhead);
    return RoutePoint(ToVector(here), ToVector(Normalized(ahead - here)));
}

void BigWaypointCircuit::OnDrawGizmos(GizmoSink& gizmos, bool selected) { DrawGizmos(gizmos, selected); }

void BigWaypointCircuit::DrawGizmos(GizmoSink& gizmos, bool selected) {
    waypointList.circuit = this;
    const auto& items = waypointList.items;
    const int n = static_cast<int>(items.size());
    if (n < 2) return;
    for (Transform* item : items)
        if (!item) return;  // an unset waypoint has no place to draw
    numPoints_ = n;
    CachePositionsAndDistances();
    length_ = distances_.back();
    gizmos.SetColor(selected ? Color::Yellow() : Color(1.0f, 1.0f, 0.0f, 0.5f));
    Vector3 prev = items[0]->position();
    if (smoothRoute) {
        if (length_ > 0.0f) {
            const float step = length_ / editorVisualisationSubsteps;
            float s = 0.0f;
            do {
                Vector3 next = GetRoutePosition(s + 1.0f);
                gizmos.DrawLine(prev, next);
                prev = next;
                float advanced = s + step;
                // A step that cannot move s on (zero, negative, NaN or lost in rounding) would never end.
                if (!(advanced > s)) break;
                s = advanced;
            } while (s < length_);
        }
        gizmos.DrawLine(prev, items[0]->position());
    } else {
        for (int k = 1; k <= n; ++k) {
            Vector3 next = items[static_cast<std::size_t>(k % n)]->position();
            gizmos.DrawLine(prev, next);
            prev = next;
        }
    }
}

}  // namespace velmora
