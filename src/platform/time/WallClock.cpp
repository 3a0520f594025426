/*
 * Supplies local date-times either from the system clock or from a fixed start plus an atomic tick
 * offset. Moving the simulated clock changes only the offset; the range is checked when Now() adds
 * it to the start.
 */
#include "platform/time/WallClock.h"

#include <ctime>
#include <stdexcept>

namespace velmora {

WallClock::~WallClock() = default;

DateTime SystemWallClock::Now() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        throw std::runtime_error("SystemWallClock: the system time cannot be converted to local time");
    }
    // A leap second (tm_sec 60) is folded into second 59 so that the components stay valid.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // tm counts years from 1900 and months from 0.
    const DateTime whole(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
    // The nanoseconds stay below one second, so at most 9,999,999 ticks are added and the second
    // never carries.
    return whole.AddTicks(now.tv_nsec / 100);
}

SimulatedWallClock::SimulatedWallClock(DateTime start) : start_(start) {}

// Relaxed order is enough because the offset is the only member that changes after construction.
DateTime SimulatedWallClock::Now() const { return start_.AddTicks(elapsedTicks_.load(std::memory_order_relaxed)); }

void SimulatedWallClock::Advance(TimeSpan span) { elapsedTicks_.fetch_add(span.Ticks(), std::memory_order_relaxed); }

void SimulatedWallClock::SetElapsed(TimeSpan sinceStart) {
    elapsedTicks_.store(sinceStart.Ticks(), std::memory_order_relaxed);
}

TimeSpan SimulatedWallClock::Elapsed() const { return TimeSpan(elapsedTicks_.load(std::memory_order_relaxed)); }

DateTime SimulatedWallClock::Start() const { return start_; }

}  // namespace velmora
