#pragma once

#include <ostream>

namespace velmora {

/// Four 32-bit floats, each 0..1.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    /// From 0..255 channel values, as colour tables are often written.
    static constexpr Color FromBytes(int r, int g, int b, int a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    /// The engine's standard opaque yellow.
    static constexpr Color Yellow() { return {1.0f, 0.9215686f, 0.0156863f, 1.0f}; }
    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Color& c) {
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace velmora
