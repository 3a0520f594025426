#pragma once

#include <functional>
#include <vector>

namespace velmora {

class Engine;
class SimulatedWallClock;

/// A pause of the application at a game time, for a length of time (both clocks go on meanwhile).
struct ScheduledPause {
    double atSeconds;
    double lengthSeconds;
};

/// What drives an engine's frames: the headless runner (simulated clock) or the desktop window (real clock).
/// Programs run a ride through this, so they do not care which face runs it. Either keeps the simulated wall
/// clock at its start plus the game time.
class FrameLoop {
public:
    FrameLoop(Engine& engine, SimulatedWallClock& clock) : engine_(engine), clock_(clock) {}
    virtual ~FrameLoop() = default;
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    /// One pass of the loop (one frame, unless the application is paused).
    virtual void Step() = 0;
    /// Passes until `seconds` of game time, pauses not counted, have passed since this call, or the engine
    /// asks to quit. An infinite `seconds` runs until the engine asks to quit. A stop signal (StopSignals)
    /// asks the engine to quit with exit code 0 and the reason "stopped by SIGINT" (or SIGTERM).
    void RunFor(double seconds);
    /// Passes until `predicate` holds, the engine asks to quit, or `maxSeconds` of game time passed.
    /// Returns whether the predicate holds.
    bool RunUntil(const std::function<bool()>& predicate, double maxSeconds);
    /// Called after every frame.
    void SetAfterFrame(std::function<void()> callback) { afterFrame_ = std::move(callback); }
    /// Called when a pause of the application begins (true) and ends (false).
    void SetOnPause(std::function<void(bool)> callback) { onPause_ = std::move(callback); }
    /// Game time spent paused so far.
    double pausedSeconds() const { return pausedSeconds_; }

protected:
    /// The engine asked to quit, or a stop signal arrived (which then asks the engine to quit).
    bool StopRequested();
    /// Orders scheduled pauses by their time.
    static void SortByTime(std::vector<ScheduledPause>& pauses);
    /// Sets the wall clock to its start plus `gameSeconds`.
    void SetWallClockTo(double gameSeconds);
    /// The application pauses: the components' pause handler with true, then the pause callback.
    void BeginPause();
    /// The application resumes after a pause of `seconds`: game time and the wall clock move on by it without
    /// frames, then the components' pause handler with false and the pause callback.
    void EndPause(double seconds);

    Engine& engine_;
    SimulatedWallClock& clock_;
    std::function<void()> afterFrame_;
    std::function<void(bool)> onPause_;
    double pausedSeconds_ = 0.0;
};

}  // namespace velmora
