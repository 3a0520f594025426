/*
 * Builds the scene for an imported route by rewriting a copy of an existing ride scene's JSON. The
 * copy loses its old waypoints and gains one object per route point; the bounds of those points
 * then size and place the terrain and put the water below it. Objects and components are looked up
 * by name and type, and a required one that is absent ends the build with an exception. The order
 * matters, since references into the object array do not survive its rebuilding or growth.
 */
#include "ride/ImportedRideScene.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velmora {

namespace {

// Yaw in degrees (about y) that turns +z toward the level direction from a to b.
double Heading(Vector3 a, Vector3 b) {
    // The x difference comes first, so the angle is measured from +z toward +x: a step along +x
    // gives 90, and one along -x gives -90, returned as 270. Height is ignored.
    double degrees = std::atan2(b.x - a.x, b.z - a.z) * 180.0 / 3.14159265358979323846;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

nlohmann::json Position(Vector3 p) { return nlohmann::json::array({p.x, p.y, p.z}); }

// Returns the first match as a reference into the array itself, so edits land in the scene. The
// reference is good only until the array is reassigned or appended to.
nlohmann::json& ObjectNamed(nlohmann::json& objects, const std::string& name) {
    for (auto& object : objects)
        if (object.value("name", "") == name) return object;
    throw std::runtime_error("the ride scene has no object \"" + name + "\"");
}

nlohmann::json& ComponentOf(nlohmann::json& object, const std::string& type) {
    if (object.contains("components"))
        for (auto& component : object["components"])
            if (component.value("type", "") == type) return component;
    throw std::runtime_error("the ride scene's object \"" + object.value("name", "") + "\" has no " + type);
}

std::string WaypointName(std::size_t k, std::size_t count) {
    // The width follows the highest index, with at least three digits: 1000 waypoints end at
    // WP999, while 1001 make the first one WP0000. The count must not be 0, as the subtraction
    // would wrap.
    const std::size_t digits = std::max<std::size_t>(3, std::to_string(count - 1).size());
    std::string number = std::to_string(k);
    return "WP" + std::string(digits - std::min(digits, number.size()), '0') + number;
}

}  // namespace

nlohmann::json MakeImportedRideScene(const nlohmann::json& base, const ImportedRoute& route, const std::string& name,
                                     const std::string& description) {
    if (!base.is_object() || !base.contains("objects") || !base["objects"].is_array())
        throw std::runtime_error("the ride scene has no objects");
    // The start heading reads the second waypoint, so a single point is not enough.
    if (route.waypoints.size() < 2) throw std::runtime_error("the route needs at least two waypoints");
    nlohmann::json scene = base;
    scene["name"] = name;
    scene["description"] = description;
    nlohmann::json& objects = scene["objects"];

    // The route: the old waypoints out, the ring's in, and where it lies on the earth.
    nlohmann::json& routeObject = ObjectNamed(objects, "Route");
    nlohmann::json& circuit = ComponentOf(routeObject, "BigWaypointCircuit");
    // Holds copies of the names, because the objects are moved to another array below.
    std::unordered_set<std::string> oldWaypoints;
    if (circuit.contains("waypointList") && circuit["waypointList"].contains("items"))
        for (const auto& item : circuit["waypointList"]["items"])
            if (item.is_string()) oldWaypoints.insert(item.get<std::string>());
    nlohmann::json kept = nlohmann::json::array();
    for (auto& object : objects)
        if (!oldWaypoints.count(object.value("name", ""))) kept.push_back(std::move(object));
    // From here `routeObject` and `circuit` no longer refer to live elements, hence the second
    // lookup after the waypoints are appended.
    objects = std::move(kept);

    const auto& ring = route.waypoints;
    const std::size_t n = ring.size();
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t k = 0; k < n; ++k) {
        std::string waypoint = WaypointName(k, n);
        items.push_back(waypoint);
        // Each waypoint faces the next, and the modulo turns the last one toward the first.
        objects.push_back({{"name", waypoint},
                           {"parent", "Route"},
                           {"position", Position(ring[k])},
                           {"rotation", {0, Heading(ring[k], ring[(k + 1) % n]), 0}}});
    }
    nlohmann::json& routeAgain = ObjectNamed(objects, "Route");
    // The same ring coordinates serve the Route's children and the bike, so the Route must not
    // keep a transform that would shift its children.
    routeAgain.erase("position");
    routeAgain.erase("rotation");
    routeAgain.erase("scale");
    nlohmann::json& circuitAgain = ComponentOf(routeAgain, "BigWaypointCircuit");
    circuitAgain["waypointList"] = {{"items", std::move(items)}};
    circuitAgain["geographicOrigin"] = {{"latitude", route.origin.latitude},
                                        {"longitude", route.origin.longitude},
                                        {"elevation", route.origin.elevation}};

