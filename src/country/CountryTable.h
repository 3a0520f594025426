#pragma once

#include <vector>

#include "country/CountryInfo.h"

namespace velmora {

/// Number of rows of the built-in table: 250 countries and territories and the unknown country "XX" last.
inline constexpr int BuiltInCountryCount = 251;

/// Builds a fresh copy of the built-in country table: rows 0..249 in ascending order of `countryCode`, then "XX".
/// Each call returns a new, independent vector; the caller owns it.
std::vector<CountryInfo> BuildCountryTable();

}  // namespace velmora
