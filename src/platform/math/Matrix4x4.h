#pragma once

#include <array>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// A 4x4 matrix of 32-bit floats, m[row][column], acting on column vectors (p' = M p).
struct Matrix4x4 {
    std::array<std::array<float, 4>, 4> m{};

    static Matrix4x4 Identity();
    static Matrix4x4 Translate(Vector3 offset);
    static Matrix4x4 Scale(Vector3 scale);
    static Matrix4x4 Rotate(Quaternion rotation);
    /// Translation * rotation * scale.
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);

    float operator()(int row, int column) const { return m[row][column]; }
    float& operator()(int row, int column) { return m[row][column]; }

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    /// Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    /// Affine transform of a point (ignores the projective row).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    /// Transform of a direction (no translation).
    Vector3 MultiplyVector(Vector3 v) const;
    /// General inverse; the zero matrix when singular.
    Matrix4x4 Inverse() const;
    Vector3 GetPosition() const { return {m[0][3], m[1][3], m[2][3]}; }

    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b) = default;
};

}  // namespace velmora
