// Cost of route queries: GetRoutePoint against a plain scan from entry 0 over the same table (the same
// wrap and the same curve), on rings of 10, 1,000, 15,000 and 100,000 waypoints at random distances; their
// ratio (target: at least 100 at 15,000 waypoints) and the growth of the query from 1,000 waypoints (target:
// flat); the same along the route as a rider asks (increasing distances, the last segment answers), also for
// the position alone and on routes whose waypoints keep a GPS track's spacing as they grow in number; and one
// frame of the progress tracker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/math/Mathf.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

struct Ring {
    // `count` waypoints on an ellipse of about 4.7 km, or, with a `spacing`, on one that long a waypoint (a
    // route as a GPS track gives it, longer with more waypoints).
    explicit Ring(int count, float spacing = 0.0f) {
        const float scale = spacing > 0.0f ? spacing * static_cast<float>(count) / 4712.0f : 1.0f;
        Scene& scene = fixture.EmptyScene();
        GameObject& route = scene.CreateObject("Route");
        circuit = &route.AddComponent<BigWaypointCircuit>();
        circuit->direction = true;
        for (int k = 0; k < count; ++k) {
            float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(count);
            GameObject& wp = scene.CreateObject("WP");
            wp.transform().SetPosition(
                {scale * 800.0f * std::cos(a), 30.0f * std::sin(3 * a), scale * 700.0f * std::sin(a)});
            circuit->waypointList.items.push_back(&wp.transform());
        }
        bike = &scene.CreateObject("Bike");
        tracker = &bike->AddComponent<BigWaypointProgressTracker>();
        tracker->circuit = circuit;
        fixture.Frame();
        circuit->GetRoutePosition(0.0f);
        std::mt19937 random(42);
        std::uniform_real_distribution<float> any(-circuit->Length(), 2 * circuit->Length());
        for (auto& d : queries) d = any(random);
        // From the start of the second lap on, as a rider's progress grows (so the distances wrap), 0.15 on
        // each time: about 10 m/s at 72 frames a second.
        for (std::size_t k = 0; k < along.size(); ++k) along[k] = circuit->Length() + 0.15f * static_cast<float>(k);
    }

    // The reference: the segment search as a scan from entry 0, the same wrap and the same curve.
    RoutePoint ScanRoutePoint(float dist) const {
        auto position = [&](float t) {
            const auto& table = circuit->distances();
            const auto& points = circuit->points();
            const int n = circuit->numPoints();
            float d = Mathf::Repeat(t, circuit->Length());
            int point = 0;
            while (table[point] < d) ++point;
            int p1 = (point - 1 + n) % n, p2 = point % n, p3 = (point + 1) % n, p0 = (point - 2 + n) % n;
            float i = Mathf::InverseLerp(table[p1], table[point], d);
            Vector3 a = points[p0], b = points[p1], c = points[p2], e = points[p3];
            return 0.5f * ((2.0f * b) + (-a + c) * i + (2.0f * a - 5.0f * b + 4.0f * c - e) * i * i +
                           (-a + 3.0f * b - 3.0f * c + e) * i * i * i);
        };
        Vector3 here = position(dist);
        return RoutePoint(here, (position(dist + 0.1f) - here).Normalized());
    }

    test::EngineFixture fixture;
    BigWaypointCircuit* circuit = nullptr;
    GameObject* bike = nullptr;
    BigWaypointProgressTracker* tracker = nullptr;
    std::vector<float> queries = std::vector<float>(4096);
    std::vector<float> along = std::vector<float>(4096);
};

Ring& RingOf(int count, float spacing = 0.0f) {
    static std::map<std::pair<int, float>, std::unique_ptr<Ring>> rings;
    auto& ring = rings[{count, spacing}];
    if (!ring) ring = std::make_unique<Ring>(count, spacing);
    return *ring;
}

// Waypoints 1.5 m apart, as a GPS track has them: 100,000 of them are a 150 km route.
constexpr float TrackSpacing = 1.5f;

