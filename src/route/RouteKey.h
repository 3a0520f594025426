#pragma once

#include <string>

namespace velmora {

class BigWaypointCircuit;

/// What a route is known by where its laps are kept: 16 hexadecimal digits, a 64-bit FNV-1a hash of its
/// waypoint count and waypoint positions (to the centimetre) in the order the scene gives them, whichever way
/// the ride goes. A circuit that has not been created yet, or has fewer than two waypoints, has no key ("").
std::string RouteKey(const BigWaypointCircuit& circuit);

/// "forward" (the scene's order) or "reverse".
const char* RouteDirectionName(bool forward);

}  // namespace velmora
