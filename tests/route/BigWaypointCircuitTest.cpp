#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "platform/engine/GizmoSink.h"
#include "platform/math/Mathf.h"
#include "route/BigWaypointCircuit.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A circuit on a fresh scene with waypoints at the given places, created by one frame.
class CircuitFixture {
public:
    CircuitFixture(std::vector<Vector3> places, bool keepOrder = true, bool smooth = true) {
        Scene& scene = f.EmptyScene();
        GameObject& route = scene.CreateObject("Route");
        circuit = &route.AddComponent<BigWaypointCircuit>();
        circuit->direction = keepOrder;
        circuit->smoothRoute = smooth;
        for (std::size_t k = 0; k < places.size(); ++k) {
            GameObject& waypoint = scene.CreateObject("WP" + std::to_string(k));
            waypoint.transform().SetParent(&route.transform(), false);
            waypoint.transform().SetLocalPosition(places[k]);
            circuit->waypointList.items.push_back(&waypoint.transform());
        }
        f.Frame();
    }
    test::EngineFixture f;
    BigWaypointCircuit* circuit = nullptr;
};

// A square of side 10 (ring length 40) with a bump in height on one corner.
std::vector<Vector3> Square() { return {{0, 0, 0}, {10, 0, 0}, {10, 2, 10}, {0, 0, 10}}; }

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(BigWaypointCircuit, CachesPositionsAndRunningChordDistances) {
    CircuitFixture c(Square());
    const float diagonal = std::sqrt(100.0f + 4.0f);
    ASSERT_EQ(c.circuit->distances().size(), 5u);
    EXPECT_FLOAT_EQ(c.circuit->distances()[1], 10.0f);
    EXPECT_FLOAT_EQ(c.circuit->distances()[2], 10.0f + diagonal);
    EXPECT_FLOAT_EQ(c.circuit->distances()[4], 10.0f + 2 * diagonal + 10.0f);
    EXPECT_EQ(c.circuit->points()[4], c.circuit->points()[0]);
    EXPECT_FLOAT_EQ(c.circuit->Length(), 0.0f);  // filled by the first query
    c.circuit->GetRoutePosition(1.0f);
    EXPECT_FLOAT_EQ(c.circuit->Length(), c.circuit->distances()[4]);
}

TEST(BigWaypointCircuit, WrapsAtZeroLengthAndMinusLengthToWaypointZero) {
    for (bool smooth : {true, false}) {
        CircuitFixture c(Square(), true, smooth);
        float length = c.circuit->distances().back();
        for (float d : {0.0f, length, -length, 2 * length}) ExpectNear(c.circuit->GetRoutePosition(d), {0, 0, 0});
        // -1 wraps onto the closing segment, the same point as Length - 1.
        ExpectNear(c.circuit->GetRoutePosition(-1.0f), c.circuit->GetRoutePosition(length - 1.0f));
        ExpectNear(c.circuit->GetRoutePosition(-1.0f - 3 * length), c.circuit->GetRoutePosition(length - 1.0f), 1e-3f);
    }
}

TEST(BigWaypointCircuit, AWaypointsOwnDistanceGivesThatWaypoint) {
    for (bool smooth : {true, false}) {
        CircuitFixture c(Square(), true, smooth);
        auto places = Square();
        for (std::size_t k = 0; k < places.size(); ++k)
            ExpectNear(c.circuit->GetRoutePosition(c.circuit->distances()[k]), places[k]);
    }
}

TEST(BigWaypointCircuit, StraightRouteLiesOnTheChordsAndClosesFromTheLastWaypoint) {
    CircuitFixture c(Square(), true, false);
    ExpectNear(c.circuit->GetRoutePosition(5.0f), {5, 0, 0});
    float length = c.circuit->distances().back();
    ExpectNear(c.circuit->GetRoutePosition(length - 2.5f), {0, 0, 2.5f});
}

TEST(BigWaypointCircuit, TwoWaypointsEaseAlongTheLineAndBack) {
    CircuitFixture c({{0, 0, 0}, {10, 0, 0}});
    for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) {
        float ease = 3 * t * t - 2 * t * t * t;
        ExpectNear(c.circuit->GetRoutePosition(10.0f * t), {10.0f * ease, 0, 0});
        ExpectNear(c.circuit->GetRoutePosition(10.0f + 10.0f * t), {10.0f - 10.0f * ease, 0, 0});
    }
}

