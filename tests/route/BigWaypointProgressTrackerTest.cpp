#include <gtest/gtest.h>

#include <cmath>

#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A straight-chord square circuit of side 100 and a "Bike" object with a tracker on it.
class TrackerFixture {
public:
    explicit TrackerFixture(BigWaypointProgressTracker::ProgressStyle style, Vector3 bikeAt = {0, 0, 0}) {
        Scene& scene = f.EmptyScene();
        GameObject& route = scene.CreateObject("Route");
        circuit = &route.AddComponent<BigWaypointCircuit>();
        circuit->direction = true;
        circuit->smoothRoute = false;
        for (Vector3 p : {Vector3{0, 0, 0}, Vector3{100, 0, 0}, Vector3{100, 0, 100}, Vector3{0, 0, 100}}) {
            GameObject& wp = scene.CreateObject("WP");
            wp.transform().SetPosition(p);
            circuit->waypointList.items.push_back(&wp.transform());
        }
        bike = &scene.CreateObject("Bike");
        bike->transform().SetPosition(bikeAt);
        tracker = &bike->AddComponent<BigWaypointProgressTracker>();
        tracker->circuit = circuit;
        tracker->progressStyle = style;
    }
    test::EngineFixture f{DateTime(2024, 1, 1), 50.0f};
    BigWaypointCircuit* circuit;
    GameObject* bike;
    BigWaypointProgressTracker* tracker;
};

TEST(BigWaypointProgressTracker, CreatesItsTargetAndUsesTheFirstFrameSpeedEstimate) {
    TrackerFixture t(BigWaypointProgressTracker::SmoothAlongRoute, {30, 0, 0});
    t.f.Frame();
    ASSERT_NE(t.tracker->target, nullptr);
    EXPECT_EQ(t.tracker->target->gameObject().name(), "Bike Waypoint Target");
    // lastPosition starts at the origin: the estimate jumps to 30 / dt, lerped by dt -> 30.
    EXPECT_NEAR(t.tracker->speed(), 30.0f, 1e-3f);
    // Target: progress 0 + 5 + 0.1 * 30 = 8 along the first side.
    EXPECT_NEAR(t.tracker->target->position().x, 8.0f, 1e-3f);
    // The progress point at 0 lies behind the bike: half the 30 m gap is closed.
    EXPECT_NEAR(t.tracker->progressDistance(), 15.0f, 1e-3f);
    // Rotation faces along the route at the second look-ahead point.
    EXPECT_EQ(t.tracker->target->forward(), Vector3(1, 0, 0));
}

TEST(BigWaypointProgressTracker, SpeedEstimateRelaxesAndProgressNeverGoesBack) {
    TrackerFixture t(BigWaypointProgressTracker::SmoothAlongRoute, {0, 0, 0});
    t.f.Frame();
    for (int k = 0; k < 100; ++k) {
        t.bike->transform().SetPosition(t.bike->transform().position() + Vector3(0.2f, 0, 0));  // 10 m/s at 50 fps
        t.f.Frame();
    }
    EXPECT_GT(t.tracker->speed(), 8.0f);
    EXPECT_LT(t.tracker->speed(), 10.0f);
    float reached = t.tracker->progressDistance();
    EXPECT_GT(reached, 15.0f);
    for (int k = 0; k < 50; ++k) {
        t.bike->transform().SetPosition(t.bike->transform().position() - Vector3(0.4f, 0, 0));
        t.f.Frame();
        ASSERT_GE(t.tracker->progressDistance(), reached);
    }
    EXPECT_FLOAT_EQ(t.tracker->progressDistance(), reached);
}

TEST(BigWaypointProgressTracker, ObjectOnTheProgressPointMakesNoProgress) {
    TrackerFixture t(BigWaypointProgressTracker::SmoothAlongRoute, {0, 0, 0});
    t.f.Frames(5);
    EXPECT_EQ(t.tracker->progressDistance(), 0.0f);
}

TEST(BigWaypointProgressTracker, PointToPointMovesOneWaypointPerFrameAndWraps) {
    TrackerFixture t(BigWaypointProgressTracker::PointToPoint, {0, 0, 0});
    t.tracker->pointToPointThreshold = 1000.0f;  // always inside
    t.f.Frame();  // start puts the target on waypoint 0, then the first frame moves it on
    EXPECT_EQ(t.tracker->progressNum(), 1);
    EXPECT_EQ(t.tracker->target->position(), Vector3(100, 0, 0));
    t.f.Frames(3);
    EXPECT_EQ(t.tracker->progressNum(), 0);
    EXPECT_EQ(t.tracker->target->position(), Vector3(0, 0, 0));
    EXPECT_EQ(t.tracker->speed(), 0.0f);  // not estimated in this mode
}

TEST(BigWaypointProgressTracker, ResetReturnsProgressAndInPointToPointTheTarget) {
    TrackerFixture t(BigWaypointProgressTracker::PointToPoint, {50, 0, 0});
    t.tracker->pointToPointThreshold = 1000.0f;
    t.f.Frames(3);
    EXPECT_GT(t.tracker->progressDistance(), 0.0f);
    t.tracker->Reset();
    EXPECT_EQ(t.tracker->progressDistance(), 0.0f);
    EXPECT_EQ(t.tracker->progressNum(), 0);
    EXPECT_EQ(t.tracker->target->position(), Vector3(0, 0, 0));
}

TEST(BigWaypointProgressTracker, ProgressBeyondALapWrapsThroughTheCircuit) {
    TrackerFixture t(BigWaypointProgressTracker::SmoothAlongRoute, {0, 0, 0});
    t.f.Frame();
    // Ride one and a half laps by teleporting along the route in small steps.
    for (float d = 1.0f; d < 600.0f; d += 2.0f) {
        t.bike->transform().SetPosition(t.circuit->GetRoutePosition(d));
        t.f.Frame();
    }
    EXPECT_GT(t.tracker->progressDistance(), 400.0f);
    Vector3 p = t.tracker->progressPoint().position;
    EXPECT_LT((p - t.bike->transform().position()).Magnitude(), 10.0f);
}

// A ride continued after an interruption: the whole distance kept (laps taken out past the wrap distance, as the
// ride itself would), the object placed at the progress point, and no speed made of the jump.
TEST(BigWaypointProgressTracker, ContinuingARideKeepsItsDistanceAndTakesNoSpeedFromTheJump) {
    for (double travelled : {250.0, 262144.0 + 130.0, 1.0e7 + 50.0}) {
        SCOPED_TRACE(travelled);
        TrackerFixture t(BigWaypointProgressTracker::SmoothAlongRoute, {0, 0, 0});
        t.f.Frame();
        t.tracker->ContinueFrom(travelled);
        EXPECT_NEAR(t.tracker->travelledDistance(), travelled, 0.01);
        EXPECT_LT(t.tracker->progressDistance(), BigWaypointProgressTracker::WrapDistance);
        // On the 400 m square, 50 m past a lap lies on the first side, 130 m and 250 m on the second and third.
        const double along = std::fmod(travelled, 400.0);
        EXPECT_LT(
            (t.tracker->progressPoint().position - t.circuit->GetRoutePosition(static_cast<float>(along))).Magnitude(),
            0.05f);
        t.bike->transform().SetPosition(t.tracker->progressPoint().position);
        t.f.Frame();
        EXPECT_LT(t.tracker->speed(), 1.0f);
        EXPECT_GE(t.tracker->travelledDistance(), travelled - 1e-6);
    }
}

}  // namespace
}  // namespace velmora
