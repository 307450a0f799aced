/*
 * Builds transform and projection matrices and applies them to points, directions and other
 * matrices. A new matrix starts as all zeros, so the builders write only the elements that differ
 * from that. Element access here is mostly by (row, col), while inverse and transpose go through
 * glm, whose layout is column by column too, so values are copied across without reordering.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>
#include <numbers>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

namespace engine {
namespace {

glm::mat4 ToGlm(const Matrix4x4& a) {
    return glm::make_mat4(a.Data());
}

Matrix4x4 FromGlm(const glm::mat4& g) {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[c][row] = g[c][row];
    return r;
}

}  // namespace

Matrix4x4 Matrix4x4::Identity() {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 p, Quaternion q, Vector3 s) {
    // A quaternion that has drifted from unit length would otherwise add a scale of its own.
    q = q.Normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    // Each scale factor multiplies one whole column, which is what makes scale act before
    // rotation. For 90° about y, yy = wy = 0.5, so this element is 0, r(2, 0) is -s.x and r(0, 2)
    // is s.z.
    r(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r(1, 0) = (2 * (xy + wz)) * s.x;
    r(2, 0) = (2 * (xz - wy)) * s.x;
    r(0, 1) = (2 * (xy - wz)) * s.y;
    r(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r(2, 1) = (2 * (yz + wx)) * s.y;
    r(0, 2) = (2 * (xz + wy)) * s.z;
    r(1, 2) = (2 * (yz - wx)) * s.z;
    r(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r(0, 3) = p.x;
    r(1, 3) = p.y;
    r(2, 3) = p.z;
    r(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float n, float f) {
    // Dividing by 360 converts to radians and halves the angle in one step: 90° gives tan(45°), so
    // t = 1.
    const float t = 1.0f / std::tan(fovYDegrees * std::numbers::pi_v<float> / 360.0f);
    Matrix4x4 r;
    r(0, 0) = t / aspect;
    r(1, 1) = t;
    // After the divide by w = z, depth n lands on -1 and f on 1. With n = 1 and f = 3 the row is
    // 2z - 3: z = 1 gives -1 / 1, z = 3 gives 3 / 3. n and f must differ.
    r(2, 2) = (f + n) / (f - n);
    r(2, 3) = -2.0f * f * n / (f - n);
    r(3, 2) = 1.0f;  // w = z: the view looks along +z
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
    // The identity's bottom row keeps w at 1, so no perspective divide takes effect.
    Matrix4x4 r = Identity();
    r(0, 0) = 2 / (rt - l);
    r(1, 1) = 2 / (t - b);
    r(2, 2) = 2 / (f - n);
    r(0, 3) = -(rt + l) / (rt - l);
    r(1, 3) = -(t + b) / (t - b);
    r(2, 3) = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += (*this)(row, k) * o(k, col);
            r(row, col) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row) {
        out[row] = 0;
        for (int k = 0; k < 4; ++k)
            out[row] += (*this)(row, k) * in[k];
    }
    return {out[0], out[1], out[2], out[3]};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1);
    // With w = 0 the point has no finite image, so the undivided components are returned.
    return r.w != 0 ? Vector3{r.x / r.w, r.y / r.w, r.z / r.w} : r.Xyz();
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return (*this * Vector4(p, 1)).Xyz();
}
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    // w = 0 cancels the translation column, leaving rotation and scale.
    return (*this * Vector4(v, 0)).Xyz();
}

Matrix4x4 Matrix4x4::Inverse() const {
    // The matrix must be invertible: glm divides by the determinant without testing it for zero.
    return FromGlm(glm::inverse(ToGlm(*this)));
}
Matrix4x4 Matrix4x4::Transpose() const {
    return FromGlm(glm::transpose(ToGlm(*this)));
}

}  // namespace engine
