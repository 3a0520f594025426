/*
 * Turns floating-point values into a sign, a digit string and a power-of-ten scale. Both factories
 * print the absolute value in scientific form and hand the text to one reader, which drops the
 * point, trims zeros and works out the scale. The sign is read from the value itself, so negative
 * zero keeps it. RoundAt shortens such a result in place and leaves it trimmed.
 */
#include "platform/time/DecimalDigits.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

// Reads "d.ddde±XX" (the scientific form of to_chars and printf) of a positive finite number.
DecimalDigits FromScientific(const char* begin, const char* end, bool negative) {
    DecimalDigits result;
    result.negative = negative;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') {
            result.digits.push_back(*p);
        }
    }
    // to_chars does not terminate its text, so the exponent is read within [p + 1, end) only.
    int exponent = 0;
    if (p != end) {
        const char* digitsBegin = p + 1;
        // from_chars accepts a leading minus but not a plus, so the plus is skipped here.
        if (digitsBegin != end && *digitsBegin == '+') {
            ++digitsBegin;
        }
        std::from_chars(digitsBegin, end, exponent);
    }
    const auto first = result.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        result.digits.clear();
        result.scale = 0;
        return result;
    }
    result.digits.erase(0, first);
    result.digits.erase(result.digits.find_last_not_of('0') + 1);
    // Moving the point in front of the first digit adds one to the exponent: 2.50e+01 gives digits
    // 25 and scale 2, that is 0.25 * 10^2.
    result.scale = exponent + 1 - static_cast<int>(first);
    return result;
}

}  // namespace

DecimalDigits DecimalDigits::Shortest(float value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    return FromScientific(buffer, error == std::errc() ? end : buffer, std::signbit(value));
}

DecimalDigits DecimalDigits::Rounded(double value, int significantDigits) {
    char buffer[64];
    // glibc's printf rounds correctly (exact ties to even), as the .NET digit generator does.
    const int length = std::snprintf(buffer, sizeof buffer, "%.*e", significantDigits - 1, std::fabs(value));
    return FromScientific(buffer, buffer + (length > 0 ? length : 0), std::signbit(value));
}

void DecimalDigits::RoundAt(int position) {
    int kept = 0;
    const int count = static_cast<int>(digits.size());
    while (kept < position && kept < count) {
        ++kept;
    }
    if (kept == position && kept < count && digits[kept] >= '5') {
        // The carry runs back through nines, which turn into dropped zeros. If it passes the first
        // digit, a lone 1 remains one scale higher: 9.96 (digits 996, scale 1) at position 2
        // becomes digit 1 with scale 2, that is 10.
        while (kept > 0 && digits[kept - 1] == '9') {
            --kept;
        }
        if (kept > 0) {
            ++digits[kept - 1];
        } else {
            ++scale;
            digits[0] = '1';
            kept = 1;
        }
    } else {
        while (kept > 0 && digits[kept - 1] == '0') {
            --kept;
        }
    }
    digits.resize(kept);
    if (kept == 0) {
        scale = 0;
    }
}

}  // namespace velmora
