/*
 * Runs the controller in a small engine scene and checks what one frame, or a few seconds, does to
 * the bike. Each frame the controller looks for the road below, eases the model's grade toward the
 * measured slope, steps the model at speedIndex, moves the bike toward the target by the resulting
 * velocity and sets two animation speeds. Controller and model share state through the model's
 * public fields, which the tests preset before a frame and read back after it. Expected values use
 * the time step of the frame just run, so dt() is read after Frame().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/BoxCollider.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/render/Animator.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// A bike with its model, controller and two animators, a target and (optionally) a road box whose top
// face passes through the origin, tilted to `gradePercent` rising along +z.
struct Ride {
    explicit Ride(float fps = 72.0f, std::optional<float> gradePercent = 0.0f)
        : f(DateTime(2024, 5, 1, 10, 0, 0), fps), scene(f.EmptyScene()) {
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        if (gradePercent) {
            GameObject& road = scene.CreateObject("Road");
            // 5 percent becomes about 2.86 degrees, negated because a negative turn about x is
            // what lifts the +z side.
            float degrees = std::atan(*gradePercent / 100.0f) * Mathf::Rad2Deg;
            road.transform().SetLocalEulerAngles({-degrees, 0, 0});
            auto& box = road.AddComponent<BoxCollider>();
            box.center = {0, -0.5f, 0};
            box.size = {200, 1, 2000};
        }
        GameObject& bikeObject = scene.CreateObject("Bike");
        // The bike's box surrounds its origin, so on an ordinary layer the ray for the road could
        // hit the bike itself.
        bikeObject.SetLayer(Layers::IgnoreRaycast);
        bikeObject.AddComponent<BoxCollider>().size = {0.6f, 1.2f, 1.8f};
        sim = &bikeObject.AddComponent<BicyclePowerSim>();
        // The controller is not handed the model; it finds the one on its own object, as the
        // powerSim() check in the first test shows.
        controller = &bikeObject.AddComponent<BicycleSplineController>();
        rider = &scene.CreateObject("Rider").AddComponent<Animator>();
        wheels = &scene.CreateObject("Wheels").AddComponent<Animator>();
        targetObject = &scene.CreateObject("Target");
        controller->target = &targetObject->transform();
        controller->riderAnimator = rider;
        controller->wheelsAnimator = wheels;
        bike = &bikeObject.transform();
    }

    float dt() const { return f.engine->time().deltaTime(); }

    // f must stay declared before scene: members are initialised in this order, and scene is taken
    // from f.
    test::EngineFixture f;
    Scene& scene;
    BicyclePowerSim* sim;
    BicycleSplineController* controller;
    Animator* rider;
    Animator* wheels;
    GameObject* targetObject;
    Transform* bike;
};

TEST(BicycleSplineController, OnLevelGroundTheGradeDecaysAndTheBikeRidesTowardTheTarget) {
    Ride r;
    r.targetObject->transform().SetPosition({0, 0, 100});
    r.bike->SetPosition({0, 0.3f, 0});
    r.sim->slopeGrade = 10.0f;
    r.sim->currentVelocity = 5.0f;
    r.controller->speedIndex = 5;
    r.f.Frame();

    EXPECT_EQ(r.sim, r.controller->powerSim());
    ASSERT_TRUE(r.controller->groundHit().has_value()) << "the bike's own collider is on IgnoreRaycast";
    EXPECT_NEAR(0.0f, r.controller->slopeAngle(), 1e-3f);
    float dt = r.dt();
    // The grade closes 5 * dt of its gap to the measured slope each frame: at 72 fps, 10 becomes
    // about 9.31. After a further second about 0.05 is left, within the 0.1 allowed below.
    EXPECT_NEAR(10.0f + (0.0f - 10.0f) * 5.0f * dt, r.sim->slopeGrade, 0.05f);
    // Snapped onto the road and moved along +z by the velocity after the step.
    EXPECT_NEAR(0.0f, r.bike->position().y, 1e-4f);
    EXPECT_NEAR(r.sim->currentVelocity * dt, r.bike->position().z, 1e-4f);
    EXPECT_NEAR(0.0f, r.bike->position().x, 1e-6f);
    EXPECT_FLOAT_EQ(std::min(2.0f, r.controller->power / 50.0f), r.rider->speed);
    EXPECT_FLOAT_EQ(1.0f, r.wheels->speed);

    r.f.RunFor(1.0);
    EXPECT_NEAR(0.0f, r.sim->slopeGrade, 0.1f);
    EXPECT_GT(r.bike->position().z, 5.0f);
    EXPECT_NEAR(0.0f, r.bike->position().y, 1e-4f);
}

TEST(BicycleSplineController, OnAFivePercentSlopeTheGradeApproachesPlusFiveUphillAndMinusFiveDownhill) {
    for (bool uphill : {true, false}) {
        Ride r(72.0f, 5.0f);
        float heading = uphill ? 1.0f : -1.0f;
        r.targetObject->transform().SetPosition({0, 0, heading * 500.0f});
        r.bike->SetRotation(Quaternion::LookRotation({0, 0, heading}));
        // Rolling already: on a descent a bike at rest gets no power and stays at rest.
        r.sim->currentVelocity = 5.0f;
        r.controller->speedIndex = 5;
        r.f.RunFor(3.0);

        // The sign follows the heading and not the road: the same box reads +5 when riding toward
        // +z and -5 toward -z.
        EXPECT_NEAR(heading * 5.0f, r.sim->slopeGrade, 0.05f) << (uphill ? "uphill" : "downhill");
        EXPECT_NEAR(heading * std::atan(0.05f), r.controller->slopeAngle(), 1e-3f);
        // The bike stays on the road surface y = 0.05 z and is tilted onto it.
        Vector3 position = r.bike->position();
        EXPECT_NEAR(0.05f * position.z, position.y, 0.01f);
        EXPECT_GT(heading * position.z, 10.0f);
        Vector3 slopeNormal = Vector3(0, 1, -0.05f).Normalized();
        EXPECT_GT(Vector3::Dot(r.bike->up(), slopeNormal), 0.9999f);
    }
}

TEST(BicycleSplineController, ALongFrameJumpsTheGradeToTheMeasuredSlope) {
    // At about 0.3 s a frame the blend 5 * dt is 1.5. It is capped at 1, so the grade lands on 5;
    // uncapped, a grade of 0 would overshoot to 7.5.
    Ride r(1.0f / 0.3f, 5.0f);
    r.targetObject->transform().SetPosition({0, 0, 500});
    r.f.Frame();
    ASSERT_GT(5.0f * r.dt(), 1.0f);
    EXPECT_FLOAT_EQ(std::tan(r.controller->slopeAngle()) * 100.0f, r.sim->slopeGrade);
    EXPECT_NEAR(5.0f, r.sim->slopeGrade, 0.05f);
}

TEST(BicycleSplineController, WhenTheRayMissesTheBikeKeepsItsHeightAndTheGradeDecays) {
    // The road's top is at 0; a bike origin 2.5 below it casts its ray from under the road.
    Ride r;
    r.targetObject->transform().SetPosition({0, -2.5f, 100});
    r.bike->SetPosition({0, -2.5f, 0});
    r.sim->slopeGrade = 5.0f;
    r.sim->currentVelocity = 3.0f;
    r.controller->speedIndex = 3;
    r.f.Frame();

    EXPECT_FALSE(r.controller->groundHit().has_value());
    EXPECT_EQ(Vector3::Up(), r.controller->groundNormal());
    EXPECT_FLOAT_EQ(-2.5f, r.bike->position().y);
    // A miss counts as level ground, so the grade eases toward 0 at the usual rate: 5 becomes
    // about 4.65 in one frame.
    EXPECT_FLOAT_EQ(5.0f + (0.0f - 5.0f) * (5.0f * r.dt()), r.sim->slopeGrade);
    EXPECT_GT(r.bike->position().z, 0.0f);
}

TEST(BicycleSplineController, ATargetStraightAboveLeavesHeadingAndGroundPositionAlone) {
    Ride r;
    r.bike->SetPosition({2, 0, 3});
    Quaternion heading = Quaternion::Euler(0, 30, 0);
    r.bike->SetRotation(heading);
    r.targetObject->transform().SetPosition({2, 10, 3});
    r.sim->currentVelocity = 5.0f;
    r.controller->speedIndex = 5;
    r.f.Frame();

    // The bike must have speed here, so that unchanged x and z mean there was no direction to ride
    // in, and not that it stood still. Seen from above, the offset to the target is zero and gives
    // no heading.
    EXPECT_GT(r.sim->currentVelocity, 0.0f);
    EXPECT_FLOAT_EQ(2.0f, r.bike->position().x);
    EXPECT_FLOAT_EQ(3.0f, r.bike->position().z);
    EXPECT_NEAR(0.0f, r.bike->position().y, 1e-4f);
    EXPECT_EQ(heading, r.bike->rotation());
}

TEST(BicycleSplineController, TheHeadingTurnsTowardTheTargetAtTwoPerSecond) {
    Ride r;
    r.targetObject->transform().SetPosition({100, 0, 0});
    r.f.Frame();
    // One frame covers 2 / 72 of the remaining turn, about 2.5 of the 90 degrees. speedIndex is
    // left at its default, level 0, so the bike stays at the origin and the direction to the
    // target does not change during the 5 s.
    Quaternion expected = Quaternion::Slerp(Quaternion::Identity(), Quaternion::LookRotation({1, 0, 0}), 2.0f * r.dt());
    EXPECT_EQ(expected, r.bike->rotation());
    r.f.RunFor(5.0);
    EXPECT_GT(Vector3::Dot(r.bike->forward(), {1, 0, 0}), 0.999f);
}

TEST(BicycleSplineController, SpeedLevelZeroHoldsTheBikeStillWithTheRiderAtHalfSpeed) {
    Ride r;
    r.targetObject->transform().SetPosition({0, 0, 100});
    r.f.Frames(10);
    EXPECT_EQ(0.0f, r.sim->currentVelocity);
    EXPECT_EQ(0.0f, r.controller->power);
    EXPECT_FLOAT_EQ(0.0f, r.bike->position().z);
    // A power of exactly 0 has its own case, 0.5; the usual power / 50 would freeze the rider.
    EXPECT_FLOAT_EQ(0.5f, r.rider->speed);
    EXPECT_FLOAT_EQ(0.0f, r.wheels->speed);
}

TEST(BicycleSplineController, AnimationSpeedsFollowPowerAndVelocity) {
    struct Case {
        float watts, rider;
    };
    // Power is divided by 50 and capped from above only, so 150 W gives 2 and -25 W gives -0.5.
    // The zero case makes a jump: 10 W plays at 0.2, slower than no power at all.
    for (Case c : {Case{0, 0.5f}, Case{10, 0.2f}, Case{50, 1}, Case{100, 2}, Case{150, 2}, Case{-25, -0.5f}})
        EXPECT_FLOAT_EQ(c.rider, BicycleSplineController::RiderAnimationSpeed(c.watts)) << c.watts;
    EXPECT_FLOAT_EQ(0.0f, BicycleSplineController::WheelAnimationSpeed(0));
    EXPECT_FLOAT_EQ(0.4f, BicycleSplineController::WheelAnimationSpeed(0.4f));
    EXPECT_FLOAT_EQ(1.0f, BicycleSplineController::WheelAnimationSpeed(7));
}

TEST(BicycleSplineController, MphModeMovesAtTheSameRealVelocity) {
    float travelled[2];
    for (bool mph : {false, true}) {
        Ride r;
        r.targetObject->transform().SetPosition({0, 0, 100});
        r.sim->useMPH = mph;
        r.sim->currentVelocity = 4.0f;
        r.controller->speedIndex = -1;  // braking: the same decay in either unit
        r.f.Frames(5);
        travelled[mph] = r.bike->position().z;
        EXPECT_FLOAT_EQ(1.0f, r.wheels->speed);
    }
    EXPECT_FLOAT_EQ(travelled[0], travelled[1]);
    // Braking takes velocity * dt off each frame, so five frames from 4 m/s cover about 0.27 m.
    // The bound shows that the two equal distances are not both zero.
    EXPECT_GT(travelled[0], 0.2f);
}

TEST(BicycleSplineController, SceneFilesWireTheControllerToItsTargetAndAnimators) {
    test::EngineFixture f;
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.LoadJson(R"({"objects": [
        {"name": "Road", "components": [{"type": "BoxCollider", "center": [0, -0.5, 0], "size": [100, 1, 100]}]},
        {"name": "Target", "position": [0, 0, 40]},
        {"name": "Rider", "components": [{"type": "Animator", "clip": "Pedal"}]},
        {"name": "Wheels", "components": [{"type": "Animator"}]},
        {"name": "Bike", "layer": 2, "position": [0, 0.5, 0], "components": [
            {"type": "BicyclePowerSim", "maxSpeedArray": [0, 30], "currentVelocity": 5},
            {"type": "BicycleSplineController", "target": "Target", "road": "Road", "riderAnimator": "Rider",
             "wheelsAnimator": "Wheels", "speedIndex": 1}]}]})");
    // The controller's references are given as object names in the file. The start at 5 m/s is 18
    // km/h, below the 30 of level 1, so the bike rides unbraked.
    f.RunFor(2.0);
    GameObject* bike = f.scene().Find("Bike");
    ASSERT_NE(nullptr, bike);
    EXPECT_GT(bike->transform().position().z, 1.0f);
    EXPECT_NEAR(0.0f, bike->transform().position().y, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, f.scene().Find("Wheels")->GetComponent<Animator>()->speed);
    // Holding 30 km/h takes about 144 W, and 144 / 50 is 2.9, so the cap of 2 shows.
    EXPECT_FLOAT_EQ(2.0f, f.scene().Find("Rider")->GetComponent<Animator>()->speed);
}

}  // namespace
}  // namespace velmora
