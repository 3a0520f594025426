#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace velmora {

/// One row of the country table: a country's code, English name, continent, representative point and languages.
/// A plain value record; scene data may hold rows of it (see the JSON conversions below).
struct CountryInfo {
    /// Two upper-case letters as in ISO 3166-1 alpha-2; also "AN", "XK" and "XX" (the unknown country).
    std::string countryCode;
    /// English short name, e.g. "United Kingdom".
    std::string countryName;
    /// One of "Africa", "Antarctica", "Asia", "Europe", "North America", "Oceania", "South America", "Unknown".
    std::string continentName;
    /// Longitude of the representative point in degrees, east positive; 0 with `lat` 0 means no known point.
    float lng = 0.0f;
    /// Latitude of the representative point in degrees, north positive.
    float lat = 0.0f;
    /// Language tags in order ("de", "haw", "en-GB"); entry 0 is the first language. An entry may be empty.
    std::vector<std::string> languages;

    /// An empty row: empty texts, no coordinate, no languages.
    CountryInfo() = default;
    /// Code, name and continent; `lng` and `lat` are 0 and `languages` is empty.
    CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName);
    /// Code, name, continent and the representative point in degrees; `languages` is empty.
    CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName, float newLng,
                float newLat);
    /// Every field; the entries of `newLanguages` are appended to `languages` in order (the argument is not kept).
    CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName, float newLng,
                float newLat, const std::vector<std::string>& newLanguages);

    friend bool operator==(const CountryInfo&, const CountryInfo&) = default;
};

/// Writes a row as an object with the record's field names as keys.
void to_json(nlohmann::json& json, const CountryInfo& info);
/// Reads a row from an object with the record's field names; a missing member keeps the default (empty text,
/// 0, empty list). Throws nlohmann::json::exception when a member has the wrong type.
void from_json(const nlohmann::json& json, CountryInfo& info);

}  // namespace velmora
