#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "route/ImportedRoute.h"

namespace velmora::app {

/// A GPX file made into a ride: the route and the ride scene around it.
struct GpxImport {
    ImportedRoute route;
    nlohmann::json scene;
};

/// Reads the GPX file, shapes its route (`spacing` metres between waypoints) and makes the ride scene from the
/// built-in one, named `name` (else the track's name, else the file's). On any problem prints one message on
/// standard error and returns nothing. Says how it goes on standard error for a big file.
std::optional<GpxImport> ImportGpx(const std::filesystem::path& file, double spacing, const std::string& name);

/// A scene document as text, one object a line.
std::string SceneText(const nlohmann::json& scene);

}  // namespace velmora::app
