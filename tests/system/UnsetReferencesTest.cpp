// Every reference the built-in scenes set, set to null in turn through the scene overrides (`--set
// OBJECT.COMPONENT.FIELD=null`): the scene is refused with a message naming the field, or it rides a few seconds
// with the component that lost its reference skipping that work and saying so once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "controls/CheckOVRBackButton.h"
#include "country/ScreenCtrl.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/curl/HttpService.h"
#include "platform/engine/SceneLoader.h"
#include "platform/gui/GuiRecorder.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/render/Screen.h"
#include "platform/settings/SettingsService.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "ride/GameManager.h"
#include "ride/Target.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

struct ReferenceCase {
    std::string scene;
    std::string object;
    std::string component;
    std::string field;
};

std::string CaseName(const ReferenceCase& c) { return c.scene + ": " + c.object + "." + c.component + "." + c.field; }

// Every field of the scene whose value names one of the scene's objects.
std::vector<ReferenceCase> ReferencesOf(const std::string& sceneName) {
    std::ifstream in(ResolveScenePath(sceneName));
    const nlohmann::json scene = nlohmann::json::parse(in);
    std::set<std::string> names;
    for (const auto& object : scene["objects"]) names.insert(object["name"].get<std::string>());
    std::vector<ReferenceCase> cases;
    for (const auto& object : scene["objects"]) {
        if (!object.contains("components")) continue;
        for (const auto& component : object["components"]) {
            for (const auto& [field, value] : component.items()) {
                if (field == "type" || !value.is_string() || !names.count(value.get<std::string>())) continue;
                cases.push_back(
                    {sceneName, object["name"].get<std::string>(), component["type"].get<std::string>(), field});
            }
        }
    }
    return cases;
}

// References the components do without, by their nature: the radio and the connectivity check (no radio, or
// no check, is the music player's path), a tracker's target (it makes its own), the table of the country
// locator (the one on its own object), the road object the ride controller only carries, and the start-up
// loader's objects, which it only carries.
const std::set<std::string> Optional = {
    "GameManager.radioPlayer",      "GameManager.internetCheck",    "BigWaypointProgressTracker.target",
    "CountryDetection.countryData", "BicycleSplineController.road", "TestScene.dirLight",
    "TestScene.mainCamera",         "TestScene.bikesprite",         "TestScene.textSprite"};

class UnsetReferencesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(UnsetReferencesTest, EachReferenceSetToNullIsRefusedOrSkippedWithOneLogLine) {
    const auto cases = ReferencesOf(GetParam());
    ASSERT_GE(cases.size(), 3u);
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(CaseName(c));
        CheckOVRBackButton::ResetForTests();
        Target::ResetForTests();
        AudioOutput::SetHeadless(true);
        test::EngineFixture f;
        f.engine->AddService(std::make_unique<PhysicsWorld>());
        f.engine->AddService(std::make_unique<HeadlessVrRuntime>());
        // The country screen's services.
        f.engine->AddService(std::make_unique<HttpService>());
        const auto settings = std::filesystem::temp_directory_path() / ("velmora-unset-" + std::to_string(getpid()));
        f.engine->AddService(std::make_unique<SettingsService>(settings, [](std::string_view) {}));
        f.engine->AddService(std::make_unique<Screen>(540, 960, 0.0f));
        GuiRecorder gui;
        f.engine->SetGuiDriver(&gui);
        f.engine->SetRandomSeed(3);

        const std::string stem = ResolveScenePath(c.scene).stem().string();
        std::vector<SceneOverride> overrides{{c.object, c.component, c.field, nullptr}};
        // The country screen asks a closed port on this machine: refused at once, never the internet.
        if (stem == "country") overrides.push_back({"Screen", "CountryDetection", "serviceUrl", "http://127.0.0.1:9/"});
        f.engine->scenes().SetOverrides(stem, overrides);
        bool refused = false;
        try {
            f.engine->scenes().LoadScene(c.scene);
        } catch (const SceneError& error) {
            // Refused at load: the one message names the field.
            refused = true;
            EXPECT_NE(std::string(error.what()).find("\"" + c.field + "\""), std::string::npos) << error.what();
        }
        if (!refused) {
            f.RunFor(3.0);
            EXPECT_FALSE(f.engine->quitRequested()) << f.engine->quitReason();
            ASSERT_NE(f.engine->activeScene(), nullptr);
            int said = 0;
            for (const std::string& line : f.memory->Snapshot())
                if (line.find("not set") != std::string::npos && line.find(c.field) != std::string::npos) ++said;
            if (Optional.count(c.component + "." + c.field))
                EXPECT_LE(said, 1);
            else
                EXPECT_EQ(said, 1) << "one log line names the missing reference";
        }
        f.engine->SetGuiDriver(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(settings, ignored);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltInScenes, UnsetReferencesTest,
                         ::testing::Values("Scenes/main_sceneWrk", "Scenes/TestScene", "Scenes/country"),
                         [](const auto& info) {
                             std::string name = info.param.substr(info.param.find('/') + 1);
                             return name;
                         });

}  // namespace
}  // namespace velmora
