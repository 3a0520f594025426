/*
 * Lists the stored laps by route and direction, or deletes them. The --route text, be it a key, a
 * GPX file or a scene, is first reduced to one route key; without --route the key stays empty and
 * stands for every route. The run then either clears and returns, or walks the stored routes and
 * loads one lap file at a time. To get a key from a scene or a GPX file, a scene is built without
 * an engine and its circuit is created by hand.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "GpxImport.h"
#include "platform/engine/SceneLoader.h"
#include "ride/LapStore.h"
#include "route/BigWaypointCircuit.h"
#include "route/RouteKey.h"
#include "system/AllComponents.h"

namespace velmora::app {

namespace {

constexpr const char* RideScene = "Scenes/main_sceneWrk";

struct LapsOptions {
    std::string route;
    std::string dataDir;
    bool json = false;
    bool mph = false;
    bool clear = false;
};

// Lower-case digits only: a key typed in capitals is not taken as one and goes on to the file
// tests.
bool IsRouteKey(const std::string& text) {
    return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The key of the route of a scene file, or "" after saying why there is none.
std::string SceneRouteKey(const std::string& nameOrPath, bool quiet) {
    // quiet is for the listing's own look at the built-in ride, where a missing key costs only a
    // label and is no error.
    auto file = ResolveScenePath(nameOrPath);
    if (file.empty()) {
        if (!quiet) std::cerr << "velmora: " << nameOrPath << ": no such scene\n";
        return "";
    }
    std::unique_ptr<Scene> scene;
    try {
        scene = LoadSceneFile(file, AllComponents());
    } catch (const SceneError& error) {
        if (!quiet) std::cerr << "velmora: " << error.what() << "\n";
        return "";
    }
    auto* circuit = scene->FindComponent<BigWaypointCircuit>();
    if (!circuit) {
        if (!quiet) std::cerr << "velmora: " << file.string() << ": the scene has no route (BigWaypointCircuit)\n";
        return "";
    }
    // The key does not depend on the direction; the circuit only reads its waypoints when it is created.
    circuit->setDirection(true);
    // No engine runs here to create the component, and RouteKey needs the waypoints read first.
    circuit->OnCreate();
    return RouteKey(*circuit);
}

// The key of the route of a GPX file, made into a ride as `velmora ride --route` makes it; "" after saying why not.
std::string GpxRouteKey(const std::string& file) {
    // Ten metres between waypoints; the name is left empty because only the route is used.
    // ImportGpx has already printed the reason when it returns nothing.
    auto imported = ImportGpx(file, 10.0, "");
    if (!imported) return "";
    try {
        auto scene = BuildScene(imported->scene, "route", file, AllComponents());
        auto* circuit = scene->FindComponent<BigWaypointCircuit>();
        if (!circuit) return "";
        circuit->setDirection(true);
        circuit->OnCreate();
        return RouteKey(*circuit);
    } catch (const SceneError& error) {
        std::cerr << "velmora: " << error.what() << "\n";
        return "";
    }
}

bool IsGpxFile(const std::string& text) {
    std::string extension = std::filesystem::path(text).extension().string();
    // tolower is undefined for most negative values, which a non-ASCII char can have, hence the
    // cast to unsigned first.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gpx";
}

// 6:22.4, or 1:02:03.5 from an hour on.
std::string LapTime(double seconds) {
    // Rounding comes before the split so that the carry reaches the minutes: 59.96 s becomes 600
    // tenths, so 60 s and tenth 0, printed 1:00.0 and not 0:59.10. In the same way 382.4 s gives
    // 3824 tenths, 382 s and tenth 4.
    const double tenths = std::round(seconds * 10.0);
    const long whole = static_cast<long>(tenths / 10.0);
    char text[48];
    const int tenth = static_cast<int>(tenths - static_cast<double>(whole) * 10.0);
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%d", whole / 3600, whole / 60 % 60, whole % 60, tenth);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld.%d", whole / 60, whole % 60, tenth);
    return text;
}

int RunLaps(const LapsOptions& options) {
    std::string key;
    if (!options.route.empty()) {
        // The key form is tested first, so a file whose name happens to be 16 such digits needs a
        // path such as ./ before it.
        if (IsRouteKey(options.route)) {
            key = options.route;
        } else if (IsGpxFile(options.route)) {
            key = GpxRouteKey(options.route);
            // Returning here matters for --clear: an empty key would go on to mean every route.
            if (key.empty()) return 2;
        } else if (!ResolveScenePath(options.route).empty()) {
            key = SceneRouteKey(options.route, false);
            if (key.empty()) return 1;
        } else {
            std::cerr << "velmora: --route expects a route key (16 hexadecimal digits, as velmora laps lists them), "
                         "a GPX file or a scene, got \""
                      << options.route << "\"\n";
            return 2;
        }
    }
    const LapStore store(options.dataDir.empty() ? LapStore::DefaultFolder() : std::filesystem::path(options.dataDir));

    if (options.clear) {
        std::string error;
        auto removed = store.Clear(key, error);
        if (!removed) {
            std::cerr << "velmora: laps: " << error << "\n";
            return 1;
        }
        if (options.json)
            std::cout << nlohmann::json{{"cleared", *removed}}.dump() << "\n";
        else
            std::cout << "forgot " << *removed << " lap file" << (*removed == 1 ? "" : "s") << " in "
                      << store.folder().string() << "\n";
        return 0;
    }

    const std::string builtIn = SceneRouteKey(RideScene, true);
    const char* unit = options.mph ? "mph" : "km/h";
    int shown = 0;
    for (const StoredRoute& route : store.Routes()) {
        if (!key.empty() && route.key != key) continue;
        const LapFile file = store.Load(route.key, route.direction);
        // A damaged file is reported and passed over; the other routes are still listed and the
        // exit code stays 0.
        if (file.damage) {
            std::cerr << "velmora: laps: " << *file.damage << "; its laps are not used\n";
            continue;
        }
        // Points at a lap inside file.laps and is compared by address below, so the loop must take
        // each lap by reference: a copy would never match.
        const StoredLap* best = file.Best();
        if (!options.json)
            std::cout << "route " << route.key << " " << route.direction
                      << (route.key == builtIn ? " (the built-in ride)" : "") << "\n"
                      << "  lap  date                 time        average\n";
        for (std::size_t i = 0; i < file.laps.size(); ++i) {
            const StoredLap& lap = file.laps[i];
            const double metresPerSecond = lap.distance() / lap.seconds();
            // A mile per hour is 0.44704 m/s: a lap at 10 m/s shows as 36.0 km/h or 22.4 mph.
            const double average = options.mph ? metresPerSecond / 0.44704 : metresPerSecond * 3.6;
            ++shown;
            if (options.json) {
                // The numbers go out unrounded, unlike in the text lines, and plain json sorts the
                // keys by name.
                std::cout << nlohmann::json{{"route", route.key},
                                            {"direction", route.direction},
                                            {"lap", i + 1},
                                            {"date", lap.date},
                                            {"seconds", lap.seconds()},
                                            {"distance", lap.distance()},
                                            {"averageSpeed", average},
                                            {"unit", unit},
                                            {"complete", lap.complete},
                                            {"best", &lap == best}}
                                 .dump()
                          << "\n";
                continue;
            }
            std::string date = lap.date;
            // Only a date with a T right after its first ten characters is changed; other text
            // prints as stored.
            if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
            char line[160];
            // The widths line up with the heading above; snprintf cuts a line that would outgrow
            // the buffer, as a long date could make it.
            std::snprintf(line, sizeof line, "  %-4zu %-20s %-11s %6.1f %s%s", i + 1, date.c_str(),
                          LapTime(lap.seconds()).c_str(), average, unit,
                          &lap == best ? "  best" : (lap.complete ? "" : "  (not a whole lap)"));
            std::cout << line << "\n";
        }
    }
    // With --json an empty listing prints nothing, so standard output holds lap objects only.
    if (shown == 0 && !options.json)
        std::cout << "no laps stored" << (key.empty() ? "" : " for route " + key) << " in " << store.folder().string()
                  << "\n";
    return 0;
}

}  // namespace

void AddLapsCommand(CLI::App& program, int& exitCode) {
    // CLI11 writes into these fields during the parse, after this function has returned, so the
    // callback shares their ownership; exitCode is only referenced.
    auto options = std::make_shared<LapsOptions>();
    CLI::App* laps = program.add_subcommand(
        "laps", "The laps stored for each route and direction: date, time, average speed, the best one marked.");
    laps->add_option("--route", options->route,
                     "Only this route: its key (16 hexadecimal digits, as listed), a GPX file (as ridden with "
                     "velmora ride --route) or a scene (name or path)")
        ->type_name("KEY|GPX|SCENE");
    laps->add_flag("--clear", options->clear, "Forget the stored laps (of --route, else of every route)");
    laps->add_flag("--json", options->json,
                   "One JSON object a lap: route, direction, lap, date, seconds, distance, averageSpeed, unit, "
                   "complete, best");
    laps->add_flag("--mph", options->mph, "Average speeds in miles per hour");
    laps->add_option("--data-dir", options->dataDir,
                     "Folder of the lap files (default: $XDG_DATA_HOME/velmora, else ~/.local/share/velmora)");
    laps->callback([options, &exitCode] { exitCode = RunLaps(*options); });
}

}  // namespace velmora::app
