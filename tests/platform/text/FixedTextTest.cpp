/*
 * Holds the number formatting in FixedText to what printf produces, character by character, with
 * snprintf as the reference. Chosen values cover the rounding and sign edge cases, random ones
 * cover a wide range of sizes, and a small table covers padded integers. The Append functions add
 * to a string the caller owns, while Fixed returns a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "platform/text/FixedText.h"

namespace velmora {
namespace {

// The format must contain ".*", which takes digits as its precision ahead of the value. The
// longest result here, -1.7e308 with 17 decimals, needs 328 characters, so 512 are enough.
std::string Printf(const char* format, double value, int digits) {
    char text[512];
    std::snprintf(text, sizeof text, format, digits, value);
    return text;
}

// The figures printf writes: halfway cases (exact in binary, where the rounding rule shows), values just
// either side of them, signed zeros, tiny and huge values and the non-finite ones.
TEST(FixedText, WritesTheSameCharactersAsPrintf) {
    // With two digits 0.125 and 0.375 are exact halves and go to the even neighbour, 0.12 and
    // 0.38. The double nearest to 1.005 lies slightly below it, so it gives 1.00; multiplying by
    // 100 before rounding could get this wrong.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.25,
                             0.125,
                             0.375,
                             -0.125,
                             0.05,
                             0.15,
                             0.35,
                             1.005,
                             2.675,
                             9.995,
                             99.95,
                             -0.04,
                             -0.05,
                             1e-300,
                             -1e-300,
                             5e-324,
                             1e21,
                             1e300,
                             -1.7e308,
                             123456.5,
                             0.1 + 0.2,
                             1.0 / 3,
                             2.0 / 3,
                             1e15 + 0.3,
                             std::nextafter(0.25, 1.0),
                             std::nextafter(0.25, 0.0),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (double value : values)
        for (int digits : {0, 1, 2, 3, 5, 6, 17}) {
            EXPECT_EQ(Printf("%.*f", value, digits), Fixed(value, digits)) << value << " to " << digits;
            std::string signed_;
            // The last argument asks for a plus sign on values that are not negative, as the "+"
            // flag does for printf.
            AppendFixed(signed_, value, digits, true);
            EXPECT_EQ(Printf("%+.*f", value, digits), signed_) << value << " to " << digits;
        }
}

TEST(FixedText, AgreesWithPrintfOnRandomFiguresOfEveryScale) {
    // The fixed seed makes a run repeatable, so a failing value can be found again.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int k = 0; k < 20000; ++k) {
        // Scaling by powers of two from -48 to 48 in steps of four spreads the values from tiny
        // fractions to about 2.8e14.
        const double value = std::ldexp(mantissa(random), 4 * exponent(random));
        const int digits = k % 6;
        ASSERT_EQ(Printf("%.*f", value, digits), Fixed(value, digits)) << value;
    }
    // Floats as the dashboard hands them over, widened to double as printf's arguments are.
    std::uniform_real_distribution<float> speeds(0.0f, 80.0f);
    for (int k = 0; k < 20000; ++k) {
        const float speed = speeds(random);
        ASSERT_EQ(Printf("%.*f", speed, 1), Fixed(speed, 1)) << speed;
    }
}

TEST(FixedText, AppendsIntegersWithLeadingZeros) {
    struct Case {
        long value;
        int width;
        const char* text;
    };
    // The width is a minimum: 7 becomes 07 at width 2, but 123 keeps all its digits.
    const Case cases[] = {{0, 0, "0"},     {0, 2, "00"},  {7, 2, "07"},           {42, 2, "42"},
                          {123, 2, "123"}, {-5, 0, "-5"}, {1000000, 0, "1000000"}};
    for (const Case& c : cases) {
        // Starting with a character already in the string shows that the number is added after it
        // and does not replace it.
        std::string text = "x";
        AppendInteger(text, c.value, c.width);
        EXPECT_EQ(std::string("x") + c.text, text) << c.value;
    }
}

}  // namespace
}  // namespace velmora
