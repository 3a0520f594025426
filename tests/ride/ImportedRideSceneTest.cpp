#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/bullet/MeshCollider.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/ImportedRideScene.h"
#include "ride/RideTerrain.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "route/LocalProjection.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

nlohmann::json BuiltInRide() {
    std::ifstream in(ResolveScenePath("Scenes/main_sceneWrk"));
    return nlohmann::json::parse(in);
}

ImportedRoute RouteThrough(const std::vector<Vector3>& places, GeographicPosition origin) {
    LocalProjection projection(origin);
    GpxTrack track;
    for (Vector3 p : places) track.points.push_back(projection.ToGeographic(p));
    return ShapeRoute(track, {}, "test.gpx");
}

// The scene ridden headless on the real ground, fast (level 10), by one engine a test.
class ImportedRide {
public:
    explicit ImportedRide(const ImportedRoute& route) : f(DateTime(2024, 5, 1, 10, 5, 0), 72.0f) {
        AudioOutput::SetHeadless(true);
        Target::ResetForTests();
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
        f.engine->SetRandomSeed(3);
        document = MakeImportedRideScene(BuiltInRide(), route, "Col", "a test");
        f.engine->scenes().SetNextScene(
            BuildScene(document, "main_sceneWrk", "test.gpx", f.registry,
                       {SceneOverride::Parse("Bike.BicycleSplineController.speedIndex=10")}));
        f.Frame();
        bike = f.scene().Find("Bike");
        circuit = f.scene().Find("Route")->GetComponent<BigWaypointCircuit>();
        terrain = f.scene().FindComponent<RideTerrain>();
    }
    test::EngineFixture f;
    nlohmann::json document;
    GameObject* bike = nullptr;
    BigWaypointCircuit* circuit = nullptr;
    RideTerrain* terrain = nullptr;
};

TEST(ImportedRideScene, TheRouteReplacesTheBuiltInOneWithItsOriginAndTheStartOnWaypointZero) {
    const GeographicPosition origin{46.2, 7.3, 650.0};
    ImportedRoute route = RouteThrough({{0, 0, 0}, {600, 0, 0}, {600, 10, 600}, {0, 10, 600}}, origin);
    ImportedRide ride(route);
    ASSERT_TRUE(ride.bike && ride.circuit && ride.terrain);
    EXPECT_EQ(ride.document["name"], "Col");
    EXPECT_EQ(ride.circuit->Waypoints().size(), route.waypoints.size());
    ASSERT_TRUE(ride.circuit->geographicOrigin.has_value());
    EXPECT_EQ(*ride.circuit->geographicOrigin, origin);
    EXPECT_EQ(ride.circuit->Waypoints()[0]->position(), Vector3::Zero());
    // The old waypoints are gone, the boat is put away, the lake lies under the land.
    std::size_t waypoints = 0;
    for (const auto& object : ride.f.scene().objects()) waypoints += object->name().rfind("WP", 0) == 0;
    EXPECT_EQ(waypoints, route.waypoints.size());
    EXPECT_FALSE(ride.f.scene().Find("Lake Boat")->activeSelf());
    EXPECT_LT(ride.f.scene().Find("Water")->transform().position().y, -100.0f);
    // Bike and finish line stand on waypoint 0, facing waypoint 1 (east).
    for (const char* name : {"Bike", "FinishLine"}) {
        Transform& start = ride.f.scene().Find(name)->transform();
        EXPECT_LT(start.position().Magnitude(), 0.5f) << name;
        EXPECT_GT(Vector3::Dot(start.forward(), Vector3::Right()), 0.99f) << name;
    }
    // The terrain covers the ring with room to spare.
    Vector3 corner = ride.f.scene().Find("Terrain")->transform().position();
    EXPECT_LT(corner.x, -400.0f);
    EXPECT_GT(corner.x + ride.terrain->size, 1000.0f);
    EXPECT_LT(corner.z, -400.0f);
    EXPECT_GT(corner.z + ride.terrain->size, 1000.0f);
}

TEST(ImportedRideScene, AClimbOutAndBackIsRiddenOnOneRoadWithTheLandAroundItsHeights) {
    // 1.5 km up 240 m, not back to the start: out and back.
    ImportedRoute route = RouteThrough({{0, 0, 0}, {0, 120, 750}, {300, 240, 1400}}, {45.9, 6.9, 1000.0});
    ASSERT_TRUE(route.outAndBack);
    ImportedRide ride(route);
    ASSERT_TRUE(ride.bike && ride.circuit && ride.terrain);
    EXPECT_EQ(ride.terrain->roadEndWaypoint, static_cast<int>(route.turnWaypoint));
    EXPECT_EQ(ride.terrain->roadStartWaypoint, static_cast<int>(route.returnWaypoint));
    // The road is laid once: no part of it lies on another (a strip laid twice would have twice the vertices).
    const auto& road = ride.terrain->roadVertices();
    EXPECT_LT(road.size(), static_cast<std::size_t>(1.2 * route.ringLength / ride.terrain->roadStep));
    // Land beside the top of the climb sits near the road's height there, not at a fixed base height.
    EXPECT_NEAR(ride.terrain->HeightAt(59.0f, 1117.0f), 180.0f, 40.0f);
    EXPECT_NEAR(ride.terrain->HeightAt(75.0f, 375.0f), 60.0f, 40.0f);

    // Ridden to the top and back down: the bike stays on the road's height all the way.
    GameObject& bike = *ride.bike;
    auto* tracker = bike.GetComponent<BigWaypointProgressTracker>();
    float highest = -1e9f, worstDrop = 0.0f;
    for (int frame = 0; frame < 72 * 60 * 8 && tracker->progressDistance() < route.ringLength - 50.0f; ++frame) {
        ride.f.Frame();
        Vector3 p = bike.transform().position();
        highest = std::max(highest, p.y);
        Vector3 q = ride.circuit->GetRoutePosition(tracker->progressDistance());
        worstDrop = std::max(worstDrop, std::fabs(p.y - q.y));
    }
    EXPECT_GT(tracker->progressDistance(), route.ringLength - 50.0f);
    EXPECT_NEAR(highest, 240.0f, 3.0f);
    EXPECT_LT(worstDrop, 3.0f);
}

TEST(ImportedRideScene, RefusesABaseSceneWithoutTheObjectsItChanges) {
    ImportedRoute route = RouteThrough({{0, 0, 0}, {300, 0, 0}, {300, 0, 300}}, {45.0, 7.0, 0.0});
    nlohmann::json base = BuiltInRide();
    auto& objects = base["objects"];
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if ((*it)["name"] == "Terrain") {
            objects.erase(it);
            break;
        }
    try {
        MakeImportedRideScene(base, route, "x", "");
        ADD_FAILURE() << "made a ride without terrain";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the ride scene has no object \"Terrain\"");
    }
}

}  // namespace
}  // namespace velmora
