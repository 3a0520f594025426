/*
 * Float arithmetic on a time counted in days: it splits off the time of day, floors it to
 * five-minute steps and moves it forward.
 */
#include "ride/SkyTime.h"

#include <cmath>

namespace velmora {

float SkyTime::FractionOfDay(float skyTime) {
    const float whole = static_cast<float>(std::trunc(static_cast<double>(skyTime)));
    return skyTime - whole;
}

float SkyTime::MinutesRoundedDownTo5(float skyTime) {
    const float fraction = FractionOfDay(skyTime);
    const float hours = fraction * 24.0f;
    const float minutes = hours * 60.0f;
    const float fives = minutes / 5.0f;
    const float whole = static_cast<float>(std::trunc(static_cast<double>(fives)));
    return whole * 5.0f;
}

float SkyTime::Advance(float skyTime, float deltaMinutes) {
    const float hours = deltaMinutes / 60.0f;
    const float days = hours / 24.0f;
    // Near 43881 a deltaMinutes of 1 adds about 0.0007, under half the float step of 1/256, so the
    // sum does not change.
    return skyTime + days;
}

}  // namespace velmora
