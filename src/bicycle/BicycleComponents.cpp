#include "bicycle/BicycleComponents.h"

#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "bicycle/GearShift.h"
#include "platform/render/Animator.h"
#include "platform/render/TextMesh3D.h"

namespace velmora {

void RegisterBicycleComponents(ComponentRegistry& registry) {
    using Sim = BicyclePowerSim;
    registry.Register<Sim>("BicyclePowerSim")
        .Field("useMPH", &Sim::useMPH)
        .Field("slopeGrade", &Sim::slopeGrade)
        .Field("airDensity", &Sim::airDensity, FieldLimits::AtLeast(0.0))
        .Field("maxSpeedArray", &Sim::maxSpeedArray)
        .Field("totalMass", &Sim::totalMass, FieldLimits::Above(0.0))
        .Field("frontalArea", &Sim::frontalArea, FieldLimits::AtLeast(0.0))
        .Field("drivetrainEffectiveness", &Sim::drivetrainEffectiveness)
        .Field("coefficientOfRollingResistance", &Sim::coefficientOfRollingResistance)
        .Field("dragCoef", &Sim::dragCoef)
        .Field("speed2", &Sim::speed2)
        .Field("currentVelocity", &Sim::currentVelocity);
    using Controller = BicycleSplineController;
    registry.Register<Controller>("BicycleSplineController")
        .Field("target", &Controller::target)
        .Field("road", &Controller::road)
        .Field("riderAnimator", &Controller::riderAnimator)
        .Field("wheelsAnimator", &Controller::wheelsAnimator)
        .Field("power", &Controller::power)
        .Field("speedIndex", &Controller::speedIndex);
    registry.Register<GearShift>("GearShift")
        .Field("controller", &GearShift::controller)
        .Field("label", &GearShift::label);
}

}  // namespace velmora
