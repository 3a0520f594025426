#pragma once

#include <string>

#include "recording/RideRecord.h"

namespace velmora {

/// Writes a ride as a Garmin Training Center database (TCX v2): one Biking activity, one Lap element a lap with
/// its totals (time, distance, top speed, average speed and power in the activity extension), a Track a stretch
/// between pauses, a Trackpoint a sample (time, position, altitude, distance, speed and power). The totals
/// TCX has no element for (moving time, ascent) go in the activity's Notes.
class TcxWriter {
public:
    static constexpr const char* Namespace = "http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2";
    static constexpr const char* ExtensionNamespace = "http://www.garmin.com/xmlschemas/ActivityExtension/v2";
    /// The whole document.
    static std::string Write(const RideRecord& record);
};

}  // namespace velmora
