#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameLoop.h"
#include "platform/time/WallClock.h"

namespace velmora {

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
class HeadlessRunner : public FrameLoop {
public:
    HeadlessRunner(Engine& engine, SimulatedWallClock& clock, HeadlessRunOptions options = {});

    /// One frame (after any pause that is due).
    void Step() override;

    double frameTime() const { return 1.0 / static_cast<double>(options_.framesPerSecond); }

private:
    void PauseFor(double seconds);

    HeadlessRunOptions options_;
    std::size_t nextPause_ = 0;
    double realStart_ = -1.0;
    double gameAtRealStart_ = 0.0;
};

}  // namespace velmora
