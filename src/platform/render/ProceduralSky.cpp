#include "platform/render/ProceduralSky.h"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/engine/Engine.h"

namespace velmora {

namespace {

struct SkyKey {
    double fraction;
    Color zenith;
    Color horizon;
};

// Colours through the day; between two keys the colours blend linearly, after the last key they blend back
// into the first one of the next day.
constexpr std::array<SkyKey, 8> Keys{{
    {0.00, {0.010f, 0.015f, 0.050f}, {0.020f, 0.035f, 0.090f}},  // night
    {0.22, {0.050f, 0.080f, 0.200f}, {0.350f, 0.250f, 0.300f}},  // first light
    {0.27, {0.250f, 0.400f, 0.700f}, {0.950f, 0.600f, 0.350f}},  // sunrise
    {0.35, {0.200f, 0.450f, 0.850f}, {0.700f, 0.820f, 0.950f}},  // day
    {0.65, {0.200f, 0.450f, 0.850f}, {0.700f, 0.820f, 0.950f}},  // day
    {0.73, {0.250f, 0.350f, 0.650f}, {0.950f, 0.500f, 0.250f}},  // sunset
    {0.79, {0.050f, 0.080f, 0.220f}, {0.300f, 0.200f, 0.300f}},  // dusk
    {0.85, {0.010f, 0.015f, 0.050f}, {0.020f, 0.035f, 0.090f}},  // night
}};

Color Blend(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

template <class Pick>
Color SkyColorAt(double fraction, Pick pick) {
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        const SkyKey& from = Keys[i];
        const bool last = i + 1 == Keys.size();
        const double toFraction = last ? 1.0 + Keys[0].fraction : Keys[i + 1].fraction;
        if (fraction >= from.fraction && fraction < toFraction) {
            const SkyKey& to = last ? Keys[0] : Keys[i + 1];
            const double t = (fraction - from.fraction) / (toFraction - from.fraction);
            return Blend(pick(from), pick(to), static_cast<float>(t));
        }
    }
    return pick(Keys[0]);
}

}  // namespace

double ProceduralSky::FractionOfDay() const {
    const double days = static_cast<double>(time);
    double fraction = days - std::floor(days);
    // A tiny negative time can round up to exactly 1.
    if (fraction >= 1.0) fraction = 0.0;
    return fraction;
}

Vector3 ProceduralSky::SunDirection() const {
    // Angle along the sun's daily circle: 0 at 06:00 (east horizon), a quarter turn at noon.
    const double angle = 2.0 * std::numbers::pi * (FractionOfDay() - 0.25);
    const double tilt = static_cast<double>(sunPathTiltDegrees) * std::numbers::pi / 180.0;
    const double height = std::sin(angle);
    return Vector3(static_cast<float>(std::cos(angle)), static_cast<float>(height * std::cos(tilt)),
                   static_cast<float>(-height * std::sin(tilt)));
}

Color ProceduralSky::ZenithColor() const {
    return SkyColorAt(FractionOfDay(), [](const SkyKey& key) { return key.zenith; });
}

Color ProceduralSky::HorizonColor() const {
    return SkyColorAt(FractionOfDay(), [](const SkyKey& key) { return key.horizon; });
}

void ProceduralSky::OnUpdate() {
    if (advance) time += daysPerSecond * engine().time().deltaTime();
}

}  // namespace velmora
