/*
 * Ties the names of the bicycle components and their fields to the C++ members behind them, with a
 * permitted range for each numeric field. The ranges back up the arithmetic in the model, which
 * divides by some of these values on every step.
 */
#include "bicycle/BicycleComponents.h"

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "bicycle/GearShift.h"
#include "platform/render/Animator.h"
#include "platform/render/TextMesh3D.h"

namespace velmora {

void RegisterBicycleComponents(ComponentRegistry& registry) {
    using Sim = BicyclePowerSim;
    // The mass starts at 1 because SetPower divides by it, so zero would break the step.
    // `slopeGrade` is only a starting value under a running controller, which eases it toward the
    // measured slope, and SetPower overwrites `speed2`.
    registry.Register<Sim>("BicyclePowerSim")
        .Field("useMPH", &Sim::useMPH)
        .Field("slopeGrade", &Sim::slopeGrade, FieldLimits::Between(-100.0, 100.0))
        .Field("airDensity", &Sim::airDensity, FieldLimits::Between(0.0, 10.0))
        .Field("maxSpeedArray", &Sim::maxSpeedArray, FieldLimits::Between(0.0, 200.0))
        .Field("totalMass", &Sim::totalMass, FieldLimits::Between(1.0, 1000.0))
        .Field("frontalArea", &Sim::frontalArea, FieldLimits::Between(0.0, 10.0))
        .Field("drivetrainEffectiveness", &Sim::drivetrainEffectiveness, FieldLimits::Between(0.0, 100.0))
        .Field("coefficientOfRollingResistance", &Sim::coefficientOfRollingResistance, FieldLimits::Between(0.0, 1.0))
        .Field("dragCoef", &Sim::dragCoef, FieldLimits::Between(0.0, 10.0))
        .Field("speed2", &Sim::speed2, FieldLimits::Between(-1000.0, 1000.0))
        .Field("currentVelocity", &Sim::currentVelocity,
               FieldLimits::Between(-BicyclePowerSim::MaxVelocity, BicyclePowerSim::MaxVelocity));
    using Controller = BicycleSplineController;
    // The model is not a field here: OnStart looks it up on the same object, so a scene must put
    // both components there. A `speedIndex` past the speed table is accepted, but VehicleMoving
    // then takes a limit of 0; with the default 11 entries, that starts at 11.
    registry.Register<Controller>("BicycleSplineController")
        .Field("target", &Controller::target)
        .Field("road", &Controller::road)
        .Field("riderAnimator", &Controller::riderAnimator)
        .Field("wheelsAnimator", &Controller::wheelsAnimator)
        .Field("power", &Controller::power, FieldLimits::Between(-100000.0, 100000.0))
        .Field("speedIndex", &Controller::speedIndex, FieldLimits::Between(0, 1000));
    registry.Register<GearShift>("GearShift")
        .Field("controller", &GearShift::controller)
        .Field("label", &GearShift::label);
}

}  // namespace velmora
