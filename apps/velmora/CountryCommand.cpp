// `velmora country`: runs the country screen in real time until the lookup is done and prints the result. In a
// window the screen stays up afterwards until it is closed (or --duration has passed).

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Commands.h"
#include "RideSetup.h"
#include "country/CountryDetection.h"
#include "platform/curl/HttpService.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/StopSignals.h"
#include "platform/faces/FacesLibrary.h"
#include "platform/gui/GuiRecorder.h"
#include "platform/log/Log.h"
#include "platform/log/StderrLogSink.h"
#include "platform/render/OnScreenKeyboardService.h"
#include "platform/render/Screen.h"
#include "platform/settings/SettingsService.h"
#include "platform/text/SafeJson.h"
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
    bool headless = false;
    std::string window = "540x960";
    /// --window was given: a window that cannot be had is an error.
    bool windowGiven = false;
    bool fullscreen = false;
    std::vector<std::string> screenshots;
    std::string screenshotDir = ".";
    double duration = 0.0;
    bool durationGiven = false;
};

// Longest the command waits for a lookup, game seconds: the lookup gives up on the service after 8.
constexpr double MaxLookupSeconds = 20.0;

std::string FloatText(float value) { return Culture::EnglishUnitedStates().FormatFloat(value); }

int RunCountry(const CountryOptions& options) {
    app::WindowOptions window;
    if (auto problem = app::ParseWindowOptions(options.window, options.fullscreen, options.screenshots,
                                               options.screenshotDir, window)) {
        std::cerr << "velmora country: " << *problem << "\n";
        return 2;
    }
    if (!(options.duration >= 0.0) || !std::isfinite(options.duration)) {
        std::cerr << "velmora country: --duration must be a number of seconds, 0 or more\n";
        return 2;
    }
    bool windowed = !options.headless;
    if (windowed && !DisplayAvailable()) {
        std::cerr << "velmora country: no display; running headless\n";
        windowed = false;
    }
    if (!windowed && !window.screenshotTimes.empty()) {
        std::cerr << "velmora country: --screenshot needs a window (a display)\n";
        return 2;
    }
    // The window comes from the faces module. When the user asked for the window, a module that cannot be loaded
    // is an error; otherwise the screen runs headless.
    Faces* faces = nullptr;
    if (windowed) {
        std::string error;
        faces = FacesLibrary::Get(error);
        if (!faces) {
            if (options.windowGiven || options.fullscreen || !window.screenshotTimes.empty()) {
                std::cerr << "velmora country: " << error << "\n";
                return 2;
            }
            std::cerr << "velmora country: " << error << "; running headless\n";
            windowed = false;
        }
    }
    Log log;
    log.AddSink(std::make_shared<StderrLogSink>());
    SystemWallClock systemClock;
    SimulatedWallClock clock(systemClock.Now());
    Engine engine(AllComponents(), log, clock);
    engine.AddService(std::make_unique<HttpService>());
    std::filesystem::path settingsDir =
        options.settingsDir.empty() ? SettingsStore::DefaultDirectory() : std::filesystem::path(options.settingsDir);
    engine.AddService(
        std::make_unique<SettingsService>(settingsDir, [&log](std::string_view line) { log.Warning(line); }));
    engine.AddService(std::make_unique<OnScreenKeyboardService>());
    // The phone-sized screen headless; a window sets it to its own size and density.
    engine.AddService(std::make_unique<Screen>(1080, 1920, options.dpi));
    GuiRecorder recorder;
    std::unique_ptr<WindowFace> desktop;
    if (windowed) {
        DesktopFaceOptions face;
        face.window = {"Velmora Ride: country", window.width, window.height, window.fullscreen, true};
        face.run.maxFramesPerSecond = 60.0f;
        face.run.screenshotTimes = window.screenshotTimes;
        face.run.screenshotDir = window.screenshotDir;
        face.vrRuntime = false;
        try {
            desktop = faces->OpenWindow(engine, clock, face);
            // The window's density unless one was given.
            if (options.dpi > 0.0f) engine.GetService<Screen>()->SetDpi(options.dpi);
        } catch (const std::exception& error) {
            // A display that is set but cannot be reached: run as without one, unless pictures were asked for.
            std::cerr << "velmora country: " << error.what()
                      << (window.screenshotTimes.empty() ? "; running headless\n" : "\n");
            if (!window.screenshotTimes.empty()) return 2;
        }
    }
    if (!desktop) engine.SetGuiDriver(&recorder);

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

    // Ctrl-C and SIGTERM close the screen as closing its window does.
    StopSignals stopSignals;
    HeadlessRunner headless(engine, clock, HeadlessRunOptions{72.0f, true, {}});
    FrameLoop& loop = desktop ? static_cast<FrameLoop&>(desktop->runner()) : headless;
    // The first frame creates the screen, which starts its own lookup (saved code or service).
    loop.Step();
    bool finished = false;
    if (!options.code.empty()) {
        // On a screen that stays up, the screen's own lookup ends first, so the given code is what it shows at
        // the end instead of being overwritten by a later answer of the service.
        if (desktop) loop.RunUntil([&] { return detection->done; }, MaxLookupSeconds);
        TaskHandle lookup = detection->StartTask(detection->Locate(options.code));
        finished = loop.RunUntil([&] { return lookup.Done(); }, MaxLookupSeconds) || lookup.Done();
    } else {
        finished = loop.RunUntil([&] { return detection->done; }, MaxLookupSeconds) || detection->done;
    }
    if (!finished && engine.quitRequested()) return 1;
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
        if (options.save) out["saved"] = detection->success && !detection->saveFailed();
        std::cout << DumpJson(out) << "\n";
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
    std::cout << std::flush;
    // The answer is the lookup's; what the screen does while it stays up does not change it.
    const bool located = detection->success;
    const bool saveFailed = options.save && located && detection->saveFailed();
    if (saveFailed)
        std::cerr << "velmora country: the located code was not saved to " << (settingsDir / "settings.json").string()
                  << "\n";
    if (desktop) {
        // The screen stays up: the user reads it, may type another code, and closes the window.
        const double seconds = options.durationGiven ? std::max(0.0, options.duration - engine.time().timeAsDouble())
                                                     : std::numeric_limits<double>::infinity();
        loop.RunFor(seconds);
    }
    if (saveFailed) return 3;
    return located ? 0 : 1;
}

}  // namespace

