/*
 * Steps the bicycle model by hand, with a frame time set by the test, and checks the resisting
 * powers, the holding power for a speed and the velocity a step leaves. Tests set the model's
 * public fields, step it through VehicleMoving or SetPower, and read the results from the same
 * object. Where an expectation comes from the model's own formulas, a second instance computes it,
 * so that a step already taken cannot influence it. Many literals, such as 80, 0.005 and 25, rest
 * on the model's default settings and speed table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bicycle/BicyclePowerSim.h"

namespace velmora {
namespace {

// A model stepped without an engine at a fixed frame time.
struct Model {
    // The grade is in percent. The default step of 0.02 s is what gives the braking checks below
    // their factor of 0.98.
    explicit Model(float frameTime = 0.02f, float grade = 0.0f) {
        sim.frameTimeOverride = frameTime;
        sim.slopeGrade = grade;
    }
    BicyclePowerSim sim;
};

TEST(BicyclePowerSim, ResistingPowerTermsAtAGivenVelocity) {
    Model m(0.02f, 5.0f);
    float total = m.sim.CalculateResistingForces(5.0f);
    double theta = std::atan(0.05);
    // Each term is a power, force times velocity, so drag goes with the cube of the velocity: 5 *
    // 5 * 5 = 125.
    EXPECT_NEAR(5.0 * 9.8067 * std::sin(theta) * 80.0, m.sim.Fgravity, 1e-3);
    EXPECT_NEAR(5.0 * 9.8067 * std::cos(theta) * 80.0 * 0.005, m.sim.FrollingResitance, 1e-4);
    EXPECT_NEAR(0.5 * 0.63 * 0.5 * 1.226 * 125.0, m.sim.FaeroDrag, 1e-4);
    EXPECT_FLOAT_EQ(m.sim.FaeroDrag + (m.sim.FrollingResitance + m.sim.Fgravity), total);

    // Downhill the gravity term is negative and so can be the sum.
    m.sim.slopeGrade = -10.0f;
    EXPECT_LT(m.sim.CalculateResistingForces(5.0f), 0.0f);
    EXPECT_LT(m.sim.Fgravity, 0.0f);
}

TEST(BicyclePowerSim, LevelZeroFromRestStaysExactlyAtRestWithNoPower) {
    Model m;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(0.0f, m.sim.VehicleMoving(0));
    EXPECT_EQ(0.0f, m.sim.currentVelocity);
    EXPECT_EQ(0.0f, m.sim.speed2);
    EXPECT_EQ(0.0f, m.sim.brake());
}

TEST(BicyclePowerSim, ASpeedExactlyAtTheLimitTakesTheUnbrakedPathAndJustAboveBrakes) {
    Model atLimit;
    atLimit.sim.currentVelocity = 5.0f;
    // A table with one entry makes level 0's limit the very float that speed() returns, so the
    // test meets equality without rounding.
    atLimit.sim.maxSpeedArray = {atLimit.sim.speed()};
    float power = atLimit.sim.VehicleMoving(0);
    EXPECT_EQ(0.0f, atLimit.sim.brake());
    EXPECT_EQ(0.0f, atLimit.sim.Fbrake);
    EXPECT_GT(power, 0.0f);
    // Only the drivetrain's share of the holding power reaches the wheel: a small loss, not a brake.
    EXPECT_LT(atLimit.sim.currentVelocity, 5.0f);
    // A braked step would leave 4.9, so this bound tells the small loss from a brake.
    EXPECT_GT(atLimit.sim.currentVelocity, 4.99f);

    Model above;
    above.sim.currentVelocity = 5.0f;
    // The nearest float below the current speed is the smallest possible excess, and it already
    // brakes in full: -400 N on 80 kg for 0.02 s takes 0.1 from 5.
    above.sim.maxSpeedArray = {std::nextafter(above.sim.speed(), 0.0f)};
    above.sim.VehicleMoving(0);
    EXPECT_EQ(1.0f, above.sim.brake());
    EXPECT_FLOAT_EQ(-80.0f * 5.0f, above.sim.Fbrake);
    EXPECT_FLOAT_EQ(5.0f * 0.98f, above.sim.currentVelocity);
}

struct SlopeCase {
    float grade;
    float scale;
};

class BicycleSlopeThreshold : public testing::TestWithParam<SlopeCase> {};

TEST_P(BicycleSlopeThreshold, ScalesLimitAndPowerOnlyStrictlyBeyondTheThresholds) {
    const SlopeCase c = GetParam();
    Model m(0.02f, c.grade);
    float power = m.sim.VehicleMoving(5);
    EXPECT_FLOAT_EQ(25.0f * c.scale, m.sim.currentSpeedLimit());

    Model reference(0.02f, c.grade);
    // The scale enters twice: at 6 percent, level 5's limit of 25 becomes 21.25, and the power
    // that holds 21.25 is then multiplied by 0.85 again.
    float holding = reference.sim.GetPowerforSpeed(25.0f * c.scale);
    EXPECT_FLOAT_EQ(holding * c.scale, power) << "the scale applies to the power as well";
    EXPECT_FLOAT_EQ(power, m.sim.power);
}

INSTANTIATE_TEST_SUITE_P(Grades, BicycleSlopeThreshold,
                         testing::Values(SlopeCase{0.0f, 1.0f}, SlopeCase{1.0f, 1.0f}, SlopeCase{1.01f, 0.85f},
                                         SlopeCase{-0.1f, 1.0f}, SlopeCase{-0.11f, 1.25f}, SlopeCase{6.0f, 0.85f},
                                         SlopeCase{-6.0f, 1.25f}));

TEST(BicyclePowerSim, PowerIsClampedToZeroOnSteepDescentsAndTo2500Watts) {
    Model descent(0.02f, -20.0f);
    descent.sim.currentVelocity = 5.0f;
    EXPECT_EQ(0.0f, descent.sim.GetPowerforSpeed(31.25f));
    EXPECT_EQ(0.0f, descent.sim.VehicleMoving(5));
    EXPECT_GT(descent.sim.currentVelocity, 5.0f) << "gravity alone speeds a rolling bike up";

    Model level;
    // At 100 km/h, about 27.8 m/s, drag alone takes over 4100 W, so the cap applies; at 50 km/h
    // the total stays below 600 W.
    EXPECT_EQ(2500.0f, level.sim.GetPowerforSpeed(100.0f));
    EXPECT_EQ(2500.0f, level.sim.maximumPower());
    EXPECT_LT(level.sim.GetPowerforSpeed(50.0f), 2500.0f);
}

TEST(BicyclePowerSim, AboveTheLimitOneStepOf20msKeeps98PercentOfTheVelocityOnAnySlope) {
    for (float grade : {-8.0f, 0.0f, 0.5f, 8.0f}) {
        Model m(0.02f, grade);
        // 10 m/s is 36 km/h, above level 3's limit of 15 even with the descent scale (18.75), so
        // each grade here brakes. Gravity and drag then leave the step unaltered.
        m.sim.currentVelocity = 10.0f;
        float power = m.sim.VehicleMoving(3);
        EXPECT_EQ(1.0f, m.sim.brake()) << grade;
        EXPECT_NEAR(9.8f, m.sim.currentVelocity, 1e-5f) << grade;
        EXPECT_FLOAT_EQ(m.sim.currentVelocity * 3.6f, m.sim.speed2);
        // The returned power is the holding power of the limit, without the slope scale.
        Model reference(0.02f, grade);
        EXPECT_FLOAT_EQ(reference.sim.GetPowerforSpeed(m.sim.currentSpeedLimit()), power) << grade;
    }
}

TEST(BicyclePowerSim, MphModeUsesMilesPerHourAtTheInterface) {
    Model m;
    m.sim.useMPH = true;
    m.sim.currentVelocity = 4.4704f;
    EXPECT_FLOAT_EQ(10.0f, m.sim.speed());

    Model reference;
    float resisting = reference.sim.CalculateResistingForces(10.0f * 0.44704f);
    // The holding power exceeds the resisting power by one part in 6400. At 10 mph that adds about
    // 0.005 W to 35 W, small but more than EXPECT_FLOAT_EQ lets pass.
    float expected = resisting + (resisting / 80.0f) / 80.0f;
    EXPECT_FLOAT_EQ(expected, m.sim.GetPowerforSpeed(10.0f));

    // Level 5 is 25 mph: a bike at 10 mph is below it and accelerates.
    m.sim.VehicleMoving(5);
    EXPECT_FLOAT_EQ(25.0f, m.sim.currentSpeedLimit());
    EXPECT_EQ(0.0f, m.sim.brake());
    EXPECT_GT(m.sim.currentVelocity, 4.4704f);
    EXPECT_FLOAT_EQ(m.sim.currentVelocity / 0.44704f, m.sim.speed2);
}

TEST(BicyclePowerSim, LevelsOutsideTheTableBrakeToAStopAndStayThere) {
    // Table indices run from 0 to 10, so -1 and 11 are the nearest misses. Such a level gets a
    // limit of 0, and each step keeps 98 percent of the velocity: after 50 steps about 1.8 of the
    // 5 m/s is left, hence the check that it is still positive.
    for (int level : {-1, 11, 1000, -1000}) {
        Model moving;
        moving.sim.currentVelocity = 5.0f;
        float previous = moving.sim.currentVelocity;
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(0.0f, moving.sim.VehicleMoving(level));
            EXPECT_LT(moving.sim.currentVelocity, previous);
            EXPECT_GT(moving.sim.currentVelocity, 0.0f);
            previous = moving.sim.currentVelocity;
        }
        EXPECT_EQ(0.0f, moving.sim.currentSpeedLimit());

        Model resting;
        resting.sim.VehicleMoving(level);
        EXPECT_EQ(0.0f, resting.sim.currentVelocity);
    }
}

TEST(BicyclePowerSim, InstantPowerAppliesAWholeSecond) {
    Model m(0.02f);
    m.sim.currentVelocity = 2.0f;
    Model stepped(0.02f);
    stepped.sim.currentVelocity = 2.0f;
    m.sim.SetPower(300.0f, true);
    stepped.sim.SetPower(300.0f, false);
    // The step is linear in time, so the gain over a whole second times 0.02 equals the gain of
    // one 0.02 s frame.
    EXPECT_NEAR((m.sim.currentVelocity - 2.0f) * 0.02f, stepped.sim.currentVelocity - 2.0f, 1e-6f);
    EXPECT_EQ(300.0f, m.sim.power);
}

TEST(BicyclePowerSim, ResistanceTermsAfterAStepAreThoseOfTheVelocityBeforeIt) {
    Model m;
    m.sim.currentVelocity = 3.0f;
    m.sim.VehicleMoving(5);
    Model reference;
    // The terms are worked out from 3 m/s before the velocity is updated, so after the call they
    // lag one step behind currentVelocity.
    reference.sim.CalculateResistingForces(3.0f);
    EXPECT_EQ(reference.sim.FaeroDrag, m.sim.FaeroDrag);
    EXPECT_EQ(reference.sim.FrollingResitance, m.sim.FrollingResitance);
}

struct SettleCase {
    int level;
    float frameTime;
    float settled;
};

class BicycleSettling : public testing::TestWithParam<SettleCase> {};

TEST_P(BicycleSettling, LevelRoadSettlesJustBelowTheLimitWithoutBraking) {
    const SettleCase c = GetParam();
    Model m(c.frameTime);
    // Two minutes of riding from rest, 6000 steps at 0.02 s, let the speed level out.
    int steps = static_cast<int>(120.0f / c.frameTime);
    for (int i = 0; i < steps; ++i) {
        m.sim.VehicleMoving(c.level);
        ASSERT_EQ(0.0f, m.sim.brake()) << "step " << i;
    }
    EXPECT_NEAR(c.settled, m.sim.speed2, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(DefaultTable, BicycleSettling,
                         testing::Values(SettleCase{5, 1.0f / 72.0f, 24.47f}, SettleCase{5, 0.02f, 24.47f},
                                         SettleCase{5, 1.0f / 90.0f, 24.47f}, SettleCase{4, 1.0f / 72.0f, 16.78f},
                                         SettleCase{4, 0.02f, 16.78f}));

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Settings at the far ends of their ranges with the longest frame the command allows (1 s): the explicit step
// overshoots, and without a bound the velocity grows until it is infinite and then NaN.
TEST(BicyclePowerSim, ExtremeSettingsWithLongFramesKeepTheVelocityFiniteAndBounded) {
    BicyclePowerSim sim;
    sim.frameTimeOverride = 1.0f;
    sim.totalMass = 1.0f;
    // With these three values drag is 500 times the velocity squared, on a mass of 1: at 2 m/s
    // that is 2000 N, which an unbounded step of 1 s would turn into a change of 2000 m/s.
    sim.dragCoef = 10.0f;
    sim.frontalArea = 10.0f;
    sim.airDensity = 10.0f;
    sim.maxSpeedArray.assign(11, 200.0f);
    for (int frame = 0; frame < 200; ++frame) {
        sim.VehicleMoving(10);
        ASSERT_TRUE(std::isfinite(sim.currentVelocity)) << "frame " << frame;
        ASSERT_LE(std::fabs(sim.currentVelocity), BicyclePowerSim::MaxVelocity) << "frame " << frame;
    }
}

}  // namespace
}  // namespace velmora
