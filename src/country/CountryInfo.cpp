/*
 * Builds country rows and converts them to and from JSON. The longer constructors delegate to the
 * shorter ones, so each step adds only its own fields, and both JSON functions use the same six
 * keys, so a row written by one can be read by the other.
 */
#include "country/CountryInfo.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace velmora {

CountryInfo::CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName)
    : countryCode(std::move(newCountryCode)),
      countryName(std::move(newCountryName)),
      continentName(std::move(newContinentName)) {}

CountryInfo::CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName,
                         float newLng, float newLat)
    : CountryInfo(std::move(newCountryCode), std::move(newCountryName), std::move(newContinentName)) {
    // The point is assigned in the body because a delegating constructor cannot have further
    // member initialisers.
    lng = newLng;
    lat = newLat;
}

CountryInfo::CountryInfo(std::string newCountryCode, std::string newCountryName, std::string newContinentName,
                         float newLng, float newLat, const std::vector<std::string>& newLanguages)
    : CountryInfo(std::move(newCountryCode), std::move(newCountryName), std::move(newContinentName), newLng, newLat) {
    // Copy entry by entry into the row's own list so the caller's array is never shared with the row.
    languages.reserve(newLanguages.size());
    for (const std::string& language : newLanguages) {
        // Empty tags are kept as well, so entry 0 stays the first language even when it is blank.
        languages.push_back(language);
    }
}

// nlohmann finds this function and from_json by argument-dependent lookup, so both must stay in
// the namespace of CountryInfo.
void to_json(nlohmann::json& json, const CountryInfo& info) {
    json = nlohmann::json{{"countryCode", info.countryCode},
                          {"countryName", info.countryName},
                          {"continentName", info.continentName},
                          {"lng", info.lng},
                          {"lat", info.lat},
                          {"languages", info.languages}};
}

void from_json(const nlohmann::json& json, CountryInfo& info) {
    CountryInfo row;
    // Only an absent key keeps the default; a key that is present with null still reaches get_to
    // and throws. For a value that is not an object, contains is false throughout, which gives an
    // empty row.
    if (json.contains("countryCode")) json.at("countryCode").get_to(row.countryCode);
    if (json.contains("countryName")) json.at("countryName").get_to(row.countryName);
    if (json.contains("continentName")) json.at("continentName").get_to(row.continentName);
    if (json.contains("lng")) json.at("lng").get_to(row.lng);
    if (json.contains("lat")) json.at("lat").get_to(row.lat);
    if (json.contains("languages")) json.at("languages").get_to(row.languages);
    // Assign only once everything parsed, so a bad member leaves the target untouched.
    info = std::move(row);
}

}  // namespace velmora
