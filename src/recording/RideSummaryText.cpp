/*
 * Formats already computed ride totals as one line of text, converting metres to kilometres and
 * metres a second to km/h on the way.
 */
#include "recording/RideSummaryText.h"

#include <cmath>
#include <cstdio>

#include "recording/XmlNumber.h"

namespace velmora {

namespace {
std::string Clock(double seconds) {
    // Rounds before splitting, so 59.6 s reads 0:01:00 and not 0:00:60. Negative and non-finite
    // values read 0:00:00, which also covers a paused time that comes out below zero.
    const long long whole = std::isfinite(seconds) && seconds > 0.0 ? std::llround(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
    return text;
}
}  // namespace

std::string RideSummaryText(const RideTotals& totals) {
    return "Velmora Ride: " + XmlNumber(totals.distance / 1000.0, 2) + " km in " + Clock(totals.timerSeconds) +
           " (moving " + Clock(totals.movingSeconds) + ", paused " +
           Clock(totals.elapsedSeconds - totals.timerSeconds) + "), ascent " + XmlNumber(totals.ascent, 0) +
           " m, average " + XmlNumber(totals.averageSpeed * 3.6, 1) + " km/h, top " +
           XmlNumber(totals.maxSpeed * 3.6, 1) + " km/h, average " + XmlNumber(totals.averagePower, 0) + " W, top " +
           XmlNumber(totals.maxPower, 0) + " W";
}

}  // namespace velmora
