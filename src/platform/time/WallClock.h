#pragma once

#include <atomic>
#include <cstdint>

#include "platform/time/DateTime.h"

namespace velmora {

/// Source of the local wall-clock time ("now").
class WallClock {
public:
    virtual ~WallClock();
    /// The current local date-time.
    virtual DateTime Now() const = 0;
};

/// The system's local time (time zone and daylight saving as the C library sees them), to 100 ns where the
/// system clock resolves it.
class SystemWallClock : public WallClock {
public:
    DateTime Now() const override;
};

/// A wall clock that stands still until it is moved: Now() is the start plus the elapsed time set on it.
/// Now(), Advance() and SetElapsed() may be called from different threads.
class SimulatedWallClock : public WallClock {
public:
    /// Starts at `start` with nothing elapsed.
    explicit SimulatedWallClock(DateTime start);
    /// Start + elapsed; throws std::out_of_range if that passes MaxValue or MinValue.
    DateTime Now() const override;
    /// Moves the clock on by `span` (negative moves it back).
    void Advance(TimeSpan span);
    /// Sets the time elapsed since the start.
    void SetElapsed(TimeSpan sinceStart);
    /// Time elapsed since the start.
    TimeSpan Elapsed() const;
    /// The date-time the clock started at.
    DateTime Start() const;

private:
    DateTime start_;
    std::atomic<int64_t> elapsedTicks_{0};
};

}  // namespace velmora
