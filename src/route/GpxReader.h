#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "route/GeographicPosition.h"

namespace velmora {

/// A GPX file that cannot give a route; the message names the file (and the line and point where there is
/// one) and what is wrong.
class GpxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The points a GPX file gives a route, in order.
struct GpxTrack {
    /// Where the points come from: "track" (every trk/trkseg/trkpt, in file order) or "route" (every
    /// rte/rtept, when the file has no track points).
    std::string kind;
    /// The first track's (or route's) name, else the file's metadata name; may be empty.
    std::string name;
    /// The points. A point without `ele` takes the elevation interpolated between its neighbours that have
    /// one (the nearest one's at either end); with no `ele` anywhere, every point is at elevation 0.
    std::vector<GeographicPosition> points;
    /// How many points had their own `ele`.
    std::size_t pointsWithElevation = 0;
};

/// Reads GPX 1.0 and 1.1 (element names with or without a namespace prefix) with pugixml: the file is read
/// once into one buffer and parsed in place, and the document is dropped before returning. Throws GpxError
/// for a file that cannot be read, is not XML, has no <gpx> root element, has no track or route points, or
/// has a point without lat or lon, or with a lat, lon or ele that is not a number or out of range
/// (-90..90, -180..180, LowestElevation..HighestElevation m). `label` names the file in messages.
GpxTrack ReadGpxFile(const std::filesystem::path& file);
/// The same for GPX text in memory.
GpxTrack ReadGpxText(std::string_view text, const std::string& label);

}  // namespace velmora
