#include "bicycle/BicyclePowerSim.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/engine/Engine.h"
#include "platform/math/Mathf.h"

namespace velmora {

namespace {
// Single-precision results of the double-precision functions, so every step rounds once to float.
float Atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
}  // namespace

BicyclePowerSim::BicyclePowerSim() = default;

BicyclePowerSim::~BicyclePowerSim() = default;

void BicyclePowerSim::OnCreate() { time_ = &engine().time(); }

float BicyclePowerSim::FrameTime() const {
    if (frameTimeOverride) return *frameTimeOverride;
    return time_ ? time_->deltaTime() : 0.0f;
}

float BicyclePowerSim::speed() const {
    return useMPH ? currentVelocity / MetresPerSecondPerMph : currentVelocity * KmhPerMetrePerSecond;
}

float BicyclePowerSim::CalculateResistingForces(float velocity) {
    // The same grade (by its bits) gives the same angle: the second question of a frame is answered from the first.
    if (!slopeTrig_.known ||
        std::bit_cast<std::uint32_t>(slopeTrig_.grade) != std::bit_cast<std::uint32_t>(slopeGrade)) {
        const float theta = Atan(slopeGrade / 100.0f);
        slopeTrig_ = {true, slopeGrade, Sin(theta), Cos(theta)};
    }
    Fgravity = velocity * Gravity * slopeTrig_.sine * totalMass;
    FrollingResitance = velocity * Gravity * slopeTrig_.cosine * totalMass * coefficientOfRollingResistance;
    FaeroDrag = velocity * velocity * (velocity * 0.5f * dragCoef * frontalArea * airDensity);
    return FaeroDrag + (FrollingResitance + Fgravity);
}

float BicyclePowerSim::GetPowerforSpeed(float speedInput) {
    float velocity = useMPH ? speedInput * MetresPerSecondPerMph : speedInput / KmhPerMetrePerSecond;
    resistingForce = CalculateResistingForces(velocity);
    acceleration = resistingForce / totalMass;
    power2 = resistingForce + acceleration / totalMass;
    return Mathf::Clamp(power2, 0.0f, maxPower);
}

float BicyclePowerSim::SetPower(float powerInput, bool instant) {
    power = powerInput;
    resistingForce2 = CalculateResistingForces(currentVelocity);
    wheelPower = drivetrainEffectiveness * powerInput / 100.0f;
    totalForce = wheelPower - resistingForce2;
    if (brakeValue > 0.0f) {
        // The brake replaces the whole balance.
        totalForce = -(brakeValue * (totalMass * currentVelocity));
        Fbrake = totalForce;
    } else {
        Fbrake = 0.0f;
    }
    acceleration2 = totalForce / totalMass;
    float deltaVelocity = instant ? acceleration2 : acceleration2 * FrameTime();
    currentVelocity = currentVelocity + deltaVelocity;
    // Never reached by a ride within the fields' ranges at a normal frame rate; keeps the model finite otherwise.
    if (!(std::fabs(currentVelocity) <= MaxVelocity))
        currentVelocity = std::isnan(currentVelocity) ? 0.0f : std::copysign(MaxVelocity, currentVelocity);
    speed2 = useMPH ? currentVelocity / MetresPerSecondPerMph : currentVelocity * KmhPerMetrePerSecond;
    return speed2;
}

void BicyclePowerSim::SetBrakeForce(float value) { brakeValue = Mathf::Clamp(value, 0.0f, 1.0f); }

float BicyclePowerSim::VehicleMoving(int inpIndex) {
    if (inpIndex >= 0 && static_cast<std::size_t>(inpIndex) < maxSpeedArray.size())
        maxSpeed = maxSpeedArray[static_cast<std::size_t>(inpIndex)];
    else
        maxSpeed = 0.0f;

    if (slopeGrade > SlopePlus)
        maxCurrentSpeed = maxSpeed * SlopePlusScale;
    else if (slopeGrade < SlopeMinus)
        maxCurrentSpeed = maxSpeed * SlopeMinusScale;
    else
        maxCurrentSpeed = maxSpeed * SlopeZeroScale;

    if (speed() <= maxCurrentSpeed) {
        SetBrakeForce(BrakeOff);
        power = GetPowerforSpeed(maxCurrentSpeed);
        // The slope scales the power as well as the limit on this path.
        if (slopeGrade > SlopePlus)
            power = power * SlopePlusScale;
        else if (slopeGrade < SlopeMinus)
            power = power * SlopeMinusScale;
    } else {
        // Returned for the rider animation; the brake term replaces the balance in SetPower.
        SetBrakeForce(BrakeOn);
        power = GetPowerforSpeed(maxCurrentSpeed);
    }
    SetPower(power, false);
    return power;
}

}  // namespace velmora