TEST(BigWaypointCircuit, ReverseKeepsWaypointZeroAndReversesTheRest) {
    CircuitFixture forward(Square(), true);
    CircuitFixture reversed(Square(), false);
    auto names = [](const BigWaypointCircuit& circuit) {
        std::string text;
        for (Transform* t : circuit.Waypoints()) text += t->gameObject().name() + " ";
        return text;
    };
    EXPECT_EQ(names(*forward.circuit), "WP0 WP1 WP2 WP3 ");
    EXPECT_EQ(names(*reversed.circuit), "WP0 WP3 WP2 WP1 ");
    EXPECT_EQ(reversed.circuit->WaypointsTmp()[0], nullptr);
    EXPECT_EQ(reversed.circuit->WaypointsTmp().size(), 15000u);
    ExpectNear(reversed.circuit->GetRoutePosition(reversed.circuit->distances()[1]), {0, 0, 10});
}

TEST(BigWaypointCircuit, DirectionNearTheEndPointsToTheStart) {
    CircuitFixture c(Square(), true, false);
    float length = c.circuit->distances().back();
    RoutePoint point = c.circuit->GetRoutePoint(length - 0.05f);
    // The secant runs over the end of the ring, from 0.05 before waypoint 0 to 0.05 after it.
    ExpectNear(point.position, {0, 0, 0.05f});
    ExpectNear(point.direction, Vector3(0.05f, 0, -0.05f).Normalized());
    EXPECT_NEAR(point.direction.Magnitude(), 1.0f, 1e-5f);
}

// Distances wrap into the ring with the formula t - floor(t / length) * length (clamped); the shortcut for a
// distance already inside the ring must give the very same bits, also where t / length rounds up to 1.
TEST(BigWaypointCircuit, WrappingADistanceGivesTheFormulasBitsAlsoNearTheEnds) {
    auto formula = [](float t, float length) {
        return Mathf::Clamp(t - std::floor(t / length) * length, 0.0f, length);
    };
    std::vector<float> lengths = {1.0f, 3.0f, 4711.9f, 23381.0f, 1.0e6f};
    for (float length : lengths) {
        std::vector<float> ts = {0.0f,
                                 -0.0f,
                                 1e-30f,
                                 0.5f * length,
                                 std::nextafter(length, 0.0f),
                                 std::nextafter(std::nextafter(length, 0.0f), 0.0f),
                                 length,
                                 std::nextafter(length, 2.0f * length),
                                 -1e-3f,
                                 -length,
                                 7.25f * length,
                                 -3.5f * length};
        for (float t : ts) {
            const float expected = formula(t, length), actual = Mathf::Repeat(t, length);
            EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << t << " in " << length;
            EXPECT_EQ(expected, actual) << t << " in " << length;
        }
    }
}

// The route as the plain scan from entry 0 answers it, from the circuit's own tables: the reference that the
// indexed query must match bit for bit.
Vector3 ScannedPosition(const BigWaypointCircuit& circuit, float dist) {
    const auto& table = circuit.distances();
    const auto& points = circuit.points();
    const int n = circuit.numPoints();
    const int last = static_cast<int>(table.size()) - 1;
    float d = Mathf::Repeat(dist, table.back());
    int point = 0;
    while (point < last && table[point] < d) ++point;
    const int p1 = (point - 1 + n) % n, p2 = point % n, p3 = (point + 1) % n, p0 = (point - 2 + n) % n;
    const float i = Mathf::InverseLerp(table[p1], table[point], d);
    if (!circuit.smoothRoute) return Vector3::Lerp(points[p1], points[point], i);
    const Vector3 a = points[p0], b = points[p1], c = points[p2], e = points[p3];
    const Vector3 f = (2.0f * b + (-a + c) * i) + (((2.0f * a - 5.0f * b) + 4.0f * c) - e) * i * i;
    return 0.5f * (f + (((-a + 3.0f * b) - 3.0f * c) + e) * i * i * i);
}

