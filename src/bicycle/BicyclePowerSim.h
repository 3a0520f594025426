#pragma once

#include <optional>
#include <vector>

#include "platform/engine/Component.h"

namespace velmora {

class Time;

/// The bicycle's speed-and-power model. A speed level picks a speed limit from `maxSpeedArray`; the model
/// works out the power that holds that limit against gravity on the current slope, rolling resistance and
/// air drag, and integrates the velocity frame by frame from the power at the wheel minus those losses.
/// Above the limit a brake pulls the velocity down. It has no frame handler: the ride controller writes
/// `slopeGrade` and calls VehicleMoving once a frame.
///
/// Speeds crossing the interface (table entries, speed(), speed2, GetPowerforSpeed's argument) are in the
/// display unit, km/h or mph (`useMPH`); the velocity is in m/s and the F terms are powers in W.
class BicyclePowerSim : public Component {
public:
    static constexpr float BrakeOn = 1.0f;
    static constexpr float BrakeOff = 0.0f;
    /// Grade in percent above which the road counts as uphill.
    static constexpr float SlopePlus = 1.0f;
    /// Grade in percent below which the road counts as downhill.
    static constexpr float SlopeMinus = -0.1f;
    static constexpr float SlopePlusScale = 0.85f;
    static constexpr float SlopeMinusScale = 1.25f;
    static constexpr float SlopeZeroScale = 1.0f;
    /// Gravitational acceleration, m/s².
    static constexpr float Gravity = 9.8067f;
    /// Bound of the model's velocity, m/s, either way (360 km/h). The integration step is explicit: settings at
    /// the edges of their ranges with a long frame could otherwise overshoot without bound and end as NaN.
    static constexpr float MaxVelocity = 100.0f;
    static constexpr float KmhPerMetrePerSecond = 3.6f;
    static constexpr float MetresPerSecondPerMph = 0.44704f;

    BicyclePowerSim();
    ~BicyclePowerSim() override;

    /// Display unit: false = km/h, true = mph.
    bool useMPH = false;
    /// Road grade in percent (100 × rise ÷ run), positive uphill.
    float slopeGrade = 0.0f;
    /// Air density, kg/m³.
    float airDensity = 1.226f;
    /// Speed limit of each speed level, display unit.
    std::vector<float> maxSpeedArray{0.0f, 5.0f, 10.0f, 15.0f, 17.2f, 25.0f, 30.0f, 35.0f, 40.0f, 45.0f, 50.0f};
    /// Mass of rider and bike, kg (positive).
    float totalMass = 80.0f;
    /// Frontal area, m².
    float frontalArea = 0.5f;
    /// Percentage of the input power that reaches the wheel.
    float drivetrainEffectiveness = 95.0f;
    float coefficientOfRollingResistance = 0.005f;
    /// Aerodynamic drag coefficient.
    float dragCoef = 0.63f;
    /// Power last applied, W.
    float power = 0.0f;
    /// Speed after the last step, display unit.
    float speed2 = 0.0f;
    /// Bike velocity, m/s. Never clamped.
    float currentVelocity = 0.0f;
    /// Terms of the last resistance evaluation, W.
    float Fgravity = 0.0f;
    float FrollingResitance = 0.0f;
    float FaeroDrag = 0.0f;
    /// Brake term of the last SetPower, W (0 when the brake is off).
    float Fbrake = 0.0f;

    /// Frame time in seconds for a model run without an engine (the `bike table` command, benchmarks,
    /// tests); when set it is used instead of the engine's frame time. A model neither attached to a
    /// running engine nor given one steps with a frame time of 0.
    std::optional<float> frameTimeOverride;

    /// The current velocity in the display unit.
    float speed() const;

    /// One simulation step for this frame at speed level `inpIndex`; returns the power applied, W.
    float VehicleMoving(int inpIndex);
    /// Power, W, needed to hold `speedInput` (display unit) on the current slope, clamped to 0..2500.
    float GetPowerforSpeed(float speedInput);
    /// Total resisting power, W, at `velocity` (m/s) on the current slope; stores the three F terms.
    float CalculateResistingForces(float velocity);
    /// Applies `powerInput` W for one frame (or, `instant`, for one whole second); returns the new speed
    /// in the display unit.
    float SetPower(float powerInput, bool instant);
    /// Sets the brake amount, clamped to 0..1.
    void SetBrakeForce(float brakeValue);

    void OnCreate() override;

    /// Brake amount in use, 0..1.
    float brake() const { return brakeValue; }
    /// Slope-adjusted speed limit of the last step, display unit.
    float currentSpeedLimit() const { return maxCurrentSpeed; }
    /// Upper clamp of GetPowerforSpeed, W.
    float maximumPower() const { return maxPower; }

private:
    float FrameTime() const;

    float maxPower = 2500.0f;
    float brakeValue = 0.0f;
    float resistingForce = 0.0f;
    float acceleration = 0.0f;
    float power2 = 0.0f;
    float resistingForce2 = 0.0f;
    float wheelPower = 0.0f;
    float totalForce = 0.0f;
    float acceleration2 = 0.0f;
    float maxSpeed = 0.0f;
    float maxCurrentSpeed = 0.0f;
    const Time* time_ = nullptr;
    /// The slope's sine and cosine for the grade they were worked out for (a frame asks twice for one grade).
    struct SlopeTrig {
        bool known = false;
        float grade = 0.0f;
        float sine = 0.0f, cosine = 0.0f;
    };
    SlopeTrig slopeTrig_;
};

}  // namespace velmora
