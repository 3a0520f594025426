#pragma once

#include <string>

#include "recording/RideRecord.h"

namespace velmora {

/// Writes a ride as GPX 1.1: one track of cycling, a track segment a stretch between pauses, a track point a
/// sample (position, elevation, time; speed and power in Garmin's track-point and power extensions). GPX has
/// no laps; the ride's totals go in the track's description.
class GpxWriter {
public:
    static constexpr const char* Namespace = "http://www.topografix.com/GPX/1/1";
    static constexpr const char* TrackPointExtensionNamespace =
        "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";
    static constexpr const char* PowerExtensionNamespace = "http://www.garmin.com/xmlschemas/PowerExtension/v1";
    /// The whole document.
    static std::string Write(const RideRecord& record);
};

}  // namespace velmora
