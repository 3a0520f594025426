#include "platform/engine/HeadlessRunner.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmora {

namespace {
double RealSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HeadlessRunner::HeadlessRunner(Engine& engine, SimulatedWallClock& clock, HeadlessRunOptions options)
    : engine_(engine), clock_(clock), options_(std::move(options)) {
    if (!(options_.framesPerSecond > 0.0f)) options_.framesPerSecond = 72.0f;
    std::sort(options_.pauses.begin(), options_.pauses.end(),
              [](const ScheduledPause& a, const ScheduledPause& b) { return a.atSeconds < b.atSeconds; });
}

void HeadlessRunner::SyncClock() {
    double game = engine_.time().timeAsDouble();
    clock_.SetElapsed(TimeSpan(static_cast<int64_t>(game * TimeSpan::TicksPerSecond + (game >= 0 ? 0.5 : -0.5))));
}

void HeadlessRunner::PauseFor(double seconds) {
    engine_.SetPaused(true);
    if (onPause_) onPause_(true);
    if (options_.realtime) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine_.PassTime(seconds);
    pausedSeconds_ += seconds;
    SyncClock();
    realStart_ = -1.0;  // real-time pacing restarts after the pause
    engine_.SetPaused(false);
    if (onPause_) onPause_(false);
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
        if (ahead > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    // The wall clock reads start + game time during the frame.
    if (engine_.time().frameCount() == 0) {
        SyncClock();
    } else {
        double game = engine_.time().timeAsDouble() + dt;
        clock_.SetElapsed(TimeSpan(static_cast<int64_t>(game * TimeSpan::TicksPerSecond + 0.5)));
    }
    engine_.RunFrame(dt);
    if (afterFrame_) afterFrame_();
}

void HeadlessRunner::RunFor(double seconds) {
    const double end = engine_.time().timeAsDouble() - pausedSeconds_ + seconds;
    while (!engine_.quitRequested()) {
        Step();
        if (engine_.time().timeAsDouble() - pausedSeconds_ + 1e-6 >= end) break;
    }
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& predicate, double maxSeconds) {
    const double end = engine_.time().timeAsDouble() + maxSeconds;
    while (!predicate()) {
        if (engine_.quitRequested() || engine_.time().timeAsDouble() >= end) return predicate();
        Step();
    }
    return true;
}

}  // namespace velmora
