/*
 * Builds a ride from a GPX file in one pass: the track is read, a route is shaped from it, and the
 * route is combined with the built-in ride scene's JSON into a new scene. Problems met on the way
 * are caught in ImportGpx and end as an empty result, so a caller need only test for that and pick
 * its exit code. SceneText stands apart and turns such a scene document into text.
 */
#include "GpxImport.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "platform/engine/SceneLoader.h"
#include "platform/text/FixedText.h"
#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"
#include "ride/ImportedRideScene.h"
#include "route/GpxReader.h"

namespace velmora::app {

namespace {

// Files above this size say what they are doing while they are read.
constexpr std::uintmax_t BigFile = 16u << 20;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::optional<GpxImport> ImportGpx(const std::filesystem::path& file, double spacing, const std::string& name) {
    const std::string label = file.string();
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    // The error-code form of file_size does not throw; a size that cannot be had just means no
    // progress messages, and any real problem is left to the read below.
    const bool big = !error && bytes >= BigFile;
    const auto start = std::chrono::steady_clock::now();
    if (big) std::cerr << "velmora: reading " << label << " (" << bytes / (1u << 20) << " MB)\n";
    try {
        GpxTrack track = ReadGpxFile(file);
        if (big)
            std::cerr << "velmora: " << track.points.size() << " " << track.kind << " points read in "
                      << Fixed(SecondsSince(start), 1) << " s; shaping the route\n";
        RouteShapeOptions options;
        options.spacing = spacing;
        GpxImport result;
        result.route = ShapeRoute(track, options, label);
        // The route is all that is needed from here on, so the track's points are dropped before
        // the scene is built.
        track = {};

        const auto builtIn = ResolveScenePath("Scenes/main_sceneWrk");
        std::ifstream in(builtIn, std::ios::binary);
        nlohmann::json base = nlohmann::json::parse(in, nullptr, false);
        // With exceptions off, bad JSON yields a discarded value, and so does a stream that did
        // not open, since it reads as empty.
        if (builtIn.empty() || base.is_discarded()) {
            std::cerr << "velmora: the built-in ride scene (Scenes/main_sceneWrk) cannot be read\n";
            return std::nullopt;
        }
        std::string sceneName = !name.empty() ? ToValidUtf8(name) : result.route.name;
        if (sceneName.empty()) sceneName = file.stem().string();
        const ImportedRoute& route = result.route;
        std::string description =
            "Imported from " + file.filename().string() + ": " + std::to_string(route.trackPoints) + " points, " +
            Fixed(route.trackLength / 1000.0, 2) + " km" + (route.outAndBack ? ", ridden out and back" : ", a loop");
        result.scene = MakeImportedRideScene(base, route, sceneName, description);
        if (big) std::cerr << "velmora: done in " << Fixed(SecondsSince(start), 1) << " s\n";
        return result;
    } catch (const GpxError& problem) {
        std::cerr << "velmora: " << problem.what() << "\n";
    } catch (const std::invalid_argument& problem) {
        // invalid_argument is itself a std::exception, so this handler has to stand before the
        // general one to name the option.
        std::cerr << "velmora: --spacing: " << problem.what() << "\n";
    } catch (const std::exception& problem) {
        std::cerr << "velmora: " << label << ": " << problem.what() << "\n";
    }
    return std::nullopt;
}

std::string SceneText(const nlohmann::json& scene) {
    std::string text = "{\n";
    bool first = true;
    for (const auto& [key, value] : scene.items()) {
        if (key == "objects") continue;
        text += std::string(first ? "" : ",\n") + "  " + DumpJson(nlohmann::json(key)) + ": " + DumpJson(value);
        first = false;
    }
    text += std::string(first ? "" : ",\n") + "  \"objects\": [\n";
    // Written last whatever its place in the document; at() throws when the scene has no
    // "objects".
    const auto& objects = scene.at("objects");
    for (std::size_t k = 0; k < objects.size(); ++k)
        text += "    " + DumpJson(objects[k]) + (k + 1 < objects.size() ? ",\n" : "\n");
    text += "  ]\n}\n";
    return text;
}

}  // namespace velmora::app
