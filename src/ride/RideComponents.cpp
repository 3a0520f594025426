#include "ride/RideComponents.h"

#include "platform/bullet/MeshCollider.h"
#include "ride/RideTerrain.h"
#include "route/BigWaypointCircuit.h"
#include "ride/Target.h"

namespace velmora {

void RegisterRideComponents(ComponentRegistry& registry) {
    registry.Register<Target>("Target").Field("cntLap", &Target::cntLap, FieldLimits::AtLeast(0));
    // Created before the colliders, so that they are built with the ground it hands them.
    registry.Register<RideTerrain>("RideTerrain", -50)
        .Field("circuit", &RideTerrain::circuit)
        .Field("road", &RideTerrain::road)
        .Field("seed", &RideTerrain::seed)
        .Field("size", &RideTerrain::size, FieldLimits::Above(0.0))
        .Field("resolution", &RideTerrain::resolution, FieldLimits::Between(2, 4097))
        .Field("baseHeight", &RideTerrain::baseHeight)
        .Field("hillHeight", &RideTerrain::hillHeight)
        .Field("hillWavelength", &RideTerrain::hillWavelength, FieldLimits::Above(0.0))
        .Field("basinDepth", &RideTerrain::basinDepth)
        .Field("basinRadius", &RideTerrain::basinRadius, FieldLimits::Above(0.0))
        .Field("roadWidth", &RideTerrain::roadWidth, FieldLimits::Above(0.0))
        .Field("flatMargin", &RideTerrain::flatMargin, FieldLimits::AtLeast(0.0))
        .Field("shoulder", &RideTerrain::shoulder, FieldLimits::Above(0.0))
        .Field("roadClearance", &RideTerrain::roadClearance, FieldLimits::AtLeast(0.0))
        .Field("roadStep", &RideTerrain::roadStep, FieldLimits::Above(0.1));
}

}  // namespace velmora
