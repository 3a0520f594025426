/*
 * Reports on the closed route of a ride scene or a GPX file, and turns a GPX file into a scene
 * that can be ridden. AddRouteCommands only registers the subcommands; during parsing CLI11 fills
 * the shared option structs, and a callback stores its handler's return value as the exit code.
 * Scenes go through LoadRoute, which hands back a circuit ready for distance queries, while GPX
 * files go through ImportGpx and need no circuit. Handlers return 0 on success, 1 when a scene
 * cannot be used or a file cannot be written, and 2 for a refused option or a failed GPX import.
 */
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Commands.h"
#include "GpxImport.h"
#include "platform/engine/SceneLoader.h"
#include "platform/settings/AtomicFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/SafeJson.h"
#include "ride/GameManager.h"
#include "route/BigWaypointCircuit.h"
#include "system/AllComponents.h"

namespace velmora::app {

namespace {

// Shared by `info` and `sample`; the initial values are what a run without flags gets. Only `info`
// registers --route, so `route` stays empty for `sample`.
struct RouteOptions {
    std::string scene = "Scenes/main_sceneWrk";
    std::string route;
    bool reverse = false;
    bool json = false;
    float step = 10.0f;
};

// The scene's circuit with its direction applied and its caches built, or null after printing why not.
struct LoadedRoute {
    // Keeps the loaded scene alive for as long as `circuit` is used, so the two must travel
    // together. Moving the struct leaves `circuit` valid, because the scene itself stays where it
    // is on the heap.
    std::unique_ptr<Scene> scene;
    // Null is the one sign of failure that callers test; `scene` may be set even then.
    BigWaypointCircuit* circuit = nullptr;
    bool reverse = false;
    /// Why the route runs the way it does, for the text form.
    std::string reason;
};

// Each failure prints its own message and returns with a null circuit, so callers just return 1.
// The steps depend on each other: find the file, load it, pick the circuit, settle the direction,
// then build the caches and count the points.
LoadedRoute LoadRoute(const RouteOptions& options) {
    LoadedRoute loaded;
    auto file = ResolveScenePath(options.scene);
    if (file.empty()) {
        std::cerr << "velmora: " << options.scene << ": no such scene\n";
        return loaded;
    }
    // Only SceneError becomes a message here; any other exception passes through to the caller.
    try {
        loaded.scene = LoadSceneFile(file, AllComponents());
    } catch (const SceneError& error) {
        std::cerr << "velmora: " << error.what() << "\n";
        return loaded;
    }
    // The ride's route is the one its manager rides; other circuits (a boat's) are not it.
    auto* manager = loaded.scene->FindComponent<GameManager>();
    // A manager without a track falls back to a circuit found in the scene, yet that manager still
    // decides the direction below.
    loaded.circuit = manager && manager->track ? manager->track : loaded.scene->FindComponent<BigWaypointCircuit>();
    if (!loaded.circuit) {
        std::cerr << "velmora: " << file.string() << ": the scene has no BigWaypointCircuit\n";
        return loaded;
    }
    // The direction the scene itself gives: a manager that always rides in reverse, or, without a manager, the
    // circuit's own flag. A manager that draws the direction rides forward six times in ten: shown forward.
    if (options.reverse) {
        // The option wins over whatever the scene says. It sets reverse rather than flipping it,
        // so a scene that already runs in reverse stays in reverse.
        loaded.reverse = true;
        loaded.reason = "--reverse";
    } else if (manager) {
        loaded.reverse = manager->backDirection;
        loaded.reason =
            manager->backDirection ? "the scene's backDirection" : "drawn at each ride; reverse with --reverse";
    } else {
        // The two flags have opposite senses: the circuit's `direction` is true for forward,
        // `reverse` is true for backward. A circuit with direction false gives reverse true, and
        // setDirection below then receives false again, leaving the scene's choice as it was.
        loaded.reverse = !loaded.circuit->direction;
        loaded.reason = "the circuit's direction in the scene";
    }
    // The circuit only reads its waypoints when it is created; no engine is needed for that.
    loaded.circuit->setDirection(!loaded.reverse);
    // Called by hand because no engine runs here to create the components. The direction is set
    // first so that it is already in place when the circuit reads its waypoints.
    loaded.circuit->OnCreate();
    if (loaded.circuit->numPoints() < 2) {
        std::cerr << "velmora: " << file.string() << ": the route needs at least two waypoints\n";
        // Clearing the pointer turns a route that is too short into the same failure as a missing
        // circuit.
        loaded.circuit = nullptr;
    }
    return loaded;
}

// `route info --route FILE.gpx`: the ride the file would give.
int RunGpxInfo(const RouteOptions& options) {
    // The spacing of 10 m equals the default in ImportOptions, so the figures describe the ride
    // that `route import` makes when --spacing is not given.
    auto imported = ImportGpx(options.route, 10.0, "");
    if (!imported) return 2;
    const ImportedRoute& route = imported->route;
    const std::string shape = route.outAndBack ? "out and back" : "loop";
    // JSON carries the numbers unrounded and lengths in metres; the text form divides lengths by
    // 1000, so 12500 m shows as 12.50 km.
    if (options.json) {
        nlohmann::json out = {{"file", options.route},
                              {"name", route.name},
                              {"points", route.trackPoints},
                              {"trackLength", route.trackLength},
                              {"shape", shape},
                              {"waypoints", route.waypoints.size()},
                              {"length", route.ringLength},
                              {"climb", route.climb},
                              {"minElevation", route.lowestElevation},
                              {"maxElevation", route.highestElevation},
                              {"origin",
                               {{"latitude", route.origin.latitude},
                                {"longitude", route.origin.longitude},
                                {"elevation", route.origin.elevation}}}};
        std::cout << DumpJson(out) << "\n";
        return 0;
    }
    std::cout << "file:      " << options.route << "\n"
              << "name:      " << route.name << "\n"
              << "points:    " << route.trackPoints << " (" << Fixed(route.trackLength / 1000.0, 2)
              << " km along the track)\n"
              << "shape:     " << shape << ", " << route.waypoints.size() << " waypoints\n"
              << "length:    " << Fixed(route.ringLength / 1000.0, 2) << " km\n"
              << "climb:     " << Fixed(route.climb, 0) << " m\n"
              << "height:    " << Fixed(route.lowestElevation, 1) << " .. " << Fixed(route.highestElevation, 1)
              << " m (range " << Fixed(route.highestElevation - route.lowestElevation, 1) << " m)\n"
              << "start:     " << Fixed(route.origin.latitude, 6) << ", " << Fixed(route.origin.longitude, 6) << ", "
              << Fixed(route.origin.elevation, 1) << " m\n";
    return 0;
}

struct ImportOptions {
    std::string file;
    std::string out;
    std::string name;
    double spacing = 10.0;
};

// The output path is checked before the GPX file is read, so a bad --out fails early and writes
// nothing.
int RunImport(const ImportOptions& options) {
    std::filesystem::path out = options.out;
    // Only the stem is kept, so the default lands in the current folder and not beside the source:
    // rides/hill.gpx gives hill.json.
    if (out.empty()) out = std::filesystem::path(options.file).stem().string() + ".json";
    // The comparison is case-sensitive: out.JSON is refused, and so is a name without an
    // extension.
    if (out.extension() != ".json") {
        std::cerr << "velmora: --out must name a .json file, got \"" << out.string() << "\"\n";
        return 2;
    }
    std::error_code error;
    // The overload with an error code does not throw. A path that does not exist yet simply counts
    // as no folder, which is the normal case for a new file.
    if (std::filesystem::is_directory(out, error)) {
        std::cerr << "velmora: --out " << out.string() << " is a folder\n";
        return 2;
    }
    auto imported = ImportGpx(options.file, options.spacing, options.name);
    if (!imported) return 2;
    // Whole or not at all: a reader (or a crash) never sees half a scene.
    if (std::string problem; !WriteFileAtomically(out, SceneText(imported->scene), problem)) {
        std::cerr << "velmora: " << problem << "\n";
        return 1;
    }
    const ImportedRoute& route = imported->route;
    std::cout << "wrote " << out.string() << ": " << route.waypoints.size() << " waypoints, "
              << (route.outAndBack ? "out and back" : "loop") << ", " << Fixed(route.ringLength / 1000.0, 2)
              << " km, climb " << Fixed(route.climb, 0) << " m; ride it with: velmora ride --scene " << out.string()
              << "\n";
    return 0;
}

int RunInfo(const RouteOptions& options) {
    // Tested first because `scene` has a default and is therefore filled even when the rider gave
    // only --route.
    if (!options.route.empty()) return RunGpxInfo(options);
    LoadedRoute route = LoadRoute(options);
    if (!route.circuit) return 1;
    BigWaypointCircuit& circuit = *route.circuit;
    circuit.GetRoutePosition(0.0f);  // fills Length
    const float length = circuit.Length();
    // Heights along the smooth curve, a metre apart; a ring of length 0 is its one point.
    float low = circuit.GetRoutePosition(0.0f).y;
    float high = low;
    for (long n = 1;; ++n) {
        const float d = static_cast<float>(n);
        // Distance `length` is the start again on a closed ring, so it is left out: a ring of 2.5
        // m is measured at 0, 1 and 2. Written as a negated less-than, the test also ends the loop
        // if the length is not a number.
        if (!(d < length)) break;
        const float y = circuit.GetRoutePosition(d).y;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    const std::string direction = route.reverse ? "reverse" : "forward";
    if (options.json) {
        nlohmann::json out = {{"scene", route.scene->name()},
                              {"waypoints", circuit.numPoints()},
                              {"direction", direction},
                              {"length", length},
                              {"minHeight", low},
                              {"maxHeight", high}};
        std::cout << DumpJson(out) << "\n";
    } else {
        // These settings stay on std::cout and shape the length and heights below; the waypoint
        // count is a whole number and is not affected.
        std::cout << std::fixed << std::setprecision(1);
        std::cout << "scene:     " << route.scene->name() << "\n"
                  << "waypoints: " << circuit.numPoints() << "\n"
                  << "direction: " << direction
                  << (route.reverse ? " (waypoint 0, then the rest reversed; " : " (scene order; ") << route.reason
                  << ")\n"
                  << "length:    " << length << " m\n"
                  << "height:    " << low << " .. " << high << " m (range " << (high - low) << " m)\n";
    }
    return 0;
}

int RunSample(const RouteOptions& options) {
    // The negated comparison also refuses a step that is not a number. Infinity needs its own
    // test: it is greater than 0, but 0 times infinity would make the first distance not a number.
    if (!(options.step > 0.0f) || !std::isfinite(options.step)) {
        std::cerr << "velmora: --step must be a positive number of metres\n";
        return 2;
    }
    LoadedRoute route = LoadRoute(options);
    if (!route.circuit) return 1;
    BigWaypointCircuit& circuit = *route.circuit;
    circuit.GetRoutePosition(0.0f);
    const float length = circuit.Length();
    // The heading belongs to the text form alone, so that with --json each output line is an
    // object.
    if (!options.json) std::cout << "dist x y z dx dy dz\n";
    // Steps counted in whole numbers so that a small step never stalls on float rounding; a ring of length 0
    // still has its one point.
    for (long n = 0;; ++n) {
        // The product is taken in double and rounded to float once, so errors do not add up from
        // sample to sample. With a step of 10, a ring of 25 m gives 0, 10 and 20; a ring of 20 m
        // gives 0 and 10, because 20 is the start again.
        float d = static_cast<float>(static_cast<double>(n) * options.step);
        if (d >= length && n > 0) break;
        RoutePoint point = circuit.GetRoutePoint(d);
        if (options.json) {
            nlohmann::json out = {{"dist", d},
                                  {"position", {point.position.x, point.position.y, point.position.z}},
                                  {"direction", {point.direction.x, point.direction.y, point.direction.z}}};
            std::cout << DumpJson(out) << "\n";
        } else {
            // A stream of its own for each line keeps the three-decimal format off std::cout.
            std::ostringstream line;
            line << std::fixed << std::setprecision(3) << d << ' ' << point.position.x << ' ' << point.position.y << ' '
                 << point.position.z << ' ' << point.direction.x << ' ' << point.direction.y << ' '
                 << point.direction.z;
            std::cout << line.str() << "\n";
        }
    }
    return 0;
}

}  // namespace

// `exitCode` is held by reference and written during parsing, after this function has returned, so
// the caller's variable must outlive the parse.
void AddRouteCommands(CLI::App& program, int& exitCode) {
    // The callbacks capture this pointer by value, which keeps the struct alive for the options
    // bound to its fields. `info` and `sample` can share it because exactly one subcommand is
    // accepted per run.
    auto options = std::make_shared<RouteOptions>();
    CLI::App* route = program.add_subcommand("route", "Inspect the ride's closed route");
    route->require_subcommand(1);

    CLI::App* info = route->add_subcommand("info", "Waypoint count, direction, ring length and height range");
    info->add_option("--scene", options->scene, "Scene name (Scenes/main_sceneWrk) or path to a scene file");
    // --scene must already be registered on `info`, because excludes() looks the option up by name
    // and throws when it is not there.
    info->add_option("--route", options->route,
                     "A GPX file instead of a scene: its length, climb and height range as a ride")
        ->excludes("--scene");
    info->add_flag("--reverse", options->reverse,
                   "Travel the route in reverse (waypoint 0 stays the start); default: the scene's own direction");
    info->add_flag("--json", options->json, "One JSON object");
    info->callback([options, &exitCode] { exitCode = RunInfo(*options); });

    CLI::App* sample = route->add_subcommand("sample", "Distance, position and direction along the ring");
    sample->add_option("--scene", options->scene, "Scene name (Scenes/main_sceneWrk) or path to a scene file");
    sample->add_option("--step", options->step, "Metres between samples (default 10)");
    sample->add_flag("--reverse", options->reverse,
                     "Travel the route in reverse (waypoint 0 stays the start); default: the scene's own direction");
    sample->add_flag("--json", options->json, "One JSON object a line: dist, position, direction");
    sample->callback([options, &exitCode] { exitCode = RunSample(*options); });

    // Separate from RouteOptions because `import` shares no option with the other two; its
    // callback keeps it alive in the same way.
    auto import = std::make_shared<ImportOptions>();
    CLI::App* importing = route->add_subcommand(
        "import", "Make a ride scene from a GPX file: the built-in ride with its route replaced by the track");
    importing->add_option("FILE", import->file, "The GPX file (1.0 or 1.1): its tracks, else its routes")->required();
    importing->add_option("--out", import->out, "The scene file to write (default: FILE's name with .json, here)");
    importing->add_option("--name", import->name, "The scene's name (default: the track's name, else FILE's)");
    importing->add_option("--spacing", import->spacing, "Metres between the route's waypoints, 1 to 1000 (default 10)");
    importing->callback([import, &exitCode] { exitCode = RunImport(*import); });
}

}  // namespace velmora::app
