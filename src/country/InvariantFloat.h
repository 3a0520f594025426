#pragma once

#include <optional>
#include <string_view>

namespace velmora {

/// Reads a 32-bit float as .NET's float.TryParse does with every number style allowed and the invariant culture:
/// leading and trailing white space, a leading or trailing sign ("+", "-"), parentheses for a negative number,
/// the decimal point ".", thousands separators "," after the first digit of the integer part, an exponent
/// ("e" or "E", optional sign, digits) and the currency symbol "¤" before or after the number; trailing NUL
/// characters are ignored. The value is correctly rounded. None when the text is not such a number, and also
/// when the value is not finite (overflow, or the texts "NaN" and "Infinity", which are not accepted here);
/// a value too small for a float reads as 0 with its sign.
std::optional<float> ParseInvariantFloat(std::string_view text);

}  // namespace velmora
