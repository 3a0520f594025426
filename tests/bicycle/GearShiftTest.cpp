#include <gtest/gtest.h>

#include <memory>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "bicycle/GearShift.h"
#include "platform/bullet/BoxCollider.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/render/Animator.h"
#include "platform/render/TextMesh3D.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A bike with its model, controller, gears and level label on a flat road, riding toward a target far ahead,
// with a scripted controller.
struct GearRide {
    explicit GearRide(int startLevel) : vr(f.engine->AddService(std::make_unique<HeadlessVrRuntime>())) {
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        Scene& scene = f.EmptyScene();
        auto& road = scene.CreateObject("Road").AddComponent<BoxCollider>();
        road.center = {0, -0.5f, 0};
        road.size = {200, 1, 20000};
        GameObject& bike = scene.CreateObject("Bike");
        bike.SetLayer(Layers::IgnoreRaycast);
        bike.transform().SetPosition({0, 0.3f, 0});
        sim = &bike.AddComponent<BicyclePowerSim>();
        controller = &bike.AddComponent<BicycleSplineController>();
        controller->speedIndex = startLevel;
        controller->riderAnimator = &scene.CreateObject("Rider").AddComponent<Animator>();
        controller->wheelsAnimator = &scene.CreateObject("Wheels").AddComponent<Animator>();
        GameObject& target = scene.CreateObject("Target");
        target.transform().SetPosition({0, 0, 10000});
        controller->target = &target.transform();
        label = &scene.CreateObject("Label").AddComponent<TextMesh3D>();
        gears = &bike.AddComponent<GearShift>();
        gears->label = label;
    }

    test::EngineFixture f;
    HeadlessVrRuntime& vr;
    BicyclePowerSim* sim;
    BicycleSplineController* controller;
    GearShift* gears;
    TextMesh3D* label;
};

TEST(GearShift, AGearChangeAtAKnownSecondChangesTheSpeedAsTheModelPredictsFromTheNextFrame) {
    GearRide ride(5);
    ride.vr.SchedulePress(VrButton::GearUp, 10.0);
    // The same model alone, stepped with the engine's frame times at the level the controller had as each
    // frame began: on a flat road the ride must follow it exactly.
    BicyclePowerSim reference;
    // Both start at level 5's steady speed on a level road.
    reference.currentVelocity = ride.sim->currentVelocity = 24.47f / 3.6f;
    double changedAt = -1.0;
    float speedAtChange = 0.0f;
    while (ride.f.engine->time().timeAsDouble() < 25.0) {
        const int levelBefore = ride.controller->speedIndex;
        ride.f.Frame();
        const double now = ride.f.engine->time().timeAsDouble();
        reference.frameTimeOverride = ride.f.engine->time().deltaTime();
        reference.VehicleMoving(levelBefore);
        ASSERT_FLOAT_EQ(reference.currentVelocity, ride.sim->currentVelocity) << "at " << now << " s";
        if (ride.controller->speedIndex != levelBefore) {
            ASSERT_LT(changedAt, 0.0) << "one press, one change";
            changedAt = now;
            speedAtChange = ride.sim->speed2;
        }
    }
    // The press was taken in the first frame at or after 10 s.
    EXPECT_GE(changedAt, 10.0 - 1e-6);
    EXPECT_LT(changedAt, 10.0 + 1.0 / 72.0);
    EXPECT_EQ(ride.controller->speedIndex, 6);
    // Settled near level 5's 24.5 km/h before, and well on toward level 6's 30 km/h after.
    EXPECT_NEAR(speedAtChange, 24.47f, 0.1f);
    EXPECT_GT(ride.sim->speed2, 28.5f);
    EXPECT_LT(ride.sim->speed2, 30.0f);
    EXPECT_EQ(ride.label->text, "Level 6\n30 km/h");
}

TEST(GearShift, ChangesStayWithinTheSpeedTable) {
    struct Case {
        int start;
        VrButton button;
        int presses;
        int expected;
    } cases[] = {
        {5, VrButton::GearUp, 3, 8},
        {5, VrButton::GearDown, 2, 3},
        {9, VrButton::GearUp, 4, 10},
        {1, VrButton::GearDown, 3, 0},
        {0, VrButton::GearDown, 1, 0},
        {10, VrButton::GearUp, 1, 10},
        // A level set outside the table (it rides at a limit of 0) comes back to the nearest end at a change.
        {14, VrButton::GearDown, 1, 10},
        {-3, VrButton::GearUp, 1, 0},
    };
    for (const Case& c : cases) {
        GearRide ride(c.start);
        for (int i = 0; i < c.presses; ++i) ride.vr.SchedulePress(c.button, 0.5 + 0.25 * i);
        ride.f.RunFor(0.5 + 0.25 * c.presses + 0.1);
        EXPECT_EQ(ride.controller->speedIndex, c.expected)
            << "from " << c.start << ", " << c.presses << " x " << VrButtonName(c.button);
    }
}

TEST(GearShift, TheLabelShowsTheLevelAndItsLimitAtOnceInTheDisplayUnit) {
    GearRide ride(3);
    ride.f.Frame();
    EXPECT_EQ(ride.label->text, "Level 3\n15 km/h");
    ASSERT_TRUE(ride.gears->Shift(1));
    EXPECT_EQ(ride.label->text, "Level 4\n17.2 km/h") << "rewritten in the same call";
    EXPECT_FALSE(ride.gears->Shift(0));
    ride.sim->useMPH = true;
    ride.gears->Shift(-4);
    EXPECT_EQ(ride.label->text, "Level 0\n0 mph");
}

TEST(GearShift, KeepsTheRideTimeAtEachLevel) {
    GearRide ride(5);
    ride.vr.SchedulePress(VrButton::GearUp, 2.0);
    ride.vr.SchedulePress(VrButton::GearDown, 5.0);
    ride.vr.SchedulePress(VrButton::GearDown, 6.0);
    ride.f.RunFor(8.0);
    const auto& seconds = ride.gears->secondsAtLevel();
    ASSERT_EQ(seconds.size(), 3u);
    const double frame = 1.0 / 72.0;
    EXPECT_NEAR(seconds.at(5), 2.0 + 1.0, 2 * frame);
    EXPECT_NEAR(seconds.at(6), 3.0, 2 * frame);
    EXPECT_NEAR(seconds.at(4), 8.0 - 6.0, 2 * frame);
    EXPECT_NEAR(seconds.at(4) + seconds.at(5) + seconds.at(6), ride.f.engine->time().timeAsDouble(), 1e-4);
}

}  // namespace
}  // namespace velmora
