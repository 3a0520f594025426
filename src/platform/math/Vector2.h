/*
 * A small 2D value type whose arithmetic operators return new values and leave their operands
 * alone. Equality is built on subtraction and SqrMagnitude, so it accepts points less than 0.00001
 * apart and is not transitive: a == b and b == c do not guarantee a == c.
 */
#pragma once

#include <cmath>

#include "platform/math/Mathf.h"

namespace velmora {

/// Two 32-bit floats: GUI positions, sizes and scales.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 One() { return {1.0f, 1.0f}; }

    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return {a.x * s, a.y * s}; }
    // There is no check for s = 0; under IEEE floats the components then become infinite or NaN.
    friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
    /// Equal when the squared length of the difference is below 1e-10.
    friend bool operator==(Vector2 a, Vector2 b) { return (a - b).SqrMagnitude() < 1e-10f; }
};

}  // namespace velmora
