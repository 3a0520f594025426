/*
 * Turns integers, floating-point numbers and times into short display text. Integers are padded
 * with zeros before the sign is added. Doubles and floats share one path that differs only in the
 * number of significant digits kept first; it then rounds to a whole number, takes sign and
 * special symbols from the culture and pads with spaces. Short time is left to the culture.
 */
#include "platform/time/CompositeFormat.h"

#include <cmath>
#include <cstdint>

#include "platform/time/DecimalDigits.h"

namespace velmora {
namespace {

// Significant digits a custom numeric format works from, for doubles and for floats.
constexpr int CustomFormatDigitsDouble = 15;
constexpr int CustomFormatDigitsSingle = 7;

std::string FormatDecimal(int value, size_t minimumDigits) {
    // Widened first: the magnitude of INT_MIN does not fit an int.
    const int64_t wide = value;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    if (digits.size() < minimumDigits) {
        digits.insert(0, minimumDigits - digits.size(), '0');
    }
    return wide < 0 ? "-" + digits : digits;
}

// Width counts characters, not bytes: "∞" is one character of three UTF-8 bytes.
std::string PadLeft(std::string text, size_t width) {
    size_t characters = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++characters;
        }
    }
    if (characters < width) {
        text.insert(0, width - characters, ' ');
    }
    return text;
}

std::string FormatRoundedWidth2(double value, int significantDigits, const Culture& culture) {
    if (std::isnan(value)) {
        return PadLeft(culture.NaNSymbol(), 2);
    }
    if (std::isinf(value)) {
        return PadLeft(value < 0 ? culture.NegativeInfinitySymbol() : culture.PositiveInfinitySymbol(), 2);
    }
    // Two roundings in this order: first to the significant digits, then at the decimal point. The
    // first can lift a value just under a half up to the half, which the second then rounds away
    // from zero.
    DecimalDigits number = DecimalDigits::Rounded(value, significantDigits);
    number.RoundAt(number.scale);
    std::string text = number.negative ? culture.NegativeSign() : std::string();
    if (number.digits.empty()) {
        text.push_back('0');
    } else {
        text += number.digits;
        // The digits carry no trailing zeros, so the places up to the decimal point are filled
        // here: digits "12" with scale 3 give "120".
        text.append(static_cast<size_t>(number.scale) - number.digits.size(), '0');
    }
    return PadLeft(std::move(text), 2);
}

}  // namespace

std::string FormatD2(int value) { return FormatDecimal(value, 2); }
std::string FormatD3(int value) { return FormatDecimal(value, 3); }

std::string FormatWidth2Rounded(double value, const Culture& culture) {
    return FormatRoundedWidth2(value, CustomFormatDigitsDouble, culture);
}

std::string FormatWidth2RoundedSingle(float value, const Culture& culture) {
    return FormatRoundedWidth2(value, CustomFormatDigitsSingle, culture);
}

std::string FormatShortTime(const DateTime& dateTime, const Culture& culture) { return culture.ShortTime(dateTime); }

}  // namespace velmora
