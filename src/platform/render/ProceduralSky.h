#pragma once

#include <cmath>

#include "platform/engine/Component.h"
#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// A procedural sky driven by one time value in days: the whole part counts days, the fractional part is the
/// time of day (0 = midnight, 0.5 = noon, 0.75 = 18:00). From the time of day it derives what a renderer
/// needs: the direction toward the sun and the sky's zenith and horizon colours. The time stays where it is
/// set unless `advance` is on.
class ProceduralSky : public Component {
public:
    /// The sky time in days, as last set (never negative).
    float time = 0.5f;
    /// Let the sky move its own time on by `daysPerSecond` × frame time every frame.
    bool advance = false;
    /// Days of sky time per second of game time while `advance` is on (1/1440 gives a sky minute a second).
    float daysPerSecond = 0.0f;
    /// Tilt of the sun's daily circle from the zenith toward the south (-z), degrees.
    float sunPathTiltDegrees = 35.0f;

    /// Stores the absolute value of `days` (no wrapping, no rounding): -0.25 is 06:00, as 0.25 is.
    void SetTime(float days) { time = std::fabs(days); }
    /// The value last stored.
    float GetTime() const { return time; }

    /// The time of day of the stored time, 0 <= f < 1 (also for a negative time).
    double FractionOfDay() const;
    /// Unit vector from the viewer toward the sun: rises at +x (east) at 06:00, highest at noon, sets at -x at
    /// 18:00, below the horizon (negative y) at night.
    Vector3 SunDirection() const;
    /// The sky colour straight up for the time of day.
    Color ZenithColor() const;
    /// The sky colour at the horizon for the time of day.
    Color HorizonColor() const;

    void OnUpdate() override;
};

}  // namespace velmora
