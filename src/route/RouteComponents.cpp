/*
 * Binds the names used in scene JSON to the members of the circuit, the progress tracker and the
 * follower, with a range where a number is limited. Plain members go through Field; three values
 * whose JSON shape needs its own checks go through Custom handlers, which throw FieldError on a
 * bad shape. References from a follower to components are settled in two steps: the object is
 * found while the field is read, and its component is looked up in a deferred call that writes
 * into a slot reserved beforehand.
 */
#include "route/RouteComponents.h"

#include "route/BetterWaypointFollower.h"
#include "route/BigWaypointCircuit.h"
#include "route/BigWaypointProgressTracker.h"

namespace velmora {

void RegisterRouteComponents(ComponentRegistry& registry) {
    registry.Register<BigWaypointCircuit>("BigWaypointCircuit")
        .Custom("waypointList",
                [](BigWaypointCircuit& circuit, const nlohmann::json& value, SceneBuildContext& context) {
                    // The names sit one level down, under "items"; a bare list is refused, while
                    // further keys beside "items" are ignored.
                    if (!value.is_object() || !value.contains("items"))
                        throw FieldError("expected {\"items\": [object names]}");
                    fields::Traits<std::vector<Transform*>>::Apply(circuit.waypointList.items, value["items"], context,
                                                                   {});
                })
        .Field("smoothRoute", &BigWaypointCircuit::smoothRoute)
        // {"latitude": degrees, "longitude": degrees, "elevation": metres}, or null for none.
        .Custom("geographicOrigin",
                [](BigWaypointCircuit& circuit, const nlohmann::json& value, SceneBuildContext&) {
                    // Null clears an origin set earlier, so it differs from leaving the field out,
                    // which does not run this handler.
                    if (value.is_null()) {
                        circuit.geographicOrigin.reset();
                        return;
                    }
                    const std::string expected =
                        "expected {\"latitude\": -90..90, \"longitude\": -180..180, \"elevation\": metres} or null, "
                        "got ";
                    // Exactly three members, together with the check below that each expected key
                    // is present, rules out unknown or misspelt keys.
                    if (!value.is_object() || value.size() != 3) throw FieldError(expected + fields::Describe(value));
                    GeographicPosition origin;
                    // Each key is paired with the address of the member it fills, so one loop
                    // checks and stores all three numbers in the local `origin`.
                    for (auto [key, target] :
                         {std::pair{"latitude", &origin.latitude}, std::pair{"longitude", &origin.longitude},
                          std::pair{"elevation", &origin.elevation}}) {
                        // The presence test has to come first: indexing a const JSON object with a
                        // key it lacks is undefined in nlohmann::json.
                        if (!value.contains(key) || !value[key].is_number())
                            throw FieldError(expected + fields::Describe(value));
                        *target = value[key].get<double>();
                    }
                    if (!IsValidPlace(origin))
                        throw FieldError("latitude, longitude or elevation out of range (-90..90, -180..180, " +
                                         std::to_string(static_cast<int>(LowestElevation)) + ".." +
                                         std::to_string(static_cast<int>(HighestElevation)) + " m), got " +
                                         fields::Describe(value));
                    // Reached only when every check has passed, so a refused value leaves the
                    // circuit's previous origin as it was.
                    circuit.geographicOrigin = origin;
                })
        .Field("direction", &BigWaypointCircuit::direction)
        .Field("editorVisualisationSubsteps", &BigWaypointCircuit::editorVisualisationSubsteps,
               FieldLimits::Between(1.0, 1000000.0));
    using Tracker = BigWaypointProgressTracker;
    registry.Register<Tracker>("BigWaypointProgressTracker")
        .Field("circuit", &Tracker::circuit)
        .Field("lookAheadForTargetOffset", &Tracker::lookAheadForTargetOffset, FieldLimits::Between(0.0, 1000.0))
        .Field("lookAheadForTargetFactor", &Tracker::lookAheadForTargetFactor, FieldLimits::Between(0.0, 100.0))
        .Field("lookAheadForSpeedOffset", &Tracker::lookAheadForSpeedOffset, FieldLimits::Between(0.0, 1000.0))
        .Field("lookAheadForSpeedFactor", &Tracker::lookAheadForSpeedFactor, FieldLimits::Between(0.0, 100.0))
        .EnumField("progressStyle", &Tracker::progressStyle,
                   {{"SmoothAlongRoute", Tracker::SmoothAlongRoute}, {"PointToPoint", Tracker::PointToPoint}})
        .Field("pointToPointThreshold", &Tracker::pointToPointThreshold, FieldLimits::Between(0.0, 1000.0))
        .Field("target", &Tracker::target);
    using Follower = BetterWaypointFollower;
    // Of the follower's limited numbers, only the two speeds, `routeSpeed` and `initialSpeed`, may
    // be negative; the ranges of the others start at 0.
    registry.Register<Follower>("BetterWaypointFollower")
        .Field("circuit", &Follower::circuit)
        .Field("routeSpeed", &Follower::routeSpeed, FieldLimits::Between(-1000.0, 1000.0))
        .Field("lookAheadDistance", &Follower::lookAheadDistance, FieldLimits::Between(0.0, 1000.0))
        .Field("varyingSpeed", &Follower::varyingSpeed)
        .Field("initialSpeed", &Follower::initialSpeed, FieldLimits::Between(-1000.0, 1000.0))
        .Field("rateOfChange", &Follower::rateOfChange, FieldLimits::Between(0.0, 1000.0))
        .Field("waypointSpeedFactors", &Follower::waypointSpeedFactors, FieldLimits::Between(0.0, 100.0))
        .Field("invokeMethods", &Follower::invokeMethods)
        .Field("invokeWaypointEnabled", &Follower::invokeWaypointEnabled)
        .Field("invokeNames", &Follower::invokeNames)
        .Field("invokeDelay", &Follower::invokeDelay, FieldLimits::Between(0.0, 86400.0))
        // Each entry: null, an object name (its first component of a registered type), or
        // {"object": "Name", "component": "TypeName"}.
        .Custom("invokeObject",
                [](Follower& follower, const nlohmann::json& value, SceneBuildContext& context) {
                    // Null is accepted for single entries but not for the whole value; an empty
                    // list is valid and empties `invokeObject`.
                    if (!value.is_array()) throw FieldError("expected a list, got " + fields::Describe(value));
                    // Sized first so that the deferred resolutions write to their final slots.
                    follower.invokeObject.assign(value.size(), nullptr);
                    // Entry i fills slot i, so positions in the scene's list are kept. For [null,
                    // "Gate"] the list has two slots: slot 0 stays null and slot 1 receives the
                    // first component of a registered type on the object Gate.
                    for (std::size_t i = 0; i < value.size(); ++i) {
                        const nlohmann::json& entry = value[i];
                        const std::string where = "entry " + std::to_string(i) + ": ";
                        // The slot already holds nullptr from the assign above, so skipping it
                        // keeps the later entries at their own index.
                        if (entry.is_null()) continue;
                        std::string objectName;
                        std::string typeName;
                        if (entry.is_string()) {
                            objectName = entry.get<std::string>();
                        } else if (entry.is_object() && entry.contains("object") && entry["object"].is_string() &&
                                   entry.contains("component") && entry["component"].is_string() && entry.size() == 2) {
                            objectName = entry["object"].get<std::string>();
                            typeName = entry["component"].get<std::string>();
                        } else {
                            // Also reached by an object with a third key, or with "object" or
                            // "component" missing or not a string.
                            throw FieldError(where +
                                             "expected null, an object name or {\"object\": name, "
                                             "\"component\": type}, got " +
                                             fields::Describe(entry));
                        }
                        GameObject* object = nullptr;
                        try {
                            // An unknown object name fails here, while the field is being read; a
                            // missing component is noticed only in the deferred call. The catch
                            // puts the entry's index in front of the message, since the lookup
                            // knows only the name.
                            object = &context.FindObject(objectName);
                        } catch (const FieldError& error) {
                            throw FieldError(where + error.what());
                        }
                        // Points into the vector's own storage, so `invokeObject` must not be
                        // resized or reassigned, nor the follower destroyed, before the deferred
                        // call has run.
                        Component** slot = &follower.invokeObject[i];
                        // Everything is captured by value because the loop's locals are gone when
                        // this runs. `where` travels along so that a late error still names its
                        // entry.
                        context.Defer([slot, object, typeName, where] {
                            Component* found = nullptr;
                            if (typeName.empty()) {
                                // The order of `components()` decides: the first one with a
                                // non-null type wins, and components without a registered type are
                                // passed over. A scene that needs a later one has to name it
                                // through "component".
                                for (const auto& component : object->components())
                                    if (component->type()) {
                                        found = component.get();
                                        break;
                                    }
                                if (!found)
                                    throw FieldError(where + "object \"" + object->name() +
                                                     "\" has no component of a registered type");
                            } else {
                                // With a type named there is no fallback to another component: if
                                // the object lacks that type, the scene's field is an error.
                                found = object->GetComponentByTypeName(typeName);
                                if (!found)
                                    throw FieldError(where + "object \"" + object->name() + "\" has no " + typeName);
                            }
                            *slot = found;
                        });
                    }
                })
        .Method("ResetBigWaypointCircuit", &Follower::ResetBigWaypointCircuit)
        .Method("InitializeSpeeds", &Follower::InitializeSpeeds)
        .Method("InitializeInvoke", &Follower::InitializeInvoke);
}

}  // namespace velmora
