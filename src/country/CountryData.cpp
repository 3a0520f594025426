#include "country/CountryData.h"

#include "country/CountryTable.h"

namespace velmora {

namespace {
const std::string Unknown = "Unknown";
}

CountryData::CountryData() : countryInfo(BuildCountryTable()) {}

int CountryData::GetCountryID(const std::string& cc) const {
    // A plain scan: 251 rows, and a lookup happens a few times per located country.
    for (std::size_t i = 0; i < countryInfo.size(); ++i)
        if (countryInfo[i].countryCode == cc) return static_cast<int>(i);
    return -1;
}

const CountryInfo* CountryData::Row(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= countryInfo.size()) return nullptr;
    return &countryInfo[static_cast<std::size_t>(id)];
}

std::string CountryData::GetContinentName(int id) const {
    const CountryInfo* row = Row(id);
    return row ? row->continentName : Unknown;
}

std::string CountryData::GetCountryName(int id) const {
    const CountryInfo* row = Row(id);
    return row ? row->countryName : Unknown;
}

std::string CountryData::GetCountryZeroLang(int id) const {
    const CountryInfo* row = Row(id);
    // A row without languages is outside the table's rules; it reads like an unknown country.
    return row && !row->languages.empty() ? row->languages.front() : Unknown;
}

}  // namespace velmora
