#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The built-in ride's route, and a bike with only its progress tracker, at waypoint 0.
std::string RouteAndTracker() {
    std::ifstream in("resources/scenes/main_sceneWrk.json");
    const nlohmann::json ride = nlohmann::json::parse(in);
    nlohmann::json objects = nlohmann::json::array();
    std::set<std::string> waypoints;
    for (const auto& object : ride["objects"])
        if (object["name"] == "Route") {
            for (const auto& name : object["components"][0]["waypointList"]["items"]) waypoints.insert(name);
            objects.push_back(object);
        }
    nlohmann::json start;
    for (const auto& object : ride["objects"])
        if (waypoints.count(object["name"])) {
            nlohmann::json waypoint = {{"name", object["name"]}, {"position", object["position"]}};
            objects.push_back(waypoint);
        }
    const std::string first = ride["objects"][0]["name"];
    for (const auto& object : objects)
        if (object["name"] == *waypoints.begin()) start = object["position"];
    objects.push_back({{"name", "Bike"},
                       {"position", start},
                       {"components", {{{"type", "BigWaypointProgressTracker"}, {"circuit", "Route"}}}}});
    return nlohmann::json{{"objects", objects}}.dump();
}

// 200 hours of riding at 25 km/h: the progress must keep growing at the speed of the bike. Held in a float that
// only grows, it stopped for good after about 57 hours (route points 0.1 m apart became the same point). Two frames
// a second keep the test quick; the bike moves toward the tracker's target as the ride controller moves it.
TEST(LongRide, ProgressKeepsPaceWithTheBikeForTwoHundredHours) {
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 0, 0), 2.0f);
    f.LoadJson(RouteAndTracker());
    f.Frame();
    GameObject* bike = f.scene().Find("Bike");
    ASSERT_NE(bike, nullptr);
    auto* tracker = bike->GetComponent<BigWaypointProgressTracker>();
    ASSERT_NE(tracker, nullptr);
    // Waypoint 0 of the ring, which the route starts from.
    bike->transform().SetPosition(f.scene().FindComponent<BigWaypointCircuit>()->Waypoints()[0]->position());

    constexpr double Speed = 25.0 / 3.6, FrameTime = 0.5;
    constexpr long FramesPerHour = 3600 * 2;
    double lastHourMark = 0.0, atTenHours = 0.0, atHundredNinety = 0.0, bikeDistance = 0.0;
    for (long frame = 1; frame <= 200 * FramesPerHour; ++frame) {
        Vector3 p = bike->transform().position();
        Vector3 toward = tracker->target->position() - p;
        toward.y = 0.0f;
        const Vector3 step = toward.Normalized() * static_cast<float>(Speed * FrameTime);
        bike->transform().SetPosition(p + step);
        bikeDistance += step.Magnitude();
        f.Frame();
        if (frame % FramesPerHour != 0) continue;
        const long hour = frame / FramesPerHour;
        // Every hour the progress moves on by most of the bike's distance (a stall moves it by nothing).
        ASSERT_GT(tracker->travelledDistance() - lastHourMark, 0.8 * Speed * 3600.0) << "hour " << hour;
        lastHourMark = tracker->travelledDistance();
        if (hour == 10) atTenHours = lastHourMark;
        if (hour == 190) atHundredNinety = lastHourMark;
    }
    // The last ten hours at the average speed of the first ten (many laps each, so the corners average out).
    const double first = atTenHours, last = tracker->travelledDistance() - atHundredNinety;
    EXPECT_NEAR(last, first, 0.01 * first);
    // The progress runs along the route's chords, which the bike's path toward the target cuts a little short.
    EXPECT_GT(tracker->travelledDistance(), 0.9 * bikeDistance);
    EXPECT_GT(tracker->wrappedLaps(), 0);
    EXPECT_LT(tracker->progressDistance(), BigWaypointProgressTracker::WrapDistance);
}

}  // namespace
}  // namespace velmora
