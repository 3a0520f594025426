#include <gtest/gtest.h>

#include "ride/LapProfile.h"

namespace velmora {
namespace {

// Four and a half seconds: a start, a stop between seconds 2 and 3, and a last half second to the line.
const LapProfile Lap({0.0f, 4.0f, 10.0f, 10.0f, 16.0f}, 4.5, 19.0);

TEST(LapProfile, DistanceAtALapTimeIsLinearBetweenTheSecondsAndStaysAtTheLineAfterTheEnd) {
    const struct {
        double seconds, distance;
    } cases[] = {{-1.0, 0.0}, {0.0, 0.0},  {0.5, 2.0},   {2.0, 10.0}, {2.5, 10.0},
                 {3.5, 13.0}, {4.0, 16.0}, {4.25, 17.5}, {4.5, 19.0}, {60.0, 19.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Lap.DistanceAt(c.seconds), c.distance) << c.seconds << " s";
}

TEST(LapProfile, TimeAtADistanceIsWhenItWasFirstReached) {
    const struct {
        double distance, seconds;
    } cases[] = {{-3.0, 0.0}, {0.0, 0.0},   {2.0, 0.5},  {10.0, 2.0}, {13.0, 3.5},
                 {16.0, 4.0}, {17.5, 4.25}, {19.0, 4.5}, {25.0, 4.5}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Lap.TimeAt(c.distance), c.seconds) << c.distance << " m";
}

TEST(LapProfile, AnEmptyProfileAnswersZero) {
    const LapProfile empty;
    EXPECT_EQ(empty.DistanceAt(3.0), 0.0);
    EXPECT_EQ(empty.TimeAt(3.0), 0.0);
}

}  // namespace
}  // namespace velmora
