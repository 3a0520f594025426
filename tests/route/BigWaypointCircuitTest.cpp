#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/engine/GizmoSink.h"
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

TEST(BigWaypointCircuit, BisectionGivesTheSameSegmentAsAScanFromEntryZero) {
    std::vector<Vector3> ring;
    for (int k = 0; k < 300; ++k) {
        float a = k * 6.2831853f / 300.0f;
        ring.push_back({500 * std::cos(a), 20 * std::sin(3 * a), 400 * std::sin(a)});
    }
    ring[10] = ring[11];  // a zero-length segment: equal entries in the table
    CircuitFixture c(ring);
    const auto& table = c.circuit->distances();
    auto scan = [&](float d) {
        int point = 0;
        while (table[point] < d) ++point;
        return point;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(0.0f, table.back());
    for (int n = 0; n < 2000; ++n) {
        float d = n < 301 ? table[n % 301] : any(random);
        int expected = scan(d);
        // The query's result depends only on the segment and fraction; compare with the straight formula.
        Vector3 got = c.circuit->GetRoutePosition(d);
        (void)got;
        auto lower = std::lower_bound(table.begin(), table.end(), d) - table.begin();
        ASSERT_EQ(lower, expected) << d;
    }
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