void ExpectSame(Vector3 got, Vector3 expected, float dist) {
    ASSERT_TRUE(got.x == expected.x && got.y == expected.y && got.z == expected.z)
        << "at " << dist << ": (" << got.x << ", " << got.y << ", " << got.z << ") instead of (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

// Every answer of the circuit, position and route point, against the plain scan at each distance asked.
void ExpectScansAnswers(BigWaypointCircuit& circuit, const std::vector<float>& asked) {
    for (float d : asked) {
        ExpectSame(circuit.GetRoutePosition(d), ScannedPosition(circuit, d), d);
        RoutePoint point = circuit.GetRoutePoint(d);
        Vector3 here = ScannedPosition(circuit, d);
        ExpectSame(point.position, here, d);
        ExpectSame(point.direction, (ScannedPosition(circuit, d + 0.1f) - here).Normalized(), d);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Every waypoint's distance and one float step either side (also 0.1 before each, where the second place of a
// route point lands on the entry), in route order, backwards and shuffled (so the remembered segment is
// sometimes right and mostly wrong), around the end of the ring, and at random distances on and off the ring.
std::vector<float> DistancesToAsk(const BigWaypointCircuit& circuit, unsigned seed) {
    const auto& table = circuit.distances();
    const float down = -std::numeric_limits<float>::infinity(), up = std::numeric_limits<float>::infinity();
    std::vector<float> asked;
    for (float entry : table)
        for (float d : {entry, entry - 0.1f})
            for (float near : {d, std::nextafter(d, down), std::nextafter(d, up)}) asked.push_back(near);
    std::vector<float> order = asked;
    order.insert(order.end(), asked.rbegin(), asked.rend());
    std::mt19937 random(seed);
    std::shuffle(asked.begin(), asked.end(), random);
    order.insert(order.end(), asked.begin(), asked.end());
    const float length = table.back();
    for (float d : {length - 0.1f, length - 0.05f, std::nextafter(length, down), -0.05f, -0.0f, -1e-30f,
                    std::nextafter(length, up), 7.5f * length, -3.25f * length, 1e30f, -1e30f})
        order.push_back(d);
    std::uniform_real_distribution<float> any(-length, 3.0f * length);
    for (int k = 0; k < 2000; ++k) order.push_back(any(random));
    return order;
}

// An oval of `count` waypoints with every fifth pushed in or out, and with three equal places (zero-length
// segments: equal entries in the table).
std::vector<Vector3> WobblyRing(int count) {
    std::vector<Vector3> ring;
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<float> wobble(0.2f, 1.8f);
    for (int k = 0; k < count; ++k) {
        float a = k * 6.2831853f / static_cast<float>(count);
        float r = 500.0f * (k % 5 == 0 ? wobble(random) : 1.0f);
        ring.push_back({r * std::cos(a), 20 * std::sin(3 * a), 400 * std::sin(a)});
    }
    if (count > 5) ring[3] = ring[5] = ring[4];
    return ring;
}

// A track as GPS records it: clusters of points centimetres apart (many to a bucket, and segments shorter
// than the 0.1 a route point looks ahead), long straights between them (many empty buckets), runs of one
// place repeated.
std::vector<Vector3> UnevenRing() {
    std::vector<Vector3> ring;
    Vector3 at{0, 0, 0};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> turn(-0.3f, 0.3f);
    float heading = 0.0f;
    for (int cluster = 0; cluster < 12; ++cluster) {
        for (int k = 0; k < 150; ++k) {
            const float step = k % 25 == 0 ? 0.0f : 0.004f * static_cast<float>(1 + k % 7);
            heading += turn(random) * 0.1f;
            at = at + Vector3(std::cos(heading), 0.001f * static_cast<float>(k % 3), std::sin(heading)) * step;
            ring.push_back(at);
        }
        heading += 0.5236f;
        at = at + Vector3(std::cos(heading), 0.0f, std::sin(heading)) * 400.0f;
    }
    return ring;
}

struct RingCase {
    std::string name;
    std::vector<Vector3> places;
    bool keepOrder = true;
};

// Rings of every shape the search meets: the smallest ones (where the ring's end is every segment's
// neighbour), even and wobbly ones up to 15,000 waypoints, an uneven track, and reversed ones; each smooth and
// straight, each against the plain scan bit for bit.
TEST(BigWaypointCircuit, IndexedQueryGivesExactlyThePlainScansAnswers) {
    const std::vector<RingCase> rings = {
        {"two waypoints", {{0, 0, 0}, {10, 0, 0}}},
        {"three waypoints", {{0, 0, 0}, {10, 1, 0}, {4, 0, 7}}},
        {"three waypoints reversed", {{0, 0, 0}, {10, 1, 0}, {4, 0, 7}}, false},
        {"seven wobbly", WobblyRing(7)},
        {"300 wobbly", WobblyRing(300)},
        {"300 wobbly reversed", WobblyRing(300), false},
        {"15000 wobbly", WobblyRing(15000)},
        {"uneven track", UnevenRing()},
        {"uneven track reversed", UnevenRing(), false},
    };
    for (const RingCase& ring : rings) {
        for (bool smooth : {true, false}) {
            SCOPED_TRACE(ring.name + (smooth ? ", smooth" : ", straight"));
            CircuitFixture c(ring.places, ring.keepOrder, smooth);
            ExpectScansAnswers(*c.circuit, DistancesToAsk(*c.circuit, static_cast<unsigned>(ring.places.size())));
            if (HasFatalFailure()) return;
        }
    }
}

// A distance that is not finite takes distance 0, so the position there is the scan's at 0, and a route
// point there has no direction (both of its places are that one).
TEST(BigWaypointCircuit, NonFiniteDistancesGiveThePlaceAtZero) {
    CircuitFixture c(WobblyRing(300));
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : {std::nanf(""), inf, -inf}) {
        SCOPED_TRACE(d);
        const Vector3 start = ScannedPosition(*c.circuit, 0.0f);
        ExpectSame(c.circuit->GetRoutePosition(d), start, d);
        const RoutePoint point = c.circuit->GetRoutePoint(d);
        ExpectSame(point.position, start, d);
        EXPECT_EQ(point.direction.x, 0.0f);
        EXPECT_EQ(point.direction.y, 0.0f);
        EXPECT_EQ(point.direction.z, 0.0f);
    }
    // The largest float: the place 0.1 on is the same float, also wrapped as one.
    const float largest = std::numeric_limits<float>::max();
    ExpectSame(c.circuit->GetRoutePoint(largest).position, ScannedPosition(*c.circuit, largest), largest);
}

TEST(BigWaypointCircuit, OddInputsStayDefined) {
    CircuitFixture c(Square());
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : {std::nanf(""), inf, -inf}) ExpectNear(c.circuit->GetRoutePosition(d), {0, 0, 0});
    Vector3 huge = c.circuit->GetRoutePosition(1e30f);
    EXPECT_TRUE(std::isfinite(huge.x) && std::isfinite(huge.y) && std::isfinite(huge.z));

    // Fewer than two waypoints, and a query before creation: the zero vector.
    CircuitFixture single({{3, 4, 5}});
    ExpectNear(single.circuit->GetRoutePosition(1.0f), {0, 0, 0});
    BigWaypointCircuit uncreated;
    ExpectNear(uncreated.GetRoutePosition(5.0f), {0, 0, 0});
    EXPECT_EQ(uncreated.GetRoutePoint(5.0f).direction, Vector3::Zero());

    // All waypoints at one place: a ring of length 0 gives that place for every distance.
    CircuitFixture point({{2, 1, 2}, {2, 1, 2}, {2, 1, 2}});
    for (float d : {0.0f, 5.0f, -3.0f}) ExpectNear(point.circuit->GetRoutePosition(d), {2, 1, 2});
    EXPECT_EQ(point.circuit->Length(), 0.0f);
}

TEST(BigWaypointCircuit, UnsetWaypointsAreSkippedAndQueriesStayInTheTable) {
    test::EngineFixture f;
    Scene& scene = f.EmptyScene();
    GameObject& route = scene.CreateObject("Route");
    auto& circuit = route.AddComponent<BigWaypointCircuit>();
    circuit.direction = true;
    std::vector<Vector3> places = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (k == 2) {
            circuit.waypointList.items.push_back(nullptr);
            continue;
        }
        GameObject& wp = scene.CreateObject("WP" + std::to_string(k));
        wp.transform().SetPosition(places[k]);
        circuit.waypointList.items.push_back(&wp.transform());
    }
    f.Frame();
    EXPECT_EQ(circuit.distances()[2], 0.0f);  // skipped pair
    for (float d = -50.0f; d < 80.0f; d += 3.7f) {
        Vector3 p = circuit.GetRoutePosition(d);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    }
    // The table is no longer non-decreasing: the plain scan's answers, whatever they are.
    ExpectScansAnswers(circuit, DistancesToAsk(circuit, 3));
}

TEST(BigWaypointCircuit, GizmosDrawTheCurveInTheSelectionColour) {
    CircuitFixture smooth(Square());
    smooth.circuit->editorVisualisationSubsteps = 100;
    GizmoSink sink;
    smooth.circuit->OnDrawGizmos(sink, true);
    ASSERT_GE(sink.lines().size(), 100u);
    EXPECT_EQ(sink.lines().front().color, Color::Yellow());
    ExpectNear(sink.lines().back().to, {0, 0, 0});

    CircuitFixture straight(Square(), true, false);
    GizmoSink chords;
    straight.circuit->OnDrawGizmos(chords, false);
    ASSERT_EQ(chords.lines().size(), 4u);
    EXPECT_EQ(chords.lines()[0].color, Color(1, 1, 0, 0.5f));
    ExpectNear(chords.lines()[3].to, {0, 0, 0});

    // A step count that would never finish the loop draws a bounded curve.
    smooth.circuit->editorVisualisationSubsteps = 0;
    GizmoSink bounded;
    smooth.circuit->OnDrawGizmos(bounded, false);
    EXPECT_LE(bounded.lines().size(), 3u);
}

}  // namespace
}  // namespace velmora
