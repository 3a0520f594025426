#pragma once

#include <string>

#include "recording/RideRecord.h"

namespace velmora {

/// One line of a ride's totals for the formats without fields for them: "Velmora Ride: 12.34 km in 0:41:10
/// (moving 0:40:55, paused 0:02:00), ascent 120 m, average 18.0 km/h, top 31.2 km/h, average 140 W, top 210 W".
std::string RideSummaryText(const RideTotals& totals);

}  // namespace velmora
