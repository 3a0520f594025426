#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "bicycle/BicyclePowerSim.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneLoader.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/render/TextMesh3D.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/Target.h"
#include "support/EngineFixture.h"
#include "system/AllComponents.h"

namespace velmora {
namespace {

// The table of every numeric field's range as docs/scene-format.md has it between its markers.
std::string RangeTable() {
    std::string table = "| component | field | range |\n|---|---|---|\n";
    for (const std::string& typeName : AllComponents().TypeNames()) {
        const ComponentType* type = AllComponents().Find(typeName);
        for (const FieldBinding& field : type->fields())
            if (field.limits) table += "| `" + typeName + "` | `" + field.name + "` | " + field.limits->Text() + " |\n";
    }
    return table;
}

// Every numeric field has a range checked at load; the scene format documents each one. A field added or changed
// without its line in the document fails here, with the table the document should carry.
TEST(FieldRanges, EveryNumericFieldHasTheRangeTheSceneFormatDocuments) {
    // Tests run in the source folder.
    std::ifstream in("docs/scene-format.md");
    const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string begin = "<!-- field ranges: begin -->\n", end = "<!-- field ranges: end -->";
    const auto from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string expected = RangeTable();
    if (doc.substr(from + begin.size(), to - from - begin.size()) != expected) {
        const std::string file = std::string(VELMORA_TEST_BINARY_DIR) + "/field-ranges.md";
        std::ofstream(file) << expected;
        ADD_FAILURE() << "docs/scene-format.md does not list the field ranges the registry has; the table it "
                         "should carry between its markers is in "
                      << file;
    }
}

// The built-in ride with one value changed, ridden for three seconds: whether the bike's place, its speed and the
// panels' texts stay finite. Empty when the scene is refused; `refusal` then holds the message.
struct EdgeRide {
    bool built = false;
    bool finite = true;
    std::string refusal;
    std::string detail;
};

EdgeRide RideWith(const std::string& object, const std::string& component, const std::string& field,
                  const nlohmann::json& value) {
    EdgeRide result;
    AudioOutput::SetHeadless(true);
    Target::ResetForTests();
    test::EngineFixture f(DateTime(2024, 5, 1, 10, 5, 0), 72.0f);
    f.engine->AddService(std::make_unique<PhysicsWorld>());
    f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
    f.engine->SetRandomSeed(3);
    // A coarse ground keeps the many builds quick; the road and the route are the built-in ones.
    std::vector<SceneOverride> overrides = {SceneOverride::Parse("Terrain.RideTerrain.resolution=17"),
                                            SceneOverride{object, component, field, value}};
    try {
        f.engine->scenes().SetNextScene(LoadSceneFile(ResolveScenePath("Scenes/main_sceneWrk"), f.registry, overrides));
    } catch (const SceneError& error) {
        result.refusal = error.what();
        return result;
    }
    result.built = true;
    f.RunFor(3.0);
    GameObject* bike = f.scene().Find("Bike");
    const Vector3 p = bike->transform().position();
    const float speed = bike->GetComponent<BicyclePowerSim>()->speed2;
    result.finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(speed);
    result.detail = "position " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                    ", speed " + std::to_string(speed);
    for (const auto& other : f.scene().objects())
        if (auto* text = other->GetComponent<TextMesh3D>()) {
            std::string shown = text->text;
            for (auto& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (shown.find("nan") != std::string::npos || shown.find("inf") != std::string::npos) {
                result.finite = false;
                result.detail += ", panel \"" + text->text + "\"";
            }
        }
    return result;
}

// Each numeric field of the ride's own components at both ends of its range rides with finite numbers, and a value
// just beyond either end is refused with a message naming the object, component and field.
TEST(FieldRanges, TheRideAtTheEdgesOfEveryRangeStaysFiniteAndBeyondThemIsRefused) {
    const std::pair<const char*, const char*> components[] = {{"Bike", "BicyclePowerSim"},
                                                              {"Bike", "BicycleSplineController"},
                                                              {"Bike", "BigWaypointProgressTracker"},
                                                              {"GameManager", "GameManager"}};
    for (const auto& [object, component] : components) {
        const ComponentType* type = AllComponents().Find(component);
        ASSERT_NE(type, nullptr) << component;
        for (const FieldBinding& field : type->fields()) {
            if (!field.limits) continue;
            const FieldLimits& limits = *field.limits;
            const bool list = std::string(field.name) == "maxSpeedArray";
            auto as = [&](double number) {
                const nlohmann::json one =
                    field.integral ? nlohmann::json(static_cast<long long>(number)) : nlohmann::json(number);
                return list ? nlohmann::json(std::vector<nlohmann::json>(11, one)) : one;
            };
            const double span = limits.min && limits.max ? *limits.max - *limits.min : 1.0;
            for (const auto& edge : {limits.min, limits.max}) {
                if (!edge) continue;
                // An open end is approached, not reached.
                const double inside = edge == limits.min && limits.minExclusive ? *edge + span * 1e-3 : *edge;
                const double beyond =
                    edge == limits.min ? *edge - std::max(1.0, span * 0.01) : *edge + std::max(1.0, span * 0.01);
                SCOPED_TRACE(std::string(component) + "." + field.name + " = " + std::to_string(inside));
                EdgeRide ride = RideWith(object, component, field.name, as(inside));
                EXPECT_TRUE(ride.built) << ride.refusal;
                EXPECT_TRUE(ride.finite) << ride.detail;
                EdgeRide refused = RideWith(object, component, field.name, as(beyond));
                EXPECT_FALSE(refused.built) << "value " << beyond << " was accepted";
                const std::string named = "object \"" + std::string(object) + "\", component \"" + component +
                                          "\", field \"" + field.name + "\"";
                EXPECT_NE(refused.refusal.find(named), std::string::npos) << refused.refusal;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
