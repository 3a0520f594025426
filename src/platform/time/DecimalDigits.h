#pragma once

#include <string>

namespace velmora {

/// A finite number as decimal digits: value = 0.d1d2d3... * 10^scale, with the sign apart.
/// `digits` has no leading or trailing zeros; it is empty for zero (scale 0).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int scale = 0;

    /// The shortest digits that read back to the same float (round-trip), nearest to the value on a tie.
    static DecimalDigits Shortest(float value);
    /// The value correctly rounded to `significantDigits` (1..17) significant digits.
    static DecimalDigits Rounded(double value, int significantDigits);

    /// Rounds to `position` digits after the decimal point of the digit string (position = scale + decimals),
    /// a 5 or more in the first dropped digit rounding up, that is halves away from zero. A value rounded away
    /// entirely becomes zero and keeps its sign.
    void RoundAt(int position);
};

}  // namespace velmora
