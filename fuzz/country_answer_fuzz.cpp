// libFuzzer target: arbitrary bodies into the geolocation answer parser. Checks that it never reads outside the
// body (AddressSanitizer) and that its result keeps its promises.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The parser's sources are compiled into this target itself, so that they carry the fuzzer's coverage and
// AddressSanitizer's checks (the libraries are built without them); nothing else pulls those objects from the
// library, so there is one definition of each.
#include "country/GeolocationAnswer.cpp"
#include "country/InvariantFloat.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    velmora::GeolocationAnswer answer = velmora::ParseGeolocationAnswer(body);
    if (answer.countryCode.size() != 2) std::abort();
    if (!std::isfinite(answer.lng) || !std::isfinite(answer.lat)) std::abort();
    if (answer.countryCode != "XX" && body.find("countryCode") == std::string_view::npos) std::abort();
    if (auto value = velmora::ParseInvariantFloat(body); value && !std::isfinite(*value)) std::abort();
    return 0;
}
