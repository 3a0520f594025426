#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/log/Log.h"
#include "platform/time/WallClock.h"

namespace velmora::app {

/// The command line of `velmora ride`.
struct RideOptions {
    bool headless = false;
    std::string scene;
    double duration = 120.0;
    float fps = 72.0f;
    bool realtime = false;
    std::string clock;
    std::optional<std::uint32_t> seed;
    std::vector<std::string> sets;
    bool json = false;
    std::vector<std::string> presses;
    bool noHeadset = false;
    bool confirmQuit = false;
    std::vector<std::string> pauses;
};

void AddRideOptions(CLI::App& command, RideOptions& options);

/// One headless ride: the engine with its services, the clocks, the log on standard output, and the
/// start scene. Output lines (the command's own and the log's) go to standard output in order.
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
    HeadlessRunner& runner() { return *runner_; }
    int exitCode() const;

private:
    int startError_ = 0;
    bool json_ = false;
    double duration_ = 0.0;
    Log log_;
    std::unique_ptr<SimulatedWallClock> clock_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<HeadlessRunner> runner_;
};

int RunRide(const RideOptions& options);

}  // namespace velmora::app