void AddCountryCommand(CLI::App& program, int& exitCode) {
    auto options = std::make_shared<CountryOptions>();
    CLI::App* command = program.add_subcommand(
        "country",
        "Find the user's country (given code, saved code or IP geolocation) on the country screen and "
        "print it. Exit code 0 when located, 1 when not, 2 on a setup error, 3 when located but --save could not "
        "write the settings file.");
    command->add_option("--code", options->code,
                        "Look this two-letter code up instead (\"UK\" is read as GB; anything but two letters is the "
                        "unknown country XX)");
    command->add_option(
        "--service", options->service,
        std::string("Address of the IP geolocation service (default ") + CountryDetection::DefaultServiceUrl + ")");
    command->add_flag("--save", options->save, "Read the saved code first and save a located code");
    command->add_option("--settings-dir", options->settingsDir,
                        "Folder of the settings file (default: the user's config folder)");
    command->add_option("--dpi", options->dpi, "Screen density in dots per inch (0: not reported)")
        ->check(CLI::Range(0.0f, 10000.0f));
    command->add_flag("--json", options->json, "Print one JSON object");
    command->add_flag("--headless", options->headless, "Run without a window (also what happens without a display)");
    app::AddWindowOptions(*command, options->window, options->fullscreen, options->screenshots, options->screenshotDir);
    command->add_option("--duration", options->duration,
                        "In a window: close it this many seconds of game time after the start (default: stay open "
                        "until it is closed)");
    command->callback([options, command, &exitCode] {
        options->durationGiven = command->count("--duration") > 0;
        options->windowGiven = command->count("--window") > 0;
        exitCode = RunCountry(*options);
    });
}

}  // namespace velmora::app
