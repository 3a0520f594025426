#include "platform/text/FixedText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velmora {

void AppendFixed(std::string& text, double value, int digits, bool sign) {
    digits = std::clamp(digits, 0, 17);
    // The longest fixed figure of a double: 309 digits before the point, the point and 17 after, a sign.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (error != std::errc()) {
        // Not reached for a double within the buffer; printf keeps the figure whatever happens.
        char fallback[400];
        const int length = std::snprintf(fallback, sizeof fallback, sign ? "%+.*f" : "%.*f", digits, value);
        if (length > 0) text.append(fallback, std::min<std::size_t>(std::size_t(length), sizeof fallback - 1));
        return;
    }
    if (sign && buffer[0] != '-') text += '+';
    text.append(buffer, end);
}

std::string Fixed(double value, int digits) {
    std::string text;
    AppendFixed(text, value, digits);
    return text;
}

void AppendInteger(std::string& text, long value, int width) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = static_cast<int>(end - buffer);
    if (value >= 0 && length < width) text.append(static_cast<std::size_t>(width - length), '0');
    text.append(buffer, error == std::errc() ? end : buffer);
}

}  // namespace velmora
