/*
 * Checks the conversion between latitude, longitude and elevation and local metres, with x east, y
 * up and z north of an origin. The first two tests use LocalProjection alone, against known degree
 * lengths and by going there and back. The last two go through BigWaypointCircuit, which places
 * its optional geographicOrigin at waypoint 0 and answers ToGeographic for world positions, and
 * which reads that origin from scene JSON.
 */
#include <gtest/gtest.h>

#include "route/BigWaypointCircuit.h"
#include "route/LocalProjection.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// Lengths of a degree at 45 degrees of latitude on the WGS 84 ellipsoid, from the usual tables.
constexpr double MetresPerDegreeLatitudeAt45 = 111132.95;
// Scaling the latitude length by cos 45 would give about 78583, which is 0.26 m off for a
// thousandth of a degree. The 0.02 m tolerance below therefore tells the ellipsoid from that
// shortcut.
constexpr double MetresPerDegreeLongitudeAt45 = 78846.81;

TEST(LocalProjection, PutsTheOriginAtZeroEastAsXNorthAsZAndElevationAboveTheOriginAsY) {
    LocalProjection projection({45.0, 7.0, 400.0});
    // Start at 1 so that the zero checks fail if ToLocal leaves an output unwritten.
    double east = 1, up = 1, north = 1;
    projection.ToLocal({45.0, 7.0, 400.0}, east, up, north);
    EXPECT_NEAR(east, 0.0, 1e-9);
    EXPECT_NEAR(north, 0.0, 1e-9);
    EXPECT_NEAR(up, 0.0, 1e-9);

    // A thousandth of a degree north, then east, and 25 m higher.
    projection.ToLocal({45.001, 7.0, 425.0}, east, up, north);
    EXPECT_NEAR(north, MetresPerDegreeLatitudeAt45 / 1000.0, 0.02);
    EXPECT_NEAR(east, 0.0, 1e-6);
    // Up is the plain difference in elevation, 425 - 400. A flat tangent plane would lose about 1
    // mm to the earth's curve over these 111 m, far more than the tolerance allows.
    EXPECT_NEAR(up, 25.0, 1e-9);
    // This overload returns floats, hence the looser tolerance on y, which is 390 - 400 = -10.
    Vector3 local = projection.ToLocal({45.0, 7.001, 390.0});
    EXPECT_NEAR(local.x, MetresPerDegreeLongitudeAt45 / 1000.0, 0.02);
    EXPECT_NEAR(local.z, 0.0, 0.01);
    EXPECT_NEAR(local.y, -10.0, 1e-4);
}

TEST(LocalProjection, GoesBackToTheSamePlace) {
    struct Case {
        GeographicPosition origin, place;
    };
    const Case cases[] = {
        {{47.37, 8.54, 408.0}, {47.52, 8.31, 1200.0}},     // 20 km north-west
        {{-33.86, 151.21, 5.0}, {-33.90, 151.30, 40.0}},   // southern and eastern hemispheres
        {{0.0, -78.5, 2800.0}, {0.05, -78.45, 2900.0}},    // on the equator
        {{64.1, -21.9, 10.0}, {64.3, -21.2, 300.0}},       // far north
        {{-16.5, 179.999, 2.0}, {-16.49, -179.995, 3.0}},  // across the date line
    };
    for (const Case& c : cases) {
        LocalProjection projection(c.origin);
        double east = 0, up = 0, north = 0;
        projection.ToLocal(c.place, east, up, north);
        // Local metres in float keep a few millimetres at these distances.
        GeographicPosition back =
            projection.ToGeographic({static_cast<float>(east), static_cast<float>(up), static_cast<float>(north)});
        // A tolerance of 1e-7 degrees of latitude is about 1 cm on the ground, which leaves room
        // for the float rounding.
        EXPECT_NEAR(back.latitude, c.place.latitude, 1e-7) << c.origin.latitude;
        EXPECT_NEAR(back.longitude, c.place.longitude, 1e-7) << c.origin.latitude;
        EXPECT_NEAR(back.elevation, c.place.elevation, 1e-3) << c.origin.latitude;
    }
    // Across the date line, east stays east: a little east of 180 degrees is a small positive x.
    LocalProjection dateLine({-16.5, 179.999, 0.0});
    // From 179.999 to -179.999 is 0.002 degrees eastward, about 213 m at this latitude.
    // Subtracting the longitudes without wrapping would give nearly a full turn to the west.
    Vector3 across = dateLine.ToLocal({-16.5, -179.999, 0.0});
    EXPECT_GT(across.x, 150.0f);
    EXPECT_LT(across.x, 250.0f);
}

TEST(LocalProjection, CircuitMapsWorldPositionsFromWaypointZero) {
    test::EngineFixture f;
    Scene& scene = f.EmptyScene();
    GameObject& route = scene.CreateObject("Route");
    auto& circuit = route.AddComponent<BigWaypointCircuit>();
    circuit.direction = false;  // reversed: waypoint 0 stays the start and the origin's place
    // Waypoint 0 is away from the world origin, so the results below are only right if its
    // position is subtracted first.
    for (Vector3 place : {Vector3{100, 5, 200}, Vector3{200, 5, 200}, Vector3{200, 5, 300}}) {
        GameObject& waypoint = scene.CreateObject("WP");
        waypoint.transform().SetPosition(place);
        circuit.waypointList.items.push_back(&waypoint.transform());
    }
    // Without an origin there is no answer, rather than a made-up place.
    EXPECT_FALSE(circuit.ToGeographic({100, 5, 200}).has_value());
    circuit.geographicOrigin = GeographicPosition{45.0, 7.0, 400.0};
    f.Frame();
    auto start = circuit.ToGeographic({100, 5, 200});
    ASSERT_TRUE(start.has_value());
    EXPECT_NEAR(start->latitude, 45.0, 1e-9);
    EXPECT_NEAR(start->longitude, 7.0, 1e-9);
    EXPECT_NEAR(start->elevation, 400.0, 1e-9);
    // 111.13295 m north of waypoint 0 is a thousandth of a degree at this latitude, and y = 15 is
    // 10 m above its 5, so 400 becomes 410.
    auto north = circuit.ToGeographic({100, 15, 200 + 111.13295f});
    EXPECT_NEAR(north->latitude, 45.001, 2e-7);
    EXPECT_NEAR(north->elevation, 410.0, 1e-4);
    // A new origin is taken at the next query.
    circuit.geographicOrigin = GeographicPosition{10.0, 20.0, 0.0};
    // No frame runs in between. A projection still held from the first origin would answer 45
    // here.
    EXPECT_NEAR(circuit.ToGeographic({100, 5, 200})->latitude, 10.0, 1e-9);
}

TEST(LocalProjection, SceneFieldTakesAPlaceOrNullAndRefusesTheRest) {
    // Pastes the argument in as raw JSON, so a case can supply an object, null or a value of the
    // wrong shape.
    auto scene = [](const std::string& origin) {
        return R"({"objects": [{"name": "A"}, {"name": "B", "position": [10, 0, 0]},
            {"name": "Route", "components": [{"type": "BigWaypointCircuit", "direction": true,
             "waypointList": {"items": ["A", "B"]}, "geographicOrigin": )" +
               origin + "}]}]}";
    };
    {
        test::EngineFixture f;
        f.LoadJson(scene(R"({"latitude": 46.5, "longitude": -7.25, "elevation": 1200.5})"));
        f.Frame();
        auto* circuit = f.scene().FindComponent<BigWaypointCircuit>();
        // Fatal on purpose: the next line dereferences the optional.
        ASSERT_TRUE(circuit->geographicOrigin.has_value());
        EXPECT_EQ(*circuit->geographicOrigin, (GeographicPosition{46.5, -7.25, 1200.5}));
    }
    {
        test::EngineFixture f;
        f.LoadJson(scene("null"));
        f.Frame();
        // An explicit null loads without error and leaves the origin unset.
        EXPECT_FALSE(f.scene().FindComponent<BigWaypointCircuit>()->geographicOrigin.has_value());
    }
    // In order: an array instead of an object, a missing elevation, a latitude given as a string,
    // each of the three values out of range, and an unknown extra key.
    for (const char* bad : {R"([46.5, 7.0, 100])", R"({"latitude": 46.5, "longitude": 7.0})",
                            R"({"latitude": "46.5", "longitude": 7.0, "elevation": 0})",
                            R"({"latitude": 91, "longitude": 7.0, "elevation": 0})",
                            R"({"latitude": 45, "longitude": -180.5, "elevation": 0})",
                            R"({"latitude": 45, "longitude": 7.0, "elevation": 20000})",
                            R"({"latitude": 45, "longitude": 7.0, "elevation": 0, "height": 3})"}) {
        test::EngineFixture f;
        try {
            // The refusal has to come from loading itself, as no frame is run here.
            f.LoadJson(scene(bad));
            ADD_FAILURE() << "accepted " << bad;
        } catch (const SceneError& error) {
            // Looking for the field name shows that the load failed over the origin and not over
            // another part of the scene.
            EXPECT_NE(std::string(error.what()).find("field \"geographicOrigin\""), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora
