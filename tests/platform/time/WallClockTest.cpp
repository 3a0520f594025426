/*
 * Checks a simulated clock that moves when told to, and the system clock that reads local time.
 * The simulated one adds an elapsed span to a fixed start. The system clock is held against UTC in
 * a fixed time zone, so its fixture saves TZ and restores it for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/time/WallClock.h"

namespace velmora {
namespace {

TEST(SimulatedWallClockTest, StandsStillUntilMoved) {
    const DateTime start(2020, 2, 20, 9, 0, 0);
    SimulatedWallClock clock(start);
    EXPECT_EQ(clock.Now(), start);
    EXPECT_EQ(clock.Now(), start);
    clock.Advance(TimeSpan(0, 4, 0));
    clock.Advance(TimeSpan::FromSeconds(0.02));
    EXPECT_EQ(clock.Now(), DateTime(2020, 2, 20, 9, 4, 0, 20));
    EXPECT_EQ(clock.Elapsed(), TimeSpan(0, 0, 4, 0, 20));
    // SetElapsed replaces the elapsed span instead of adding to it: 9:00 plus 1:02 gives 10:02,
    // with the earlier 4 minutes gone.
    clock.SetElapsed(TimeSpan(1, 2, 0));
    EXPECT_EQ(clock.Now(), DateTime(2020, 2, 20, 10, 2, 0));
    clock.Advance(TimeSpan(0, -2, 0));
    EXPECT_EQ(clock.Now(), DateTime(2020, 2, 20, 10, 0, 0));
    EXPECT_EQ(clock.Start(), start);
}

TEST(SimulatedWallClockTest, NowPastTheLastDateThrows) {
    SimulatedWallClock clock(DateTime::MaxValue());
    // Moving past the end is accepted here; the date is formed, and refused, when Now is called.
    clock.Advance(TimeSpan(1));
    EXPECT_THROW(clock.Now(), std::out_of_range);
}

// Runs a test in a fixed time zone and restores the old one afterwards.
class SystemWallClockTest : public testing::Test {
protected:
    void SetUp() override {
        const char* value = std::getenv("TZ");
        saved_ = value ? std::optional<std::string>(value) : std::nullopt;
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library read TZ again; without it the zone of the test could stay in
        // force.
        tzset();
    }
    static DateTime UtcNow() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Nanoseconds are divided by 100 because a tick is 100 of them.
        return DateTime(1970, 1, 1).AddTicks(now.tv_sec * TimeSpan::TicksPerSecond + now.tv_nsec / 100);
    }
    std::optional<std::string> saved_;
};

TEST_F(SystemWallClockTest, ReadsLocalTimeWithSubsecondTicks) {
    // POSIX "XYZ-3" is three hours ahead of UTC.
    setenv("TZ", "XYZ-3", 1);
    tzset();
    const SystemWallClock clock;
    // The local reading is taken between two UTC readings, so it is at least 3 hours past the
    // first and at most 3 hours past the second, however long the calls take.
    const DateTime before = UtcNow();
    const DateTime local = clock.Now();
    const DateTime after = UtcNow();
    EXPECT_GE(local - before, TimeSpan(3, 0, 0));
    EXPECT_LE(local - after, TimeSpan(3, 0, 0));
    // Sub-second resolution: a few readings do not all land on a whole second.
    bool sawFraction = local.Ticks() % TimeSpan::TicksPerSecond != 0;
    for (int i = 0; i < 10 && !sawFraction; ++i) {
        sawFraction = clock.Now().Ticks() % TimeSpan::TicksPerSecond != 0;
    }
    EXPECT_TRUE(sawFraction);
}

}  // namespace
}  // namespace velmora
