#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/faces/Faces.h"
#include "platform/log/Log.h"
#include "platform/time/WallClock.h"

namespace velmora::app {

/// The command line of `velmora ride`.
struct RideOptions {
    bool headless = false;
    std::string scene;
    /// A GPX file to ride instead of the built-in route.
    std::string route;
    double duration = 120.0;
    float fps = 72.0f;
    bool realtime = false;
    std::string clock;
    std::optional<std::uint32_t> seed;
    std::vector<std::string> sets;
    /// --level: the speed level to start at, checked against the ride scene's speed table ("" = the scene's).
    std::string level;
    bool json = false;
    std::vector<std::string> presses;
    bool noHeadset = false;
    bool confirmQuit = false;
    std::vector<std::string> pauses;
    // The window (when there is a display and --headless is not given).
    std::string window = "1280x720";
    /// --window was given: the rider asked for a window, so a window that cannot be had is an error.
    bool windowGiven = false;
    bool fullscreen = false;
    std::vector<std::string> screenshots;
    std::string screenshotDir = ".";
    bool noAudio = false;
    /// Seconds the window shows the ride's summary when the ride ends (0: not at all).
    double endScreen = 5.0;
    /// Share of the window's size the scene is drawn at (0.5 to 1).
    float renderScale = 1.0f;
    /// Ride in the headset or not at all (exit code 2 when there is none).
    bool xr = false;
    /// --mute: every player silent.
    bool mute = false;
    /// --music-volume, percent; else the settings' "MusicVolume", else 100.
    std::optional<int> musicVolume;
    /// --settings-dir: the folder of the settings file (default: the user's config folder).
    std::string settingsDir;
    /// --duration was given (a window rides until it is closed otherwise).
    bool durationGiven = false;
    /// Ride files to write when the ride ends (--export, repeatable).
    std::vector<std::string> exports;
    /// Continue the interrupted ride (--resume) or drop it (--discard).
    bool resume = false;
    bool discard = false;
};

void AddRideOptions(CLI::App& command, RideOptions& options);

/// The window options every windowed command shares.
struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::vector<double> screenshotTimes;
    std::string screenshotDir = ".";
};
/// Adds --window, --fullscreen, --screenshot and --screenshot-dir.
void AddWindowOptions(CLI::App& command, std::string& window, bool& fullscreen, std::vector<std::string>& screenshots,
                      std::string& screenshotDir);
/// Reads the window options; an error message when one is wrong.
std::optional<std::string> ParseWindowOptions(const std::string& window, bool fullscreen,
                                              const std::vector<std::string>& screenshots,
                                              const std::string& screenshotDir, WindowOptions& out);

/// One ride, headless or in a window: the engine with its services, the clocks, the log on standard output,
/// and the start scene. Output lines (the command's own and the log's) go to standard output in order.
class RideSession {
public:
    RideSession();
    ~RideSession();
    /// Checks the options, builds the engine and loads the start scene. False (with one message on standard
    /// error) when something is wrong; exitCode() then says what to return.
    bool Start(const RideOptions& options);
    /// Runs frames until the duration has passed or the engine asks to stop.
    void Run();
    void Print(const std::string& line);

    Engine& engine() { return *engine_; }
    FrameLoop& runner() { return *loop_; }
    /// The ride runs in a window (the desktop's or the headset's mirror).
    bool windowed() const { return desktop_ != nullptr || xr_ != nullptr; }
    /// The ride runs in the headset.
    bool inHeadset() const { return xr_ != nullptr; }
    /// In a window, after a ride that ended by its duration or the quit confirmation (not by a closed window or
    /// a stop signal): shows `screen` for the --end-screen seconds or until a key.
    void ShowEndScreen(const EndScreen& screen);
    int exitCode() const;

private:
    int startError_ = 0;
    bool json_ = false;
    double duration_ = 0.0;
    double endScreen_ = 0.0;
    Log log_;
    std::unique_ptr<SimulatedWallClock> clock_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<HeadlessRunner> runner_;
    std::unique_ptr<WindowFace> desktop_;
    std::unique_ptr<HeadsetFace> xr_;
    FrameLoop* loop_ = nullptr;
};

int RunRide(const RideOptions& options);

}  // namespace velmora::app
