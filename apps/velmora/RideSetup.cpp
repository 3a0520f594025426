#include "RideSetup.h"

#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/log/CallbackLogSink.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "system/AllComponents.h"

namespace velmora::app {

namespace {

constexpr const char* RideScene = "Scenes/main_sceneWrk";
constexpr const char* StartUpScene = "Scenes/TestScene";

std::optional<ScheduledPause> ParsePause(const std::string& text) {
    auto plus = text.find('+');
    if (plus == std::string::npos) return std::nullopt;
    try {
        std::size_t used = 0;
        double at = std::stod(text.substr(0, plus), &used);
        if (used != plus) return std::nullopt;
        std::string rest = text.substr(plus + 1);
        double length = std::stod(rest, &used);
        if (used != rest.size() || !std::isfinite(at) || !std::isfinite(length) || at < 0 || length < 0)
            return std::nullopt;
        return ScheduledPause{at, length};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void AddRideOptions(CLI::App& command, RideOptions& options) {
    command.add_flag("--headless", options.headless, "Run without a window (the only mode of this build)");
    command.add_option("--scene", options.scene,
                       "Start directly in this scene (name such as Scenes/main_sceneWrk, or a path); default: the "
                       "start-up scene, which loads the ride");
    command.add_option("--duration", options.duration, "Seconds of game time to ride (default 120)");
    command.add_option("--fps", options.fps, "Frames per simulated second (default 72)");
    command.add_flag("--realtime", options.realtime, "Keep pace with real time instead of running as fast as possible");
    command.add_option("--clock", options.clock, "Start of the simulated wall clock, YYYY-MM-DDTHH:MM:SS (default: now)");
    command.add_option("--seed", options.seed, "Seed of the ride's random draws (direction, start time)");
    command.add_option("--set", options.sets, "Override a scene value: OBJECT.COMPONENT.FIELD=VALUE (repeatable)");
    command.add_flag("--json", options.json, "One JSON object a line");
    command.add_option("--press", options.presses,
                       "Press a controller button: BUTTON@SECONDS[+HOLD], BUTTON back or trigger (repeatable)");
    command.add_flag("--no-headset", options.noHeadset, "Run as if no headset were present");
    command.add_flag("--confirm-quit", options.confirmQuit, "Answer yes to the quit confirmation (ends the ride)");
    command.add_option("--pause", options.pauses,
                       "Pause the application at a game time for a length of time: SECONDS+LENGTH (repeatable)");
}

RideSession::RideSession() = default;

RideSession::~RideSession() {
    runner_.reset();
    engine_.reset();
}

int RideSession::exitCode() const {
    if (startError_) return startError_;
    return engine_ ? engine_->exitCode() : 1;
}

void RideSession::Print(const std::string& line) { std::cout << line << '\n' << std::flush; }

bool RideSession::Start(const RideOptions& options) {
    auto refuse = [this](const std::string& message, int code) {
        std::cerr << "velmora: " << message << "\n";
        startError_ = code;
        return false;
    };
    json_ = options.json;
    if (!(options.fps > 0.0f) || !std::isfinite(options.fps) || options.fps > 10000.0f)
        return refuse("--fps must be a number of frames a second above 0", 2);
    if (!(options.duration >= 0.0) || !std::isfinite(options.duration))
        return refuse("--duration must be a number of seconds, 0 or more", 2);
    duration_ = options.duration;

    DateTime start = SystemWallClock().Now();
    if (!options.clock.empty()) {
        auto parsed = DateTime::ParseIso(options.clock);
        if (!parsed) return refuse("--clock expects YYYY-MM-DDTHH:MM:SS, got \"" + options.clock + "\"", 2);
        start = *parsed;
    }

    HeadlessVrSettings vr;
    vr.headsetPresent = !options.noHeadset;
    vr.confirmQuit = options.confirmQuit;
    for (const auto& text : options.presses) {
        try {
            vr.presses.push_back(ParseScheduledPress(text));
        } catch (const std::invalid_argument& error) {
            return refuse(error.what(), 2);
        }
    }
    HeadlessRunOptions run{options.fps, options.realtime, {}};
    for (const auto& text : options.pauses) {
        auto pause = ParsePause(text);
        if (!pause) return refuse("--pause expects SECONDS+LENGTH, got \"" + text + "\"", 2);
        run.pauses.push_back(*pause);
    }
    std::vector<SceneOverride> overrides;
    for (const auto& text : options.sets) {
        try {
            overrides.push_back(SceneOverride::Parse(text));
        } catch (const std::invalid_argument& error) {
            return refuse(error.what(), 2);
        }
    }

    if (!options.headless)
        std::cerr << "velmora: this build has no desktop window yet; riding headless\n";
    AudioOutput::SetHeadless(true);

    log_.AddSink(std::make_shared<CallbackLogSink>([this](std::string_view line) {
        if (json_)
            Print(nlohmann::json{{"log", std::string(line)}}.dump());
        else
            Print(std::string(line));
    }));
    clock_ = std::make_unique<SimulatedWallClock>(start);
    engine_ = std::make_unique<Engine>(AllComponents(), log_, *clock_);
    if (options.seed) engine_->SetRandomSeed(*options.seed);
    engine_->AddService(std::make_unique<PhysicsWorld>());
    engine_->AddService(std::make_unique<HeadlessVrRuntime>(vr));
    runner_ = std::make_unique<HeadlessRunner>(*engine_, *clock_, run);

    std::string first = options.scene;
    if (first.empty()) first = ResolveScenePath(StartUpScene).empty() ? RideScene : StartUpScene;
    // Overrides belong to the ride: the scene started directly, or the ride scene the start-up scene loads.
    auto target = ResolveScenePath(options.scene.empty() ? RideScene : options.scene);
    if (!target.empty()) engine_->scenes().SetOverrides(target.stem().string(), overrides);
    try {
        engine_->scenes().LoadScene(first);
    } catch (const SceneError& error) {
        return refuse(error.what(), 1);
    }
    return true;
}

void RideSession::Run() {
    runner_->RunFor(duration_);
    if (engine_->quitRequested() && engine_->exitCode() != 0 && !engine_->quitReason().empty())
        std::cerr << "velmora: " << engine_->quitReason() << "\n";
}

}  // namespace velmora::app
