#include "platform/engine/FrameLoop.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/StopSignals.h"
#include "platform/time/WallClock.h"

namespace velmora {

namespace {
// Game time is a sum of frame times: an end due at a frame's time must not cost one more frame.
constexpr double EndSlack = 1e-6;
}  // namespace

bool FrameLoop::StopRequested() {
    if (engine_.quitRequested()) return true;
    if (StopSignals::Received() == 0) return false;
    // Ended from outside: as when the window is closed, a clean end.
    engine_.RequestQuit(0, std::string("stopped by ") + StopSignals::ReceivedName());
    return true;
}

void FrameLoop::RunFor(double seconds) {
    const double end = engine_.time().timeAsDouble() - pausedSeconds() + seconds;
    while (!StopRequested()) {
        Step();
        // A paused pass runs no frame; the first frame (at game time 0) counts.
        if (std::isfinite(seconds) && engine_.time().frameCount() > 0 &&
            engine_.time().timeAsDouble() - pausedSeconds() + EndSlack >= end)
            break;
    }
}

bool FrameLoop::RunUntil(const std::function<bool()>& predicate, double maxSeconds) {
    const double end = engine_.time().timeAsDouble() + maxSeconds;
    while (!predicate()) {
        if (StopRequested() || engine_.time().timeAsDouble() >= end) return predicate();
        Step();
    }
    return true;
}

void FrameLoop::SortByTime(std::vector<ScheduledPause>& pauses) {
    std::sort(pauses.begin(), pauses.end(),
              [](const ScheduledPause& a, const ScheduledPause& b) { return a.atSeconds < b.atSeconds; });
}

void FrameLoop::SetWallClockTo(double gameSeconds) {
    const double ticks = gameSeconds * static_cast<double>(TimeSpan::TicksPerSecond);
    clock_.SetElapsed(TimeSpan(static_cast<int64_t>(ticks + (ticks >= 0 ? 0.5 : -0.5))));
}

void FrameLoop::BeginPause() {
    engine_.SetPaused(true);
    if (onPause_) onPause_(true);
}

void FrameLoop::EndPause(double seconds) {
    engine_.PassTime(seconds);
    pausedSeconds_ += seconds;
    SetWallClockTo(engine_.time().timeAsDouble());
    engine_.SetPaused(false);
    if (onPause_) onPause_(false);
}

}  // namespace velmora
