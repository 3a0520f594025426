// `velmora country`: runs the country screen headless in real time until the lookup is done and prints the result.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "country/CountryDetection.h"
#include "platform/curl/HttpService.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"
#include "platform/gui/GuiRecorder.h"
#include "platform/log/Log.h"
#include "platform/log/StderrLogSink.h"
#include "platform/render/OnScreenKeyboardService.h"
#include "platform/render/Screen.h"
#include "platform/settings/SettingsService.h"
#include "platform/time/Culture.h"
#include "platform/time/WallClock.h"
#include "system/AllComponents.h"

namespace velmora::app {

namespace {

struct CountryOptions {
    std::string code;
    std::string service;
    bool save = false;
    std::string settingsDir;
    float dpi = 0.0f;
    bool json = false;
};

// Longest the command waits for a lookup, game seconds: the lookup gives up on the service after 8.
constexpr double MaxLookupSeconds = 20.0;

std::string FloatText(float value) { return Culture::EnglishUnitedStates().FormatFloat(value); }

int RunCountry(const CountryOptions& options) {
    Log log;
    log.AddSink(std::make_shared<StderrLogSink>());
    SystemWallClock systemClock;
    SimulatedWallClock clock(systemClock.Now());
    Engine engine(AllComponents(), log, clock);
    engine.AddService(std::make_unique<HttpService>());
    std::filesystem::path settingsDir =
        options.settingsDir.empty() ? SettingsStore::DefaultDirectory() : std::filesystem::path(options.settingsDir);
    engine.AddService(std::make_unique<SettingsService>(settingsDir, [&log](std::string_view line) {
        log.Warning(line);
    }));
    engine.AddService(std::make_unique<Screen>(1080, 1920, options.dpi));
    engine.AddService(std::make_unique<OnScreenKeyboardService>());
    GuiRecorder gui;
    engine.SetGuiDriver(&gui);

    std::unique_ptr<Scene> scene;
    try {
        scene = LoadSceneFile(ResourcePath("scenes/country.json"), engine.registry());
    } catch (const std::exception& error) {
        std::cerr << "velmora country: " << error.what() << "\n";
        return 2;
    }
    GameObject* screenObject = scene->Find("Screen");
    CountryDetection* detection = screenObject ? screenObject->GetComponent<CountryDetection>() : nullptr;
    if (!detection) {
        std::cerr << "velmora country: the country scene has no CountryDetection on \"Screen\"\n";
        return 2;
    }
    if (!options.service.empty()) detection->serviceUrl = options.service;
    if (options.save) detection->saveCountryCode = true;
    engine.scenes().SetNextScene(std::move(scene));

    HeadlessRunner runner(engine, clock, HeadlessRunOptions{72.0f, true, {}});
    // The first frame creates the screen, which starts its own lookup (saved code or service).
    runner.Step();
    bool finished = false;
    if (!options.code.empty()) {
        TaskHandle lookup = detection->StartTask(detection->Locate(options.code));
        finished = runner.RunUntil([&] { return lookup.Done(); }, MaxLookupSeconds) || lookup.Done();
    } else {
        finished = runner.RunUntil([&] { return detection->done; }, MaxLookupSeconds) || detection->done;
    }
    if (!finished) {
        std::cerr << "velmora country: the lookup did not finish within " << MaxLookupSeconds << " s\n";
        return 2;
    }

    std::string flag = detection->flagTexture ? detection->flagTexture->resourcePath : std::string();
    if (options.json) {
        nlohmann::json out = {
            {"countryCode", detection->countryCode},
            {"countryName", detection->countryName},
            {"continentName", detection->continentName},
            {"zeroLang", detection->zeroLang},
            // The float's shortest text, so 51.2993 prints as such and not as its double expansion.
            {"lng", std::stod(FloatText(detection->lng))},
            {"lat", std::stod(FloatText(detection->lat))},
            {"flag", flag.empty() ? nlohmann::json(nullptr) : nlohmann::json(flag)},
            {"success", detection->success},
            {"statusMessage", detection->statusMessage},
        };
        std::cout << out.dump() << "\n";
    } else {
        std::cout << "code: " << detection->countryCode << "\n"
                  << "name: " << detection->countryName << "\n"
                  << "continent: " << detection->continentName << "\n"
                  << "first language: " << detection->zeroLang << "\n"
                  << "lng: " << FloatText(detection->lng) << "\n"
                  << "lat: " << FloatText(detection->lat) << "\n"
                  << "flag: " << flag << "\n"
                  << "success: " << FormatBool(detection->success) << "\n"
                  << "status: " << detection->statusMessage << "\n";
    }
    return detection->success ? 0 : 1;
}

}  // namespace

void AddCountryCommand(CLI::App& program, int& exitCode) {
    auto options = std::make_shared<CountryOptions>();
    CLI::App* command = program.add_subcommand(
        "country",
        "Find the user's country (given code, saved code or IP geolocation) on the headless country screen and "
        "print it. Exit code 0 when located, 1 when not, 2 on a setup error.");
    command->add_option("--code", options->code, "Look this two-letter code up instead (\"UK\" is read as GB)");
    command->add_option("--service", options->service,
                        std::string("Address of the IP geolocation service (default ") +
                            CountryDetection::DefaultServiceUrl + ")");
    command->add_flag("--save", options->save, "Read the saved code first and save a located code");
    command->add_option("--settings-dir", options->settingsDir,
                        "Folder of the settings file (default: the user's config folder)");
    command->add_option("--dpi", options->dpi, "Screen density in dots per inch (0: not reported)")
        ->check(CLI::Range(0.0f, 10000.0f));
    command->add_flag("--json", options->json, "Print one JSON object");
    command->callback([options, &exitCode] { exitCode = RunCountry(*options); });
}

}  // namespace velmora::app
