#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "route/ImportedRoute.h"

namespace velmora {

/// The ride scene for an imported route, made from the built-in ride scene (its JSON document): the route's
/// waypoints replaced by the imported ring with its geographic origin, the bike, its target and the finish
/// line at waypoint 0 facing waypoint 1, the terrain laid around the ring with its land following the
/// route's heights (and its road laid once on an out-and-back ring), the lake drained below the land and its
/// boat put away. Every other object stays as it is. `name` becomes the scene's name and `description` its
/// description. Throws std::runtime_error when the base scene lacks an object this needs (its message names
/// the object).
nlohmann::json MakeImportedRideScene(const nlohmann::json& base, const ImportedRoute& route, const std::string& name,
                                     const std::string& description);

}  // namespace velmora
