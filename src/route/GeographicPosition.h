#pragma once

namespace velmora {

/// A place on the earth: WGS 84 latitude and longitude in degrees (north and east positive) and the elevation in
/// metres, as a GPS track gives it. Copied by value.
struct GeographicPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double elevation = 0.0;

    friend bool operator==(const GeographicPosition&, const GeographicPosition&) = default;
};

/// The elevations a place may have, metres: from below the shores of the Dead Sea to above the highest summits.
/// Anything outside is a broken reading, not a road.
inline constexpr double LowestElevation = -1000.0;
inline constexpr double HighestElevation = 10000.0;

/// Whether a place has a latitude in -90..90, a longitude in -180..180 and an elevation in the range above
/// (all finite).
inline bool IsValidPlace(const GeographicPosition& place) {
    return place.latitude >= -90.0 && place.latitude <= 90.0 && place.longitude >= -180.0 && place.longitude <= 180.0 &&
           place.elevation >= LowestElevation && place.elevation <= HighestElevation;
}

}  // namespace velmora
