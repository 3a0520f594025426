#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/time/WallClock.h"

namespace velmora {

/// A pause of the application at a game time, for a length of time (both clocks go on meanwhile).
struct ScheduledPause {
    double atSeconds;
    double lengthSeconds;
};

struct HeadlessRunOptions {
    /// Frames per simulated second; every frame is 1/framesPerSecond long.
    float framesPerSecond = 72.0f;
    /// Sleep so that game time keeps pace with real time. Without it, frames run as fast as the CPU allows,
    /// except while a scene is building in the background: then game time keeps pace with real time, so
    /// that a load takes the game time it really takes rather than none.
    bool realtime = false;
    std::vector<ScheduledPause> pauses;
};

/// The headless frame loop: a simulated clock with a fixed frame time, run as fast as the CPU allows or
/// in real time. Keeps the simulated wall clock at its start plus the game time.
class HeadlessRunner {
public:
    HeadlessRunner(Engine& engine, SimulatedWallClock& clock, HeadlessRunOptions options = {});

    /// One frame (after any pause that is due).
    void Step();
    /// Frames until `seconds` of game time, pauses not counted, have passed since this call, or the engine
    /// asks to quit.
    void RunFor(double seconds);
    /// Frames until `predicate` holds, the engine asks to quit, or `maxSeconds` of game time passed.
    /// Returns whether the predicate holds.
    bool RunUntil(const std::function<bool()>& predicate, double maxSeconds);
    /// Called after every frame.
    void SetAfterFrame(std::function<void()> callback) { afterFrame_ = std::move(callback); }
    /// Called when a scheduled pause begins (true) and ends (false).
    void SetOnPause(std::function<void(bool)> callback) { onPause_ = std::move(callback); }

    double frameTime() const { return 1.0 / static_cast<double>(options_.framesPerSecond); }
    /// Game time spent in scheduled pauses so far.
    double pausedSeconds() const { return pausedSeconds_; }

private:
    void SyncClock();
    void PauseFor(double seconds);

    Engine& engine_;
    SimulatedWallClock& clock_;
    HeadlessRunOptions options_;
    std::size_t nextPause_ = 0;
    std::function<void()> afterFrame_;
    std::function<void(bool)> onPause_;
    double realStart_ = -1.0;
    double pausedSeconds_ = 0.0;
    double gameAtRealStart_ = 0.0;
};

}  // namespace velmora
