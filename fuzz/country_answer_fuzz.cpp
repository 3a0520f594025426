// libFuzzer target: arbitrary bodies into the geolocation answer parser. Checks that it never reads outside the
// body (AddressSanitizer) and that its result keeps its promises: a code of two ASCII letters ("XX" when there is
// none), finite coordinates, and a result that can always be written as JSON.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "country/GeolocationAnswer.h"
#include "country/InvariantFloat.h"
#include "platform/text/SafeJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    velmora::GeolocationAnswer answer = velmora::ParseGeolocationAnswer(body);
    if (!velmora::IsCountryCodeShape(answer.countryCode)) std::abort();
    if (!std::isfinite(answer.lng) || !std::isfinite(answer.lat)) std::abort();
    if (answer.countryCode != "XX" && body.find("countryCode") == std::string_view::npos) std::abort();
    if (auto value = velmora::ParseInvariantFloat(body); value && !std::isfinite(*value)) std::abort();
    // What `velmora country --json` prints: strict dumping throws on bytes that are not UTF-8.
    const nlohmann::json out = {{"countryCode", answer.countryCode}, {"lng", answer.lng}, {"lat", answer.lat}};
    if (out.dump().empty() || velmora::DumpJson(out).empty()) std::abort();
    return 0;
}
