/*
 * Builds, combines, applies and inverts 4x4 transforms for column vectors. Elements are indexed
 * row first, so a translation sits in column 3. TRS chains the factory matrices through operator*,
 * and the Multiply methods apply the result to points or directions.
 */
#include "platform/math/Matrix4x4.h"

#include <cmath>

namespace velmora {

Matrix4x4 Matrix4x4::Identity() {
    // Setting just the diagonal relies on a default-made matrix being all zero.
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 offset) {
    Matrix4x4 r = Identity();
    r.m[0][3] = offset.x;
    r.m[1][3] = offset.y;
    r.m[2][3] = offset.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 scale) {
    Matrix4x4 r;
    r.m[0][0] = scale.x;
    r.m[1][1] = scale.y;
    r.m[2][2] = scale.z;
    r.m[3][3] = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    Matrix4x4 r = Identity();
    // The rotated axes become the columns, so the matrix takes (1, 0, 0) to `right`.
    Vector3 right = q * Vector3::Right();
    Vector3 up = q * Vector3::Up();
    Vector3 forward = q * Vector3::Forward();
    r.m[0][0] = right.x, r.m[1][0] = right.y, r.m[2][0] = right.z;
    r.m[0][1] = up.x, r.m[1][1] = up.y, r.m[2][1] = up.z;
    r.m[0][2] = forward.x, r.m[1][2] = forward.y, r.m[2][2] = forward.z;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
    // The rightmost factor acts first: scale, rotate, then move. With position (5, 0, 0), no
    // rotation and scale 2, the point (1, 0, 0) becomes (2, 0, 0), then (7, 0, 0).
    return Translate(position) * Rotate(rotation) * Scale(scale);
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
            r.m[row][column] = sum;
        }
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector3 r = MultiplyPoint3x4(p);
    float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    // A w of 1 needs no division; a w of 0 would divide by zero, so the point is returned
    // undivided.
    if (w != 0.0f && w != 1.0f) r = r / w;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out column 3, so directions ignore translation.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Gauss-Jordan elimination with partial pivoting, in double for stability.
    double a[4][8];
    // The left half starts as this matrix, the right half as the identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // No usable pivot means a singular or nearly singular matrix; the caller gets a
        // default-made matrix, not an error.
        if (std::fabs(a[pivot][col]) < 1e-12) return Matrix4x4{};
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        // Clears this column above and below the pivot, so the left half ends as the identity and
        // the right half as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    Matrix4x4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result.m[r][c] = static_cast<float>(a[r][c + 4]);
    return result;
}

}  // namespace velmora
