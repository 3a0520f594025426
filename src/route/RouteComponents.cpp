#include "route/RouteComponents.h"

#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora {

void RegisterRouteComponents(ComponentRegistry& registry) {
    registry.Register<BigWaypointCircuit>("BigWaypointCircuit")
        .Custom("waypointList",
                [](BigWaypointCircuit& circuit, const nlohmann::json& value, SceneBuildContext& context) {
                    if (!value.is_object() || !value.contains("items"))
                        throw FieldError("expected {\"items\": [object names]}");
                    fields::Traits<std::vector<Transform*>>::Apply(circuit.waypointList.items, value["items"], context,
                                                                  {});
                })
        .Field("smoothRoute", &BigWaypointCircuit::smoothRoute)
        .Field("direction", &BigWaypointCircuit::direction)
        .Field("editorVisualisationSubsteps", &BigWaypointCircuit::editorVisualisationSubsteps);
    using Tracker = BigWaypointProgressTracker;
    registry.Register<Tracker>("BigWaypointProgressTracker")
        .Field("circuit", &Tracker::circuit)
        .Field("lookAheadForTargetOffset", &Tracker::lookAheadForTargetOffset)
        .Field("lookAheadForTargetFactor", &Tracker::lookAheadForTargetFactor)
        .Field("lookAheadForSpeedOffset", &Tracker::lookAheadForSpeedOffset)
        .Field("lookAheadForSpeedFactor", &Tracker::lookAheadForSpeedFactor)
        .EnumField("progressStyle", &Tracker::progressStyle,
                   {{"SmoothAlongRoute", Tracker::SmoothAlongRoute}, {"PointToPoint", Tracker::PointToPoint}})
        .Field("pointToPointThreshold", &Tracker::pointToPointThreshold)
        .Field("target", &Tracker::target);
}

}  // namespace velmora
