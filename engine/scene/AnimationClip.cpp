/*
 * Samples one keyframe curve at a given time by finding the two keys around it and interpolating.
 * Times outside the keys take the first or last value, and a curve with no keys or too few values
 * yields zeros. The caller provides room for Width floats in out, and Width must not be negative.
 */
#include "engine/scene/AnimationClip.h"

#include <algorithm>
#include <cmath>

namespace engine {

void AnimationCurve::Evaluate(float t, float* out) const {
    const std::size_t keys = Times.size();
    const std::size_t w = std::size_t(Width);
    const bool cubic = Interpolation == CurveInterpolation::CubicSpline;
    // Width 3 gives 9 floats per cubic key, with the value at floats 3 to 5.
    const std::size_t stride = cubic ? 3 * w : w;
    if (keys == 0 || Values.size() < keys * stride) {
        std::fill_n(out, w, 0.0f);
        return;
    }
    // The value of key k (the middle third of a cubic-spline key).
    auto value = [&](std::size_t k) { return Values.data() + k * stride + (cubic ? w : 0); };
    if (t <= Times.front() || keys == 1) {
        std::copy_n(value(0), w, out);
        return;
    }
    if (t >= Times.back()) {
        std::copy_n(value(keys - 1), w, out);
        return;
    }
    // The clamps above leave t strictly between the first and last key, so next and prev both
    // exist. With Times 0, 1, 2, 3 and t = 1, next is 2, prev is 1 and u is 0.
    std::size_t next = std::size_t(std::upper_bound(Times.begin(), Times.end(), t) - Times.begin());
    std::size_t prev = next - 1;
    float span = Times[next] - Times[prev];
    float u = span > 0 ? (t - Times[prev]) / span : 0;
    const float* a = value(prev);
    const float* b = value(next);
    switch (Interpolation) {
        case CurveInterpolation::Step:
            std::copy_n(a, w, out);
            return;
        case CurveInterpolation::Linear:
            if (Property == AnimatedProperty::Rotation && w == 4) {
                Quaternion q = Quaternion::Slerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, u);
                out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
                return;
            }
            for (std::size_t i = 0; i < w; ++i)
                out[i] = a[i] + (b[i] - a[i]) * u;
            return;
        case CurveInterpolation::CubicSpline: {
            const float* outTangent = Values.data() + prev * stride + 2 * w;
            const float* inTangent = Values.data() + next * stride;
            float u2 = u * u, u3 = u2 * u;
            float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
            // Tangents are per second, so span scales them to the interval. At u = 0.5 the four
            // factors are 0.5, 0.125, 0.5 and -0.125.
            for (std::size_t i = 0; i < w; ++i)
                out[i] = h00 * a[i] + h10 * span * outTangent[i] + h01 * b[i] + h11 * span * inTangent[i];
            // Blending component by component does not keep the quaternion at unit length.
            if (Property == AnimatedProperty::Rotation && w == 4) {
                Quaternion q = Quaternion{out[0], out[1], out[2], out[3]}.Normalized();
                out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            }
            return;
        }
    }
}

}  // namespace engine
