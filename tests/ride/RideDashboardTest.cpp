/*
 * Rides the built-in scene headless and checks the dashboard's texts, marker and height profile
 * against the components that hold the real values. A helper class sets up the engine, loads the
 * scene with optional overrides, runs one frame and then looks up the objects the tests read. The
 * tests advance simulated time, then turn panel text back into numbers and compare them within a
 * tolerance, because the dashboard refreshes at intervals while the bike moves on between them.
 * The profile test needs no riding: it samples the circuit's heights itself and compares them with
 * the bars.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/RideDashboard.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The built-in ride, headless, with its dashboard.
class DashboardRide {
public:
    explicit DashboardRide(std::vector<SceneOverride> overrides = {}) {
        AudioOutput::SetHeadless(true);
        Target::ResetForTests();
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
        // A fixed seed keeps the ride repeatable, so the tolerances below meet the same figures on
        // every run.
        f.engine->SetRandomSeed(3);
        overrides.push_back(
            SceneOverride::Parse("BestLap.BestLapGhost.folder=" + std::string(VELMORA_TEST_BINARY_DIR) + "/no-laps"));
        overrides.push_back(SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false"));
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides));
        // The lookups below need this frame: the scene was only handed over as the next one, and
        // the frame makes it current.
        f.Frame();
        dashboard = f.scene().FindComponent<RideDashboard>();
        bike = f.scene().Find("Bike");
        circuit = f.scene().Find("Route")->GetComponent<BigWaypointCircuit>();
    }
    // atof reads the leading number and stops at the unit, so "0.25 km" gives 0.25. A text that
    // does not start with a number gives 0.
    double Number(RideDashboard::Line line) const { return std::atof(dashboard->text(line).c_str()); }

    test::EngineFixture f{DateTime(2024, 5, 1, 10, 5, 0), 72.0f};
    RideDashboard* dashboard = nullptr;
    GameObject* bike = nullptr;
    BigWaypointCircuit* circuit = nullptr;
};

TEST(RideDashboard, ShowsTheRidesFiguresAsTheRideGoesOn) {
    DashboardRide ride;
    ASSERT_NE(ride.dashboard, nullptr);
    ride.f.RunFor(40.0);
    auto* model = ride.bike->GetComponent<BicyclePowerSim>();
    auto* controller = ride.bike->GetComponent<BicycleSplineController>();
    auto* tracker = ride.bike->GetComponent<BigWaypointProgressTracker>();
    // Figures at most a refresh (0.2 s) old.
    EXPECT_NEAR(ride.Number(RideDashboard::Speed), model->speed2, 0.6);
    EXPECT_GT(ride.Number(RideDashboard::Speed), 10.0);
    EXPECT_EQ(ride.dashboard->text(RideDashboard::Unit), "km/h");
    EXPECT_NEAR(ride.Number(RideDashboard::Power), controller->power, 25.0);
    EXPECT_EQ(ride.dashboard->text(RideDashboard::Level), "Level 5");
    // The tolerance is 6 m. At 20 km/h a figure 0.2 s old lags by about 1.1 m.
    EXPECT_NEAR(ride.Number(RideDashboard::Distance), tracker->progressDistance() / 1000.0, 0.006);
    EXPECT_NE(ride.dashboard->text(RideDashboard::Distance).find(" km"), std::string::npos);
    // The route is on the map: the elevation is above sea level, from the origin at waypoint 0.
    ASSERT_TRUE(ride.circuit->geographicOrigin.has_value());
    // Only the height gained since waypoint 0 is added: with an origin at 100 m, a first point at
    // y = 2 and the bike at y = 12, 110 m is expected.
    const double expected = ride.circuit->geographicOrigin->elevation +
                            (ride.bike->transform().position().y - ride.circuit->points().front().y);
    EXPECT_NEAR(ride.Number(RideDashboard::Elevation), expected, 2.0);
    EXPECT_NE(ride.dashboard->text(RideDashboard::Elevation).find(" %"), std::string::npos);
    // Lap 1, 40 s in (the lap counts at the start line), and the marker at the rider's share of the lap.
    const std::string lap = ride.dashboard->text(RideDashboard::Lap);
    // Searching backwards from position 0 makes this a prefix test. The prefix is 10 characters
    // long, so the seconds start at offset 10, and the assertion guarantees that this offset lies
    // within the text.
    ASSERT_EQ(lap.rfind("Lap 1  00:", 0), 0u) << lap;
    EXPECT_NEAR(std::atoi(lap.c_str() + 10), 40, 1) << lap;
    EXPECT_NEAR(ride.dashboard->lapSeconds(), 40.0, 0.5);
    EXPECT_NEAR(ride.dashboard->markerFraction(), tracker->progressDistance() / ride.circuit->Length(), 0.01);
    EXPECT_GT(ride.dashboard->markerFraction(), 0.0f);
}

TEST(RideDashboard, TheProfileFollowsTheLapsHeights) {
    DashboardRide ride;
    const auto& bars = ride.dashboard->bars();
    ASSERT_EQ(bars.size(), 40u);
    // The tallest bar stands where the lap is highest, the shortest where it is lowest.
    const float length = (ride.circuit->GetRoutePosition(0), ride.circuit->Length());
    // Samples the middle of each fortieth of the lap: bar 0 at 1.25 % of the length, bar 39 at
    // 98.75 %.
    auto heightAt = [&](std::size_t k) { return ride.circuit->GetRoutePosition(length * (k + 0.5f) / 40.0f).y; };
    auto tallest = std::max_element(bars.begin(), bars.end(),
                                    [](Transform* a, Transform* b) { return a->localScale().y < b->localScale().y; });
    auto shortest = std::min_element(bars.begin(), bars.end(),
                                     [](Transform* a, Transform* b) { return a->localScale().y < b->localScale().y; });
    float high = -1e9f, low = 1e9f;
    for (std::size_t k = 0; k < 40; ++k) high = std::max(high, heightAt(k)), low = std::min(low, heightAt(k));
    // Heights are compared instead of bar indexes, so the check still holds if two slices are
    // equally high.
    EXPECT_FLOAT_EQ(heightAt(static_cast<std::size_t>(tallest - bars.begin())), high);
    EXPECT_FLOAT_EQ(heightAt(static_cast<std::size_t>(shortest - bars.begin())), low);
    EXPECT_NEAR((*tallest)->localScale().y, RideDashboard::ProfileHeight, 1e-5);
    // Even the lowest slice keeps a bar of some height.
    EXPECT_GT((*shortest)->localScale().y, 0.0f);
    // Bars run left to right along the lap, inside the plate.
    for (std::size_t k = 1; k < bars.size(); ++k) EXPECT_GT(bars[k]->localPosition().x, bars[k - 1]->localPosition().x);
    EXPECT_LT(bars.back()->localPosition().x, RideDashboard::PlateWidth / 2);
}

TEST(RideDashboard, MilesInMphModeAndALevelChangeShowsAtTheNextRefresh) {
    DashboardRide ride({SceneOverride::Parse("Bike.BicyclePowerSim.useMPH=true"),
                        SceneOverride::Parse("Bike.BicyclePowerSim.maxSpeedArray=[0,5,10,15,17,20,25,30,35,40,45]")});
    ride.f.RunFor(20.0);
    EXPECT_EQ(ride.dashboard->text(RideDashboard::Unit), "mph");
    auto* tracker = ride.bike->GetComponent<BigWaypointProgressTracker>();
    EXPECT_NE(ride.dashboard->text(RideDashboard::Distance).find(" mi"), std::string::npos);
    // A mile is 1609.344 m, so the tolerance here is about 9.7 m.
    EXPECT_NEAR(ride.Number(RideDashboard::Distance), tracker->progressDistance() / 1609.344, 0.006);
    // The field is written directly, so the text can follow only at a refresh. The 0.25 s run is
    // 18 frames at 72 a second, longer than the 0.2 s interval.
    ride.bike->GetComponent<BicycleSplineController>()->speedIndex = 7;
    ride.f.RunFor(0.25);
    EXPECT_EQ(ride.dashboard->text(RideDashboard::Level), "Level 7");
}

}  // namespace
}  // namespace velmora
