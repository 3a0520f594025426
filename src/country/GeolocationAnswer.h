#pragma once

#include <string>
#include <string_view>

namespace velmora {

/// Whether `code` has the shape of a country code: exactly two ASCII letters (either case). Only such codes are
/// looked up, saved or shown; anything else stands for the unknown country "XX".
bool IsCountryCodeShape(std::string_view code);

/// What the locator takes from an IP geolocation answer.
struct GeolocationAnswer {
    /// The two characters of the code as the answer gives them; "XX" when the answer carries no code or its two
    /// bytes are not two ASCII letters (so the code is always two ASCII letters).
    std::string countryCode = "XX";
    /// Longitude in degrees, east positive; 0 when missing or not a number.
    float lng = 0.0f;
    /// Latitude in degrees, north positive; 0 when missing or not a number.
    float lat = 0.0f;
};

/// Reads an answer by plain text search, not as JSON. The answer is expected to carry its members as
/// `"countryCode":"DE"`, `"longitude":"13.4",` and `"latitude":"52.5",`, without white space, each coordinate
/// followed by a comma; a key may carry a prefix ("geoplugin_countryCode"), as the first occurrence of each key
/// text is taken anywhere in the body. Code: the 2 characters starting 14 after "countryCode". Longitude: the text
/// from 12 after "longitude" up to the character before the next comma, read by `ParseInvariantFloat`; latitude
/// likewise from 11 after "latitude". A key that is missing, a body too short for these positions, or a missing
/// comma gives "XX" for the code and 0 for a coordinate. Never reads outside `body`.
GeolocationAnswer ParseGeolocationAnswer(std::string_view body);

}  // namespace velmora