void BM_GetRoutePoint(benchmark::State& state) {
    Ring& ring = RingOf(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.circuit->GetRoutePoint(ring.queries[k++ & 4095]));
    }
}
BENCHMARK(BM_GetRoutePoint)->Arg(10)->Arg(1000)->Arg(15000)->Arg(100000);

void BM_GetRoutePointAlongRoute(benchmark::State& state) {
    Ring& ring = RingOf(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.circuit->GetRoutePoint(ring.along[k++ & 4095]));
    }
}
BENCHMARK(BM_GetRoutePointAlongRoute)->Arg(10)->Arg(1000)->Arg(15000)->Arg(100000);

// The position alone, as the waypoint follower pushes its carrot along and the tracker places its target.
void BM_GetRoutePositionAlongRoute(benchmark::State& state) {
    Ring& ring = RingOf(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.circuit->GetRoutePosition(ring.along[k++ & 4095]));
    }
}
BENCHMARK(BM_GetRoutePositionAlongRoute)->Arg(10)->Arg(1000)->Arg(15000)->Arg(100000);

void BM_PlainScanReference(benchmark::State& state) {
    Ring& ring = RingOf(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.ScanRoutePoint(ring.queries[k++ & 4095]));
    }
}
BENCHMARK(BM_PlainScanReference)->Arg(10)->Arg(1000)->Arg(15000);

// Nanoseconds a query, over the given distances (the ring's random ones or those along the route).
template <class Query>
double NanosecondsPerQuery(const std::vector<float>& distances, Query query, int rounds) {
    auto begin = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (float d : distances) benchmark::DoNotOptimize(query(d));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return seconds * 1e9 / (static_cast<double>(rounds) * static_cast<double>(distances.size()));
}

// The indexed query against the plain scan at the ring's size, and against itself at 1,000 waypoints.
void BM_RouteQueryRatio(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Ring& ring = RingOf(count);
    Ring& small = RingOf(1000);
    const auto indexedQuery = [](Ring& on) { return [&on](float d) { return on.circuit->GetRoutePoint(d); }; };
    for (auto _ : state) {
        const double indexed = NanosecondsPerQuery(ring.queries, indexedQuery(ring), 50);
        const double atThousand = NanosecondsPerQuery(small.queries, indexedQuery(small), 50);
        const double along = NanosecondsPerQuery(ring.along, indexedQuery(ring), 50);
        const double alongAtThousand = NanosecondsPerQuery(small.along, indexedQuery(small), 50);
        state.counters["indexed_ns"] = indexed;
        state.counters["growth_from_1000"] = indexed / atThousand;
        state.counters["along_ns"] = along;
        state.counters["along_growth_from_1000"] = along / alongAtThousand;
        // Along a route whose waypoints keep their spacing as they grow in number (the ring above packs more
        // of them into the same 4.7 km, 5 cm apart at 100,000, so that a rider passes several a frame).
        Ring& track = RingOf(count, TrackSpacing);
        Ring& smallTrack = RingOf(1000, TrackSpacing);
        const double alongTrack = NanosecondsPerQuery(track.along, indexedQuery(track), 50);
        const double alongTrackAtThousand = NanosecondsPerQuery(smallTrack.along, indexedQuery(smallTrack), 50);
        state.counters["track_along_ns"] = alongTrack;
        state.counters["track_along_growth_from_1000"] = alongTrack / alongTrackAtThousand;
        if (count <= 15000) {
            const double scan = NanosecondsPerQuery(
                ring.queries, [&](float d) { return ring.ScanRoutePoint(d); }, 1);
            state.counters["scan_ns"] = scan;
            state.counters["scan_over_indexed"] = scan / indexed;
            if (count == 15000) state.counters["ratio_to_target"] = scan / indexed / 100.0;
        }
    }
}
BENCHMARK(BM_RouteQueryRatio)->Arg(1000)->Arg(15000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrackerFrame(benchmark::State& state) {
    Ring& ring = RingOf(1000);
    float d = 0.0f;
    for (auto _ : state) {
        d += 0.2f;
        ring.bike->transform().SetPosition(ring.circuit->GetRoutePosition(d));
        ring.tracker->OnUpdate();
    }
}
BENCHMARK(BM_TrackerFrame);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
