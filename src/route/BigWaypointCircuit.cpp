#include "route/BigWaypointCircuit.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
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
    distancesSorted_ = std::is_sorted(distances_.begin(), distances_.end());
    entries_.resize(distances_.size());
    for (std::size_t k = 0; k < entries_.size(); ++k) entries_[k] = {distances_[k], points_[k]};
    BuildBuckets();
}

void BigWaypointCircuit::BuildBuckets() {
    bucketStart_.clear();
    bucketScale_ = 0.0f;
    lastPoint_ = 0;
    const float length = distances_.empty() ? 0.0f : distances_.back();
    if (!distancesSorted_ || !(length > 0.0f) || !std::isfinite(length)) return;
    // About one bucket per segment: on an even ring a bucket holds one entry, on an uneven one a few.
    const int buckets = std::max(1, static_cast<int>(distances_.size()) - 1);
    bucketScale_ = static_cast<float>(buckets) / length;
    bucketStart_.resize(static_cast<std::size_t>(buckets));
    std::size_t entry = 0;
    for (int b = 0; b < buckets; ++b) {
        const float start = static_cast<float>(b) / bucketScale_;
        while (entry < distances_.size() && distances_[entry] < start) ++entry;
        bucketStart_[static_cast<std::size_t>(b)] = static_cast<int>(entry);
    }
}

int BigWaypointCircuit::FindSegment(float d) const {
    const int last = static_cast<int>(entries_.size()) - 1;
    const auto at = [this](int k) { return entries_[static_cast<std::size_t>(k)].distance; };
    if (!distancesSorted_ || bucketStart_.empty()) {
        int point = 0;
        while (point < last && at(point) < d) ++point;
        return point;
    }
    // The scan's answer is the one entry with at(point) >= d and at(point - 1) < d (or point 0, or the
    // last entry when d lies beyond the table). The last answer and its successor are tried first.
    const auto answers = [&](int point) {
        return point >= 0 && point <= last && (point == last || at(point) >= d) && (point == 0 || at(point - 1) < d);
    };
    if (answers(lastPoint_)) return lastPoint_;
    if (answers(lastPoint_ + 1)) return ++lastPoint_;
    // A start from the bucket, corrected both ways, so that rounding in the bucket arithmetic can never
    // change the answer.
    const int buckets = static_cast<int>(bucketStart_.size());
    const float scaled = d * bucketScale_;
    int bucket = scaled >= static_cast<float>(buckets) ? buckets - 1 : static_cast<int>(std::max(scaled, 0.0f));
    // Within the bucket a bisection, so that crowded buckets (many short segments) stay cheap too.
    const int high = std::min(bucket + 1 < buckets ? bucketStart_[static_cast<std::size_t>(bucket) + 1] : last, last);
    const int low = std::min(bucketStart_[static_cast<std::size_t>(bucket)], high);
    int point =
        static_cast<int>(std::lower_bound(entries_.begin() + low, entries_.begin() + high, d,
                                          [](const Entry& entry, float value) { return entry.distance < value; }) -
                         entries_.begin());
    while (point > 0 && at(point - 1) >= d) --point;
    while (point < last && at(point) < d) ++point;
    lastPoint_ = point;
    return point;
}

inline Vector3 BigWaypointCircuit::CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float i) {
    Vector3 a = 2.0f * p1;
    Vector3 b = ((-p0) + p2) * i;
    Vector3 c = a + b;
    Vector3 e = ((((2.0f * p0) - (5.0f * p1)) + (4.0f * p2)) - p3) * i * i;
    Vector3 f = c + e;
    Vector3 g = ((((-p0) + (3.0f * p1)) - (3.0f * p2)) + p3) * i * i * i;
    return 0.5f * (f + g);
}

Vector3 BigWaypointCircuit::GetRoutePosition(float dist) {
    if (numPoints_ < 2 || entries_.empty()) return Vector3::Zero();
    if (length_ == 0.0f) length_ = distances_.back();
    float d = 0.0f;
    // A ring of length 0 and a non-finite distance both take distance 0 instead of NaN.
    if (length_ != 0.0f && std::isfinite(dist) && std::isfinite(length_)) d = Mathf::Repeat(dist, length_);
    if (std::isnan(d)) d = 0.0f;

    const int point = FindSegment(d);
    // 0 <= point <= n, so each wrap below is a single step (the same numbers as the remainders, without a
    // division each).
    const int n = numPoints_;
    p2n_ = point;
    p1n_ = point == 0 ? n - 1 : point - 1;
    const auto entry = [this](int k) -> const Entry& { return entries_[static_cast<std::size_t>(k)]; };
    i_ = Mathf::InverseLerp(entry(p1n_).distance, entry(p2n_).distance, d);
    if (smoothRoute) {
        p3n_ = point + 1 >= n ? point + 1 - n : point + 1;
        p0n_ = point >= 2 ? point - 2 : point - 2 + n;
        p2n_ = point == n ? 0 : point;
        P0_ = entry(p0n_).point;
        P1_ = entry(p1n_).point;
        P2_ = entry(p2n_).point;
        P3_ = entry(p3n_).point;
        return CatmullRom(P0_, P1_, P2_, P3_, i_);
    }
    return Vector3::Lerp(entry(p1n_).point, entry(p2n_).point, i_);
}

RoutePoint BigWaypointCircuit::GetRoutePoint(float dist) {
    Vector3 here = GetRoutePosition(dist);
    Vector3 ahead = GetRoutePosition(dist + 0.1f);
    return RoutePoint(here, (ahead - here).Normalized());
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
