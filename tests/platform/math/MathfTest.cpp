#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "platform/math/Mathf.h"

namespace velmora {
namespace {

// The same float as the library's nextafter, bit for bit (any NaN for a NaN), over the values where the
// stepping rules differ: zeros of both signs, the smallest and largest floats, infinities, and ordinary
// values toward values above, below and equal.
TEST(Mathf, NextAfterStepsAsTheLibraryDoes) {
    using limits = std::numeric_limits<float>;
    const float values[] = {0.0f,
                            -0.0f,
                            limits::denorm_min(),
                            -limits::denorm_min(),
                            limits::min(),
                            -limits::min(),
                            limits::max(),
                            -limits::max(),
                            limits::infinity(),
                            -limits::infinity(),
                            limits::quiet_NaN(),
                            1.0f,
                            -1.0f,
                            0.5f,
                            2.0f,
                            1e-3f,
                            0.999999f,
                            123456.789f,
                            -3.5f,
                            1.0f + limits::epsilon()};
    auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (float from : values)
        for (float to : values)
            EXPECT_TRUE(same(std::nextafter(from, to), Mathf::NextAfter(from, to))) << from << " toward " << to;
    std::mt19937 random(3);
    for (int k = 0; k < 100000; ++k) {
        const float from = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        const float to = k % 3 == 0 ? 2.0f : std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        ASSERT_TRUE(same(std::nextafter(from, to), Mathf::NextAfter(from, to))) << from << " toward " << to;
    }
}

}  // namespace
}  // namespace velmora
