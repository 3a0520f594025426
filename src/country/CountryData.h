#pragma once

#include <string>
#include <vector>

#include "country/CountryInfo.h"
#include "platform/engine/Component.h"

namespace velmora {

/// The table of countries: per two-letter code the English name, continent, a representative point and the
/// languages. Each instance builds its own copy of the built-in table when constructed; a scene may replace it.
class CountryData : public Component {
public:
    /// The rows; a row's index is the country id of the lookups.
    std::vector<CountryInfo> countryInfo;

    CountryData();

    /// Index of the row whose code equals `cc` exactly (case-sensitive), or -1.
    int GetCountryID(const std::string& cc) const;
    /// Continent of row `id`; "Unknown" for an id outside the table.
    std::string GetContinentName(int id) const;
    /// English name of row `id`; "Unknown" for an id outside the table.
    std::string GetCountryName(int id) const;
    /// First language of row `id`; "Unknown" for an id outside the table (or a row without languages).
    std::string GetCountryZeroLang(int id) const;
    /// The same for the row of code `cc` ("Unknown" when the code is not in the table).
    std::string GetContinentName(const std::string& cc) const { return GetContinentName(GetCountryID(cc)); }
    std::string GetCountryName(const std::string& cc) const { return GetCountryName(GetCountryID(cc)); }
    std::string GetCountryZeroLang(const std::string& cc) const { return GetCountryZeroLang(GetCountryID(cc)); }

private:
    const CountryInfo* Row(int id) const;
};

}  // namespace velmora
