#pragma once

#include <string_view>

namespace velmora {

class Component;

/// Writes one warning to the engine's log that the scene left a reference of `component` unset, naming the
/// component, its object, the field and what the component does without it:
/// `BigWaypointProgressTracker on "Bike": circuit is not set; the target stays where it is`.
/// Components call it once (when they start) and then skip the work that needs the reference.
void WarnUnsetReference(Component& component, std::string_view field, std::string_view consequence);

}  // namespace velmora
