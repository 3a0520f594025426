#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/render/ProceduralSky.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh3D.h"
#include "ride/GameManager.h"
#include "support/EngineFixture.h"

namespace velmora::test {

/// The fifteen water cubemap names in slot order ("water/cube_00" ...).
inline nlohmann::json WaterCubemapNames() {
    nlohmann::json names = nlohmann::json::array();
    for (int i = 0; i < 15; ++i) names.push_back(std::string("water/cube_") + (i < 10 ? "0" : "") + std::to_string(i));
    return names;
}

/// A small ride scene as JSON: a bike, a sky, a water surface with a renderer, a lap zone, a four-waypoint
/// route, one panel per tag and the manager "Manager" with the references wired. `managerFields` are added to
/// (or replace) the manager's fields; `extraObjects` are appended to the objects.
inline std::string RideSceneJson(const nlohmann::json& managerFields = nlohmann::json::object(),
                                 const nlohmann::json& extraObjects = nlohmann::json::array()) {
    using nlohmann::json;
    json objects = json::array();
    objects.push_back({{"name", "Bike"}, {"components", {{{"type", "BicyclePowerSim"}}}}});
    objects.push_back({{"name", "Sky"}, {"components", {{{"type", "ProceduralSky"}}}}});
    objects.push_back({{"name", "Water"}, {"components", {{{"type", "Renderer"}, {"shader", "Water"}}}}});
    objects.push_back({{"name", "LapZone"}, {"components", {{{"type", "Target"}}}}});
    const float corners[4][3] = {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}};
    json items = json::array();
    for (int i = 0; i < 4; ++i) {
        std::string name = "WP" + std::to_string(i);
        objects.push_back({{"name", name}, {"position", {corners[i][0], corners[i][1], corners[i][2]}}});
        items.push_back(name);
    }
    objects.push_back(
        {{"name", "Route"}, {"components", {{{"type", "BigWaypointCircuit"}, {"waypointList", {{"items", items}}}}}}});
    for (const char* tag : {"Timer", "Clock", "Speed", "Lap", "Info", "Angle"})
        objects.push_back(
            {{"name", std::string(tag) + "Panel"}, {"tag", tag}, {"components", {{{"type", "TextMesh3D"}}}}});
    json manager = {{"type", "GameManager"},           {"bicycleSim", "Bike"},    {"timController", "Sky"},
                    {"waterMesh01", "Water"},          {"targetBike", "LapZone"}, {"track", "Route"},
                    {"cubeMaps", WaterCubemapNames()}, {"DeltaSeconds", 60},      {"backDirection", true}};
    for (const auto& [key, value] : managerFields.items()) manager[key] = value;
    objects.push_back({{"name", "Manager"}, {"components", {manager}}});
    for (const auto& object : extraObjects) objects.push_back(object);
    return json{{"objects", objects}}.dump();
}

/// Lookups in a built ride scene.
struct RideScene {
    Scene& scene;

    GameManager& manager() const { return *scene.Find("Manager")->GetComponent<GameManager>(); }
    ProceduralSky& sky() const { return *scene.Find("Sky")->GetComponent<ProceduralSky>(); }
    Material& water() const { return scene.Find("Water")->GetComponent<Renderer>()->material(); }
    TextMesh3D& panel(const std::string& tag) const { return *scene.Find(tag + "Panel")->GetComponent<TextMesh3D>(); }
};

/// The sky time for a time of day given in 256ths of a day on the virtual date.
inline float SkyAt256ths(int parts) { return static_cast<float>(43881.0 + parts / 256.0); }

}  // namespace velmora::test
