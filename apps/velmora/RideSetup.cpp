/*
 * Takes a ride from its command-line options to a running session and through to its last frame.
 * Start checks the option values, picks the headset, the window or the headless runner, sets up
 * audio, builds the engine and loads the first scene. Whichever runner is chosen ends up behind
 * `loop_`, which Run drives for `duration_` seconds, so Run needs a Start that returned true;
 * ShowEndScreen comes after Run. A refused Start leaves its code in `startError_`, which exitCode
 * reports ahead of the engine's own: mostly 2 for a bad option, 1 for a scene that cannot be found
 * or built.
 */
#include "RideSetup.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "GpxImport.h"
#include "bicycle/BicyclePowerSim.h"
#include "bicycle/BicycleSplineController.h"
#include "platform/bullet/PhysicsWorld.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/StopSignals.h"
#include "platform/faces/FacesLibrary.h"
#include "platform/log/CallbackLogSink.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"
#include "platform/vr/HeadlessVrRuntime.h"
#include "system/AllComponents.h"

namespace velmora::app {

namespace {

// The scene that --level and --set apply to when --scene is not given, even though the start-up
// scene may be the one loaded first.
constexpr const char* RideScene = "Scenes/main_sceneWrk";
// Loaded first when --scene is empty and this scene can be found; otherwise the ride scene is
// loaded directly.
constexpr const char* StartUpScene = "Scenes/TestScene";
/// The settings key of the music's loudness, a text of percent ("80").
constexpr const char* MusicVolumeKey = "MusicVolume";

// What the engine can step and the clocks can show: a frame time that the power model integrates soundly
// (1 s at most) and that a game time of this size still moves on by (a double resolves a microsecond there), and
// wall-clock dates that stay within the calendar through a whole ride.
constexpr float MinFramesPerSecond = 1.0f;
constexpr float MaxFramesPerSecond = 1000.0f;
// Bounds --duration, the start and length of each pause, and also the sum of the pause lengths.
constexpr double MaxGameSeconds = 1.0e7;
// Compared with the parsed year alone: a clock in 9899 passes, one in 9900 is refused.
constexpr int LastClockYear = 9899;

// Formats a number for messages with the stream's default six significant digits: 72 gives "72",
// while 1.0e7 gives "1e+07". A NaN or an infinity still comes out as text, so a refusal can quote
// it.
std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Splits SECONDS+LENGTH at the first plus: "30+5" is a pause at 30 s lasting 5 s. A start written
// with a signed exponent is therefore refused: "1e+3+5" is cut after "1e", where stod reads one
// character of the two.
std::optional<ScheduledPause> ParsePause(const std::string& text) {
    auto plus = text.find('+');
    if (plus == std::string::npos) return std::nullopt;
    try {
        std::size_t used = 0;
        double at = std::stod(text.substr(0, plus), &used);
        // stod stops quietly at the first character it cannot use, so the count must reach the
        // plus: "30s+5" reads 2 characters where 3 are needed.
        if (used != plus) return std::nullopt;
        std::string rest = text.substr(plus + 1);
        double length = std::stod(rest, &used);
        // stod accepts "nan" and "inf". Written as negated ranges, these tests refuse NaN too,
        // because each comparison with it is false.
        if (used != rest.size() || !(at >= 0 && at <= MaxGameSeconds) || !(length >= 0 && length <= MaxGameSeconds))
            return std::nullopt;
        return ScheduledPause{at, length};
    } catch (const std::exception&) {
        // stod throws when there is no number at all, as for the empty length in "30+", or when
        // the value does not fit a double. Both count as a malformed pause.
        return std::nullopt;
    }
}

// The override that starts the ride at `text`'s level, once the level is known to be in the scene's speed
// table; an error message otherwise. The scene is built once here (a fraction of a second) so that a wrong
// level is refused before anything runs, with the table of the scene as the overrides leave it.
struct Refusal {
    std::string message;
    // 1 when the scene could not be built, 2 when the level or the scene's bike does not fit
    // --level.
    int exitCode;
};
// The scene built here serves only for the check and is freed on return; the ride loads its own
// later. `out` is written once all checks have passed, so a refusal leaves it untouched.
std::optional<Refusal> LevelOverride(const std::string& text, const std::filesystem::path& scene,
                                     const std::vector<SceneOverride>& overrides, SceneOverride& out) {
    std::unique_ptr<Scene> built;
    try {
        // The --set overrides go in first, so one that changes maxSpeedArray also changes which
        // levels are accepted.
        built = LoadSceneFile(scene, AllComponents(), overrides);
    } catch (const SceneError& error) {
        return Refusal{error.what(), 1};
    }
    auto* controller = built->FindComponent<BicycleSplineController>();
    // The speed table belongs to the power model, but the level index belongs to the controller,
    // so both are needed: the model gives the range, the controller receives the override.
    auto* model = controller ? controller->GetComponent<BicyclePowerSim>() : nullptr;
    if (!model)
        return Refusal{scene.string() + ": --level needs a bike (a BicycleSplineController with a BicyclePowerSim)", 2};
    const int levels = static_cast<int>(model->maxSpeedArray.size());
    if (levels == 0) return Refusal{scene.string() + ": the bike's speed table (maxSpeedArray) is empty", 2};
    int level = -1;
    // from_chars skips no blanks, takes no leading plus and reports failure without throwing.
    // Because `end` must also reach the end of the text, "3x" and "2.5" are refused. With a table
    // of 6 entries, 0 to 5 are accepted.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || level < 0 || level >= levels)
        return Refusal{"--level must be a whole number from 0 to " + std::to_string(levels - 1) +
                           " (the bike's speed table), got \"" + text + "\"",
                       2};
    // Names the target in the same three parts as a --set text, OBJECT.COMPONENT.FIELD, so the
    // level travels to the scene loader like any other override.
    out.object = controller->gameObject().name();
    out.component = "BicycleSplineController";
    out.field = "speedIndex";
    out.value = level;
    return std::nullopt;
}

}  // namespace

// CLI11 keeps references to these four variables and fills them during parsing, so they must
// outlive the command's parse.
void AddWindowOptions(CLI::App& command, std::string& window, bool& fullscreen, std::vector<std::string>& screenshots,
                      std::string& screenshotDir) {
    command.add_option("--window", window, "Size of the window in pixels, WIDTHxHEIGHT (default 1280x720)");
    command.add_flag("--fullscreen", fullscreen, "Fill the screen instead of opening a window");
    command
        .add_option("--screenshot", screenshots,
                    "Save a PNG picture of the window at these game times: SECONDS[,SECONDS...]")
        ->delimiter(',');
    command.add_option("--screenshot-dir", screenshotDir, "Folder of the pictures (default: the current folder)");
}

// Returns nothing on success, else a message; printing it and choosing the exit code are left to
// the caller. `out` is filled step by step, so after a message it may hold some of the new values
// and must not be used.
std::optional<std::string> ParseWindowOptions(const std::string& window, bool fullscreen,
                                              const std::vector<std::string>& screenshots,
                                              const std::string& screenshotDir, WindowOptions& out) {
    out.fullscreen = fullscreen;
    out.screenshotDir = screenshotDir.empty() ? "." : screenshotDir;
    // Cuts at the first x of either case. In "1280x720x2" the height part is "720x2", of which
    // stoi reads 3 characters out of 5, so the size is refused below.
    const auto x = window.find_first_of("xX");
    const std::string wrongSize = "--window expects WIDTHxHEIGHT such as 1280x720, got \"" + window + "\"";
    if (x == std::string::npos) return wrongSize;
    try {
        std::size_t usedW = 0, usedH = 0;
        std::string w = window.substr(0, x), h = window.substr(x + 1);
        int width = std::stoi(w, &usedW), height = std::stoi(h, &usedH);
        if (usedW != w.size() || usedH != h.size() || width < 64 || height < 64 || width > 16384 || height > 16384)
            return wrongSize + " (each side 64 to 16384)";
        out.width = width;
        out.height = height;
    } catch (const std::exception&) {
        // stoi throws when a side has no digits or does not fit an int; these get the plain
        // message without the range.
        return wrongSize;
    }
    out.screenshotTimes.clear();
    for (const auto& text : screenshots) {
        const std::string wrong = "--screenshot expects game times in seconds, 0 or more, got \"" + text + "\"";
        try {
            std::size_t used = 0;
            double at = std::stod(text, &used);
            // The finite test is needed beside the sign test: stod reads "nan", and NaN is not
            // less than 0.
            if (used != text.size() || !std::isfinite(at) || at < 0) return wrong;
            out.screenshotTimes.push_back(at);
        } catch (const std::exception&) {
            return wrong;
        }
    }
    return std::nullopt;
}

// Only binds flags to fields. Apart from the --route and --scene exclusion and the range of
// --music-volume, which CLI11 enforces while parsing, values are checked in Start. `durationGiven`
// and `windowGiven` are not set here: the command's callback fills them from the option counts,
// since a value equal to the default does not show whether it was typed.
void AddRideOptions(CLI::App& command, RideOptions& options) {
    command.add_flag("--headless", options.headless,
                     "Run without a window (also what happens when there is no display)");
    command.add_option("--scene", options.scene,
                       "Start directly in this scene (name such as Scenes/main_sceneWrk, or a path); default: the "
                       "start-up scene, which loads the ride");
    command
        .add_option("--route", options.route,
                    "Ride the track of this GPX file (imported as `velmora route import` does, in memory) instead "
                    "of the built-in route")
        ->excludes("--scene");
    command.add_option(
        "--duration", options.duration,
        "Seconds of game time to ride, pauses not counted, up to 1e7 (default: 120 headless; a window rides until "
        "it is closed or the quit is confirmed)");
    command.add_option("--fps", options.fps,
                       "Frames per simulated second, 1 to 1000 (default 72); in a window, the most frames a second");
    command.add_flag("--realtime", options.realtime, "Keep pace with real time instead of running as fast as possible");
    command.add_option("--clock", options.clock,
                       "Start of the simulated wall clock, YYYY-MM-DDTHH:MM:SS, years 1 to 9899 (default: now)");
    command.add_option("--seed", options.seed, "Seed of the ride's random draws (direction, start time)");
    // Kept as text so that empty can mean "not given"; a resumed ride fills it with its last level
    // only in that case, and LevelOverride does the parsing.
    command.add_option("--level", options.level,
                       "Start at this speed level (an index into the bike's speed table, checked against it)");
    command.add_option("--set", options.sets, "Override a scene value: OBJECT.COMPONENT.FIELD=VALUE (repeatable)");
    command.add_flag("--json", options.json, "One JSON object a line");
    command.add_option(
        "--press", options.presses,
        "Press a controller button: BUTTON@SECONDS[+HOLD], BUTTON back, trigger, up or down (repeatable)");
    command.add_flag("--no-headset", options.noHeadset, "Run as if no headset were present");
    command.add_flag("--confirm-quit", options.confirmQuit, "Answer yes to the quit confirmation (ends the ride)");
    command.add_option("--pause", options.pauses,
                       "Pause the application at a game time for a length of time: SECONDS+LENGTH, each up to 1e7, "
                       "1e7 in all (repeatable)");
    AddWindowOptions(command, options.window, options.fullscreen, options.screenshots, options.screenshotDir);
    command.add_flag("--no-audio", options.noAudio, "Play music and sounds to no audio device");
    command.add_option("--end-screen", options.endScreen,
                       "In a window, seconds to show the ride's summary when it ends, or until a key (default 5; 0: "
                       "none)");
    command.add_option("--export", options.exports,
                       "Write the ride to this file when it ends: FIT, TCX or GPX by the extension (.fit, .tcx, "
                       ".gpx); repeatable");
    command.add_flag("--resume", options.resume,
                     "Continue the ride that did not end cleanly (same route, direction, distance, timer and laps)");
    command.add_flag("--discard", options.discard, "Drop the ride that did not end cleanly, and ride nothing");
    command.add_option("--render-scale", options.renderScale,
                       "Draw the scene at this share of the window's size, 0.5 to 1 (default 1), and stretch it over "
                       "the window: fewer pixels to fill on a slow machine");
    command.add_flag("--xr", options.xr,
                     "Ride in the OpenXR headset or not at all (exit code 2 naming what is missing); without it the "
                     "ride picks the headset when there is one, else the window, else headless");
    command.add_flag("--mute", options.mute, "Keep music, radio and sounds silent (they still play, unheard)");
    command
        .add_option("--music-volume", options.musicVolume,
                    "Loudness of the music and the radio for this ride, percent 0..100 (default: the settings' "
                    "\"MusicVolume\", else 100)")
        ->check(CLI::Range(0, 100));
    command.add_option("--settings-dir", options.settingsDir,
                       "Folder of the settings file (default: the user's config folder)");
}

/// The settings' music volume into `volume` (0..1) when set; a message naming the file and key when it is not
/// a whole number of percent 0..100.
static std::optional<std::string> MusicVolumeFromSettings(const std::filesystem::path& directory, float& volume) {
    std::string warning;
    SettingsStore store(directory, [&warning](std::string_view line) { warning = std::string(line); });
    std::optional<std::string> text = store.GetString(MusicVolumeKey);
    if (!text) {
        // Tells a missing key from one whose value could not be had as text. A missing key is no
        // error and leaves `volume` as the caller set it, which is full loudness in Start.
        if (store.HasKey(MusicVolumeKey))
            return store.FilePath().string() + ": \"" + MusicVolumeKey + "\" must be a text of percent 0..100";
        return std::nullopt;
    }
    int percent = -1;
    const char* begin = text->data();
    const char* end = begin + text->size();
    // The whole text has to be digits: "80%" stops at the percent sign and is refused.
    auto [at, problem] = std::from_chars(begin, end, percent);
    if (problem != std::errc() || at != end || percent < 0 || percent > 100)
        return store.FilePath().string() + ": \"" + MusicVolumeKey +
               "\" must be a whole number of percent 0..100, got \"" + ToValidUtf8(CutUtf8(*text, 40)) + "\"";
    // Percent to a factor: "80" becomes 0.8.
    volume = static_cast<float>(percent) / 100.0f;
    return std::nullopt;
}

RideSession::RideSession() = default;

// The faces and the runner were made with references to the engine and the clock, so they go first
// and the engine after them. The clock and the log are members and outlive this body, so the
// engine still has both while it is torn down.
RideSession::~RideSession() {
    xr_.reset();
    desktop_.reset();
    runner_.reset();
    engine_.reset();
}

// A refusal wins even when the engine already exists, as when the first scene fails to load.
// Without an engine and without a refusal, the session never started, which counts as failure 1.
int RideSession::exitCode() const {
    if (startError_) return startError_;
    return engine_ ? engine_->exitCode() : 1;
}

// Flushes after each line, so a program reading through a pipe gets the line when it is printed
// rather than when a buffer fills. Notices and refusals go to standard error and stay out of this
// stream.
void RideSession::Print(const std::string& line) { std::cout << line << '\n' << std::flush; }

// The order matters: options are checked before anything opens, the face is chosen before audio
// and engine are set up for it, and the scene is loaded last, when the runner and the services it
// may use are in place.
bool RideSession::Start(const RideOptions& options) {
    // Returns false in each case, so a check can report, record its exit code and leave Start in
    // one return statement.
    auto refuse = [this](const std::string& message, int code) {
        std::cerr << "velmora: " << message << "\n";
        startError_ = code;
        return false;
    };
    // Copied because the log sink reads it for the whole session, long after this call has
    // returned.
    json_ = options.json;
    // Negated ranges, here and in the checks below, refuse NaN as well as values outside the
    // limits.
    if (!(options.fps >= MinFramesPerSecond && options.fps <= MaxFramesPerSecond))
        return refuse("--fps must be a number of frames a second from " + Number(MinFramesPerSecond) + " to " +
                          Number(MaxFramesPerSecond) + ", got " + Number(options.fps),
                      2);
    if (!(options.duration >= 0.0 && options.duration <= MaxGameSeconds))
        return refuse("--duration must be a number of seconds from 0 to " + Number(MaxGameSeconds) + ", got " +
                          Number(options.duration),
                      2);
    if (!(options.renderScale >= MinRenderScale && options.renderScale <= 1.0f))
        return refuse("--render-scale must be a number from 0.5 to 1, got " + Number(options.renderScale), 2);
    // Provisional: once a window or headset has opened, a ride without an explicit --duration has
    // this replaced by infinity.
    duration_ = options.duration;
    if (!(options.endScreen >= 0.0) || !std::isfinite(options.endScreen) || options.endScreen > 3600.0)
        return refuse("--end-screen must be a number of seconds from 0 to 3600", 2);
    endScreen_ = options.endScreen;

    DateTime start = SystemWallClock().Now();
    if (!options.clock.empty()) {
        auto parsed = DateTime::ParseIso(options.clock);
        const std::string range = " from 0001-01-01T00:00:00 to " + std::to_string(LastClockYear) + "-12-31T23:59:59";
        if (!parsed)
            return refuse(
                "--clock expects YYYY-MM-DDTHH:MM:SS" + range + ", got \"" + ToValidUtf8(options.clock) + "\"", 2);
        if (parsed->Year() > LastClockYear)
            return refuse("--clock must lie" + range + " (the ride's clock runs on from it), got " + options.clock, 2);
        start = *parsed;
    }

    // Filled before the face is known, because whether anything is scripted helps to decide the
    // face. Only the headless runtime receives these settings.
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
    double pausedSeconds = 0.0;
    for (const auto& text : options.pauses) {
        auto pause = ParsePause(text);
        if (!pause)
            return refuse("--pause expects SECONDS+LENGTH, each from 0 to " + Number(MaxGameSeconds) + ", got \"" +
                              ToValidUtf8(text) + "\"",
                          2);
        run.pauses.push_back(*pause);
        // Each pause may pass on its own while the total does not: two of 6e6 s make 1.2e7 s and
        // are refused.
        pausedSeconds += pause->lengthSeconds;
        if (pausedSeconds > MaxGameSeconds)
            return refuse("--pause: the pauses may last " + Number(MaxGameSeconds) + " seconds in all", 2);
    }
    std::vector<SceneOverride> overrides;
    for (const auto& text : options.sets) {
        try {
            overrides.push_back(SceneOverride::Parse(text));
        } catch (const std::invalid_argument& error) {
            return refuse(error.what(), 2);
        }
    }
    if (!options.level.empty()) {
        // Resolves the same scene that receives the overrides at the end of Start, so the level is
        // checked against the scene it will be applied to.
        auto scene = ResolveScenePath(options.scene.empty() ? RideScene : options.scene);
        if (scene.empty()) return refuse(options.scene + ": no such scene", 1);
        SceneOverride level;
        if (auto refusal = LevelOverride(options.level, scene, overrides, level))
            return refuse(refusal->message, refusal->exitCode);
        overrides.push_back(std::move(level));
    }

    // A GPX route is read before anything opens, so that a bad file is refused at once.
    std::optional<GpxImport> imported;
    if (!options.route.empty()) {
        imported = ImportGpx(options.route, 10.0, "");
        if (!imported) {
            startError_ = 2;
            return false;
        }
    }

    WindowOptions window;
    // Runs whatever face will ride, so a malformed --window is refused with --headless too.
    if (auto problem =
            ParseWindowOptions(options.window, options.fullscreen, options.screenshots, options.screenshotDir, window))
        return refuse(*problem, 2);
    // Which face rides: the headset when there is one, else the window, else headless. The scripted rider's
    // options belong to the headless face and the window's pictures to the window.
    const bool scripted = !vr.presses.empty() || options.noHeadset || options.confirmQuit || !options.pauses.empty();
    if (options.xr) {
        if (options.headless) return refuse("--xr and --headless ask for two different faces", 2);
        if (scripted) return refuse("--press, --no-headset, --confirm-quit and --pause script the headless rider", 2);
        if (!window.screenshotTimes.empty()) return refuse("--screenshot is for the window face, not --xr", 2);
        if (!DisplayAvailable())
            return refuse("--xr: no display, and the headset draws through the window's OpenGL context", 2);
    }
    // The window and the headset come from the faces module, loaded only when one of them may ride. When the
    // rider asked for one, a module that cannot be loaded is an error; otherwise the ride goes on headless.
    const bool faceAsked = options.xr || options.windowGiven || options.fullscreen || !window.screenshotTimes.empty();
    Faces* faces = nullptr;
    std::string facesError;
    bool facesTried = false;
    // Tries the module at most once; later calls return the first result without repeating the
    // notice. The notice is for riders who asked for no particular face. For the others the caller
    // refuses with the same text.
    auto loadFaces = [&]() {
        if (!facesTried) {
            facesTried = true;
            faces = FacesLibrary::Get(facesError);
            if (!faces && !faceAsked) std::cerr << "velmora: " << facesError << "; riding headless\n";
        }
        return faces != nullptr;
    };
    std::unique_ptr<Headset> headset;
    std::string noHeadset;
    // Scripted options and pictures skip the search for a headset, since neither can be used with
    // one. With --xr the checks above have already ruled out each of these conditions, so the
    // search does run.
    if (!options.headless && !scripted && window.screenshotTimes.empty() && DisplayAvailable()) {
        if (!loadFaces() && faceAsked) return refuse(facesError, 2);
        try {
            // `faces` is null here when the module failed to load and no face was asked for; the
            // ride then goes on towards headless.
            if (faces) headset = faces->FindHeadset();
        } catch (const HeadsetError& error) {
            if (options.xr) return refuse(std::string("--xr: ") + error.what(), 2);
            // Kept to explain the choice later, in the line that says the ride is in the window.
            noHeadset = error.what();
        }
    }
    // A first answer only: a missing display or module clears it below, and a headset that fails
    // to open sets it again.
    bool windowed = !options.headless && !headset;
    if (windowed && !DisplayAvailable()) {
        std::cerr << "velmora: no display; riding headless\n";
        windowed = false;
    }
    if (!windowed && !window.screenshotTimes.empty()) return refuse("--screenshot needs a window (a display)", 2);
    // --pause is left out of this test because the window's runner takes the pauses as well.
    if (windowed && (!vr.presses.empty() || options.noHeadset || options.confirmQuit))
        return refuse("--press, --no-headset and --confirm-quit script the headless rider; use --headless", 2);
    // This can be the first attempt to load the module, as when --pause or --screenshot skipped
    // the headset search.
    if (windowed && !loadFaces()) {
        if (faceAsked) return refuse(facesError, 2);
        windowed = false;
    }
    AudioOutput::SetHeadless((!windowed && !headset) || options.noAudio);
    // A headless ride runs far faster than real time: its players keep their state without libmpv, unless
    // VELMORA_AUDIO asks for an output (then libmpv plays, through that output).
    const char* chosenOutput = std::getenv("VELMORA_AUDIO");
    // A variable that is set but empty counts as not set.
    const bool outputChosen = chosenOutput && *chosenOutput;
    AudioOutput::SetSilent(!windowed && !headset && !outputChosen);
    AudioOutput::SetMuted(options.mute);
    float musicVolume = 1.0f;
    // With --music-volume the settings file is not read at all, so a bad value in it cannot refuse
    // this ride.
    if (options.musicVolume) {
        musicVolume = static_cast<float>(*options.musicVolume) / 100.0f;
    } else {
        const std::filesystem::path folder = options.settingsDir.empty() ? SettingsStore::DefaultDirectory()
                                                                         : std::filesystem::path(options.settingsDir);
        if (auto problem = MusicVolumeFromSettings(folder, musicVolume)) return refuse(*problem, 2);
    }
    AudioOutput::SetMusicVolume(musicVolume);

    // With --json, log lines are wrapped as {"log": ...} so that the output stays one object a
    // line. The sink holds `this`, and the log is a member, so the session must stay at one
    // address while it runs.
    log_.AddSink(std::make_shared<CallbackLogSink>([this](std::string_view line) {
        if (json_)
            Print(DumpJson(nlohmann::json{{"log", std::string(line)}}));
        else
            Print(std::string(line));
    }));
    clock_ = std::make_unique<SimulatedWallClock>(start);
    engine_ = std::make_unique<Engine>(AllComponents(), log_, *clock_);
    if (options.seed) engine_->SetRandomSeed(*options.seed);
    engine_->AddService(std::make_unique<PhysicsWorld>());
    if (headset) {
        // Read before the headset is moved into OpenHeadset, after which `headset` is empty.
        const XrHeadsetInfo info = headset->info();
        try {
            xr_ = faces->OpenHeadset(
                *engine_, *clock_, std::move(headset),
                GlWindowOptions{"Velmora Ride", window.width, window.height, window.fullscreen, false});
            loop_ = &xr_->runner();
            if (!options.durationGiven) duration_ = std::numeric_limits<double>::infinity();
            std::cerr << "velmora: riding in the headset (" << info.systemName << " on " << info.runtimeName << " "
                      << info.runtimeVersion << ")\n";
        } catch (const HeadsetError& error) {
            if (options.xr) return refuse(std::string("--xr: ") + error.what(), 2);
            noHeadset = error.what();
            // Without --xr a headset that fails to open falls back to the window, using the same
            // engine. `loop_` and `duration_` are still unset by the headset at that point,
            // because they are assigned only after the opening succeeds.
            windowed = true;
        } catch (const std::exception& error) {
            if (options.xr) return refuse(std::string("--xr: ") + error.what(), 2);
            noHeadset = error.what();
            windowed = true;
        }
    }
    if (windowed)
        std::cerr << "velmora: " << (noHeadset.empty() ? std::string() : "no headset (" + noHeadset + "); ")
                  << "riding in the window\n";
    if (windowed) {
        DesktopFaceOptions face;
        face.window = {"Velmora Ride", window.width, window.height, window.fullscreen, true};
        // In a window --fps is a ceiling on the frame rate, while the headless run takes it as its
        // frames per simulated second.
        face.run.maxFramesPerSecond = options.fps;
        face.run.screenshotTimes = window.screenshotTimes;
        face.run.screenshotDir = window.screenshotDir;
        face.run.pauses = run.pauses;
        face.renderScale = options.renderScale;
        try {
            // If this throws, the lines after it do not run: `loop_` stays null, which selects the
            // headless runner below, and `duration_` keeps its finite value, so the headless ride
            // still ends by itself.
            desktop_ = faces->OpenWindow(*engine_, *clock_, face);
            loop_ = &desktop_->runner();
            // A window rides until it is closed, unless a length was asked for.
            if (!options.durationGiven) duration_ = std::numeric_limits<double>::infinity();
        } catch (const std::exception& error) {
            // A display that is set but cannot be reached: ride as without one, unless pictures were asked for.
            if (!window.screenshotTimes.empty()) return refuse(error.what(), 1);
            desktop_.reset();
            std::cerr << "velmora: " << error.what() << "; riding headless\n";
            // The audio choices above were made for a window, so they are made again for a
            // headless ride.
            AudioOutput::SetHeadless(true);
            AudioOutput::SetSilent(!outputChosen);
        }
    }
    // Reached with no runner when headless was chosen or when the window could not be opened. The
    // scripted controller exists only on this path.
    if (!loop_) {
        engine_->AddService(std::make_unique<HeadlessVrRuntime>(vr));
        runner_ = std::make_unique<HeadlessRunner>(*engine_, *clock_, run);
        loop_ = runner_.get();
    }

    // The imported track is provided under the ride scene's own name before any scene loads, so it
    // stands in for the built-in route, and overrides set for that name address it too.
    if (imported) engine_->scenes().ProvideScene("main_sceneWrk", std::move(imported->scene), options.route);
    std::string first = options.scene;
    if (first.empty()) first = ResolveScenePath(StartUpScene).empty() ? RideScene : StartUpScene;
    // Overrides belong to the ride: the scene started directly, or the ride scene the start-up scene loads.
    auto target = ResolveScenePath(options.scene.empty() ? RideScene : options.scene);
    // Overrides are keyed by the bare file name, without folder or extension. A scene that cannot
    // be found gets none, and the load below is left to report it.
    if (!target.empty()) engine_->scenes().SetOverrides(target.stem().string(), overrides);
    try {
        engine_->scenes().LoadScene(first);
    } catch (const SceneError& error) {
        return refuse(error.what(), 1);
    }
    return true;
}

void RideSession::ShowEndScreen(const EndScreen& screen) {
    // Shown only by a window that is still there. --end-screen 0 turns it off, and a ride stopped
    // by a signal does not wait for a key.
    if (!desktop_ || endScreen_ <= 0.0 || desktop_->lost() || StopSignals::Received() != 0) return;
    // A window closed by the rider, or a failure, ends at once; the duration or the rider's yes gets the summary.
    if (engine_->quitRequested() && engine_->quitReason() != "quit confirmed") return;
    // The one in Run ended with that call, so this one covers the seconds the screen is up.
    StopSignals stopSignals;
    desktop_->ShowEndScreen(screen, endScreen_);
}

void RideSession::Run() {
    // Ctrl-C and SIGTERM end the ride as its time running out would: the summary follows.
    StopSignals stopSignals;
    // An infinite duration leaves the end to something other than the clock, such as a closed
    // window, a confirmed quit or a stop signal.
    loop_->RunFor(duration_);
    if (StopSignals::Received() != 0) std::cerr << "velmora: " << engine_->quitReason() << "\n";
    // The headset's session ends properly however the ride ended (a duration, the rider's yes, the runtime).
    if (xr_) xr_->EndSession();
    // Prints the reason for a quit that carries a failure code; a quit with code 0 passes without
    // a message here.
    if (engine_->quitRequested() && engine_->exitCode() != 0 && !engine_->quitReason().empty())
        std::cerr << "velmora: " << engine_->quitReason() << "\n";
}

}  // namespace velmora::app
