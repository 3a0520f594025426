#include "recording/XmlNumber.h"

#include <array>
#include <charconv>
#include <cmath>

namespace velmora {

std::string XmlNumber(double value, int digits) {
    if (!std::isfinite(value)) value = 0.0;
    std::array<char, 64> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
    if (error != std::errc()) return "0";
    std::string text(buffer.data(), end);
    // A negative value that rounds to zero reads as 0, not -0.
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace velmora