    // The start: bike, its target and the finish line on waypoint 0, facing along the route.
    const double startYaw = Heading(ring[0], ring[1]);
    for (const char* start : {"Bike", "FinishLine"}) {
        nlohmann::json& object = ObjectNamed(objects, start);
        object["position"] = Position(ring[0]);
        object["rotation"] = {0, startYaw, 0};
    }
    ObjectNamed(objects, "BikeTarget")["position"] = Position(ring[0]);

    // The ground: a square around the ring with room for the horizon, about 10 m a cell (coarser for a big
    // route, so that the ground stays a size the renderer draws quickly).
    float minX = ring[0].x, maxX = ring[0].x, minZ = ring[0].z, maxZ = ring[0].z, lowest = ring[0].y;
    for (Vector3 p : ring) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        lowest = std::min(lowest, p.y);
    }
    const double extent = std::max(maxX - minX, maxZ - minZ);
    const double margin = std::max(500.0, 0.25 * extent);
    // An extent of 1000 gives the minimum margin of 500 and a side of 2000; above 2000 the margin
    // grows with the extent.
    const double side = extent + 2.0 * margin;
    const double centreX = 0.5 * (minX + maxX), centreZ = 0.5 * (minZ + maxZ);
    // One more sample than cells: a side of 2000 gives 201. A side of 6000 would give 601 and is
    // held at 513, about 11.7 m a cell.
    const int resolution = std::clamp(static_cast<int>(std::ceil(side / 10.0)) + 1, 65, 513);
    nlohmann::json& terrainObject = ObjectNamed(objects, "Terrain");
    // The position is the square's low x and z corner, half a side from the centre.
    terrainObject["position"] = {centreX - 0.5 * side, 0.0, centreZ - 0.5 * side};
    nlohmann::json& terrain = ComponentOf(terrainObject, "RideTerrain");
    terrain["size"] = side;
    terrain["resolution"] = resolution;
    terrain["landFollowsRoute"] = true;
    terrain["baseHeight"] = 0.0;
    terrain["hillHeight"] = 10.0;
    terrain["basinDepth"] = 0.0;
    // Both indices are written in either case, so none that counted the base scene's waypoints
    // remains.
    terrain["roadStartWaypoint"] = route.outAndBack ? static_cast<int>(route.returnWaypoint) : 0;
    terrain["roadEndWaypoint"] = route.outAndBack ? static_cast<int>(route.turnWaypoint) : 0;

    // No lake on a road from the map: the water sinks below the land, the boat stays in its shed.
    for (auto& object : objects) {
        // These objects are optional: a scene without them passes through unchanged.
        const std::string objectName = object.value("name", "");
        if (objectName == "Water") {
            object["position"] = {centreX, lowest - 200.0, centreZ};
        } else if (objectName == "Lake Boat" || objectName == "Lake Boat Route") {
            object["active"] = false;
        }
    }
    return scene;
}

}  // namespace velmora
