#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

/// Scalar helpers with the engine's conventions: lerps clamp their fraction, angles are degrees.
namespace Mathf {

inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.401298e-45f;

inline float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
inline int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
inline float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

/// a + (b - a) * t with t clamped to 0..1.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

/// 0 when a equals b, otherwise (value - a) / (b - a) clamped to 0..1.
inline float InverseLerp(float a, float b, float value) {
    if (a != b) return Clamp01((value - a) / (b - a));
    return 0.0f;
}

/// Wraps t into 0..length: t - floor(t / length) * length, clamped to 0..length.
inline float Repeat(float t, float length) {
    const float turns = t / length;
    // Already inside (the common case): the floor is 0 and the formula gives t itself, without the floor call.
    if (turns > 0.0f && turns < 1.0f) return t;
    return Clamp(t - std::floor(turns) * length, 0.0f, length);
}

/// Shortest signed difference between two angles in degrees.
inline float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

/// True when a and b differ by less than a relative tolerance (for tests and guards, not for behaviour).
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

/// std::nextafter for floats, inline (the library's is a call, and hot loops ask it): the float next to
/// `from` in the direction of `to`, `to` when they are equal, NaN when either is.
inline float NextAfter(float from, float to) {
    if (std::isnan(from) || std::isnan(to)) return from + to;
    if (from == to) return to;
    if (from == 0.0f) return std::copysign(std::numeric_limits<float>::denorm_min(), to);
    // Neighbouring floats of one sign have neighbouring bit patterns: away from zero is one more.
    const bool awayFromZero = (from < to) == (from > 0.0f);
    const auto bits = std::bit_cast<std::uint32_t>(from);
    return std::bit_cast<float>(awayFromZero ? bits + 1u : bits - 1u);
}

}  // namespace Mathf
}  // namespace velmora
