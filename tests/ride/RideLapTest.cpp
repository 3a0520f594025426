#include <gtest/gtest.h>

#include <cmath>

#include "bicycle/BicyclePowerSim.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/RideTerrain.h"
#include "ride/Target.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"
#include "support/EngineFixture.h"
#include "system/AllComponents.h"

namespace velmora {
namespace {

// The built-in ride, ridden fast (level 10) for one whole lap on the real ground and the real lap zone.
TEST(RideLap, TheBikeStaysOnTheRoadForAFullLapAndTheLapIsCountedOnce) {
    AudioOutput::SetHeadless(true);
    Target::ResetForTests();
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
    f.engine->SetRandomSeed(3);
    std::vector<SceneOverride> overrides = {SceneOverride::Parse("Bike.BicycleSplineController.speedIndex=10"),
                                            SceneOverride::Parse("BestLap.BestLapGhost.storeLaps=false")};
    auto scene = LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides);
    f.engine->scenes().SetNextScene(std::move(scene));
    f.Frame();

    GameObject* bike = f.scene().Find("Bike");
    ASSERT_NE(bike, nullptr);
    auto* tracker = bike->GetComponent<BigWaypointProgressTracker>();
    auto* circuit = f.scene().FindComponent<BigWaypointCircuit>();
    auto* terrain = f.scene().FindComponent<RideTerrain>();
    auto* laps = f.scene().Find("FinishLine")->GetComponent<Target>();
    ASSERT_TRUE(tracker && circuit && terrain && laps);
    const float length = circuit->Length() > 0 ? circuit->Length() : (circuit->GetRoutePosition(0), circuit->Length());
    const float halfRoad = terrain->roadWidth * 0.5f;
    const int lapsAtStart = laps->cntLap;

    float worstOffset = 0.0f;
    float worstStep = 0.0f;
    float lastHeight = bike->transform().position().y;
    // Up to 15 minutes of ride time; a lap at level 10 takes about 7.
    for (int frame = 0; frame < 72 * 60 * 15 && tracker->progressDistance() < length + 20.0f; ++frame) {
        f.Frame();
        Vector3 p = bike->transform().position();
        // Distance from the road's centre line: the nearest route point near the progress point.
        float nearest = 1e9f;
        for (float d = tracker->progressDistance() - 15.0f; d < tracker->progressDistance() + 15.0f; d += 0.5f) {
            Vector3 q = circuit->GetRoutePosition(d);
            nearest = std::min(nearest, std::hypot(p.x - q.x, p.z - q.z));
        }
        worstOffset = std::max(worstOffset, nearest);
        worstStep = std::max(worstStep, std::fabs(p.y - lastHeight));
        lastHeight = p.y;
    }
    EXPECT_GE(tracker->progressDistance(), length) << "the lap was not finished";
    EXPECT_LT(worstOffset, halfRoad) << "the bike left the road";
    // At about 14 m/s a frame covers 0.2 m; on grades below 15 % the height moves less than 0.05 m a frame.
    EXPECT_LT(worstStep, 0.05f) << "the road has a step";
    EXPECT_EQ(laps->cntLap, lapsAtStart + 1);
}

}  // namespace
}  // namespace velmora
