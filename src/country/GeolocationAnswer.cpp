#include "country/GeolocationAnswer.h"

#include "country/InvariantFloat.h"

namespace velmora {

namespace {

// The value of a coordinate: from `valueOffset` after the key to one before the first comma at or after that
// start (the comma is preceded by the value's closing quote). 0 when anything is missing.
float ReadCoordinate(std::string_view body, std::string_view key, std::size_t valueOffset) {
    std::size_t keyAt = body.find(key);
    if (keyAt == std::string_view::npos) return 0.0f;
    std::size_t start = keyAt + valueOffset;
    if (start > body.size()) return 0.0f;
    std::size_t comma = body.find(',', start);
    if (comma == std::string_view::npos) return 0.0f;
    // A comma right at the start leaves no room for the closing quote: no value.
    if (comma < start + 1) return 0.0f;
    std::string_view text = body.substr(start, comma - start - 1);
    return ParseInvariantFloat(text).value_or(0.0f);
}

}  // namespace

bool IsCountryCodeShape(std::string_view code) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

GeolocationAnswer ParseGeolocationAnswer(std::string_view body) {
    GeolocationAnswer answer;
    constexpr std::string_view CodeKey = "countryCode";
    std::size_t codeAt = body.find(CodeKey);
    // 11 characters of key, then quote, colon, quote: the code starts 14 after the key.
    if (codeAt != std::string_view::npos && codeAt + 14 + 2 <= body.size() &&
        IsCountryCodeShape(body.substr(codeAt + 14, 2)))
        answer.countryCode = body.substr(codeAt + 14, 2);
    answer.lng = ReadCoordinate(body, "longitude", 12);
    answer.lat = ReadCoordinate(body, "latitude", 11);
    return answer;
}

}  // namespace velmora
