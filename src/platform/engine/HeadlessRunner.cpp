#include "platform/engine/HeadlessRunner.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/StopSignals.h"

namespace velmora {

namespace {
double RealSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HeadlessRunner::HeadlessRunner(Engine& engine, SimulatedWallClock& clock, HeadlessRunOptions options)
    : FrameLoop(engine, clock), options_(std::move(options)) {
    if (!(options_.framesPerSecond > 0.0f)) options_.framesPerSecond = 72.0f;
    SortByTime(options_.pauses);
}

void HeadlessRunner::PauseFor(double seconds) {
    BeginPause();
    if (options_.realtime) {
        // In slices, so that a stop signal ends a long pause at once.
        const auto end =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < end && StopSignals::Received() == 0)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                end - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    }
    realStart_ = -1.0;  // real-time pacing restarts after the pause
    EndPause(seconds);
}

void HeadlessRunner::Step() {
    // The next frame's game time: the first frame runs at 0, each further one a frame time later.
    const double dt = frameTime();
    const double next = engine_.time().frameCount() == 0 ? 0.0 : engine_.time().timeAsDouble() + dt;
    while (nextPause_ < options_.pauses.size() && options_.pauses[nextPause_].atSeconds <= next + 1e-9 &&
           engine_.time().frameCount() > 0) {
        PauseFor(options_.pauses[nextPause_].lengthSeconds);
        ++nextPause_;
    }
    const bool paced = options_.realtime || engine_.scenes().buildingInBackground();
    if (!paced) realStart_ = -1.0;
    if (paced) {
        if (realStart_ < 0.0) {
            realStart_ = RealSeconds();
            gameAtRealStart_ = engine_.time().timeAsDouble();
        }
        double ahead = (engine_.time().timeAsDouble() - gameAtRealStart_) - (RealSeconds() - realStart_);
        if (ahead > 0.0) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(ahead));
            // Held back only for a scene building in the background: its end lets the frame go at once,
            // instead of at the next frame time (up to 14 ms of every start).
            if (options_.realtime)
                std::this_thread::sleep_for(wait);
            else
                engine_.scenes().WaitWhileBuilding(wait);
        }
    }
    // The wall clock reads start + game time during the frame.
    SetWallClockTo(engine_.time().frameCount() == 0 ? engine_.time().timeAsDouble()
                                                    : engine_.time().timeAsDouble() + dt);
    engine_.RunFrame(dt);
    if (afterFrame_) afterFrame_();
}

}  // namespace velmora
