#pragma once

#include <CLI/CLI.hpp>

namespace velmora::app {

/// Each command adds its subcommand to the program; its callback stores the exit code in `exitCode`.
void AddRouteCommands(CLI::App& program, int& exitCode);
void AddRideCommand(CLI::App& program, int& exitCode);
/// `velmora country`: the country lookup on the headless country screen.
void AddCountryCommand(CLI::App& program, int& exitCode);

/// `velmora xr info`: the OpenXR runtime and its headset.
void AddXrCommands(CLI::App& program, int& exitCode);

/// `velmora bike table`: steady speeds and powers of the bicycle power model by level and grade.
void AddBikeCommands(CLI::App& program, int& exitCode);

/// `velmora laps`: the stored laps of each route (their best-lap ghosts), and forgetting them.
void AddLapsCommand(CLI::App& program, int& exitCode);

}  // namespace velmora::app
