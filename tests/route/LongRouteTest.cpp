#include <gtest/gtest.h>

#include <string>

#include "platform/engine/SceneLoader.h"
#include "system/AllComponents.h"

namespace velmora {
namespace {

// A square ring of four waypoints `side` metres apart, with the ride's ground along it.
std::string SquareRide(double side, double roadStep) {
    const std::string s = std::to_string(side);
    return R"({"objects": [
        {"name": "Route", "components": [{"type": "BigWaypointCircuit", "direction": true,
                                          "waypointList": {"items": ["A", "B", "C", "D"]}}]},
        {"name": "A", "position": [0, 0, 0]}, {"name": "B", "position": [)" +
           s + R"(, 0, 0]}, {"name": "C", "position": [)" + s + ", 0, " + s + R"(]},
        {"name": "D", "position": [0, 0, )" +
           s + R"(]},
        {"name": "Road", "components": [{"type": "MeshCollider"}]},
        {"name": "Terrain", "components": [{"type": "RideTerrain", "circuit": "Route", "road": "Road",
                                            "resolution": 9, "roadStep": )" +
           std::to_string(roadStep) + "}]}]}";
}

// A route the engine cannot ride or build (float distances too coarse, a road mesh past what Bullet can hold) is
// refused when the scene loads, naming the limit, instead of crashing inside Bullet or allocating without bound.
TEST(LongRoute, RoutesAndRoadsBeyondTheirLimitsAreRefusedAtLoadNamingTheLimit) {
    struct Case {
        const char* name;
        double side, roadStep;
        const char* mentions;  // empty: the scene loads
    };
    const Case cases[] = {
        {"a ring of 40 km with the default step", 10000, 2, ""},
        {"a ring of 240 km", 60000, 50,
         "component \"BigWaypointCircuit\": field \"waypointList\": the route is 240000 m long; a route may be at most "
         "200000 m"},
        {"a road of 1.6 million triangles", 40000, 0.2,
         "component \"RideTerrain\": field \"roadStep\": the road of 160000 m at a step of 0.20 m would have 1600000 "
         "triangles; it may have at most 1000000"},
        {"a waypoint 2000 km away", 2000000, 50, "field \"position\": value 2000000 must be at most 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto scene = LoadSceneText(SquareRide(c.side, c.roadStep), "long", "scenes/long.json", AllComponents());
            EXPECT_STREQ(c.mentions, "") << "scene accepted";
        } catch (const SceneError& error) {
            EXPECT_NE(std::string(c.mentions), "") << error.what();
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora
