#include <gtest/gtest.h>

#include "route/BigWaypointCircuit.h"
#include "route/RouteKey.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A circuit over `corners`, created with the given direction.
struct Circuit {
    Circuit(const std::vector<Vector3>& corners, bool forward) {
        Scene& scene = f.EmptyScene();
        route = &scene.CreateObject("Route").AddComponent<BigWaypointCircuit>();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            GameObject& point = scene.CreateObject("WP" + std::to_string(i));
            point.transform().SetPosition(corners[i]);
            route->waypointList.items.push_back(&point.transform());
        }
        route->setDirection(forward);
        f.Frame();
    }
    test::EngineFixture f;
    BigWaypointCircuit* route;
};

const std::vector<Vector3> Square = {{0, 0, 0}, {20, 0, 0}, {20, 1, 20}, {0, 0, 20}};

TEST(RouteKey, BothDirectionsOfARouteShareItsKeyAndAnotherRouteHasAnother) {
    const std::string forward = RouteKey(*Circuit(Square, true).route);
    EXPECT_EQ(forward.size(), 16u);
    EXPECT_EQ(forward.find_first_not_of("0123456789abcdef"), std::string::npos) << forward;
    EXPECT_EQ(RouteKey(*Circuit(Square, false).route), forward);
    EXPECT_STREQ(RouteDirectionName(true), "forward");
    EXPECT_STREQ(RouteDirectionName(false), "reverse");

    auto moved = Square;
    moved[2].x += 0.02f;
    EXPECT_NE(RouteKey(*Circuit(moved, true).route), forward) << "a waypoint 2 cm away";
    // The same places in another order are another route.
    const std::vector<Vector3> otherOrder = {Square[0], Square[2], Square[1], Square[3]};
    EXPECT_NE(RouteKey(*Circuit(otherOrder, true).route), forward);
    // Below a centimetre the key stays (positions read back from a file or a projection may differ in the last bit).
    auto nudged = Square;
    nudged[1].z += 0.0001f;
    EXPECT_EQ(RouteKey(*Circuit(nudged, true).route), forward);
}

TEST(RouteKey, ARouteThatCannotBeRiddenHasNoKey) {
    EXPECT_EQ(RouteKey(*Circuit({{1, 2, 3}}, true).route), "");
    BigWaypointCircuit notCreated;
    EXPECT_EQ(RouteKey(notCreated), "");
}

}  // namespace
}  // namespace velmora
