// A keyframed animation of one model: curves that drive node translation, rotation, scale or a skinned
// mesh's blend-shape weights over time (seconds). Clips belong to the model they were imported with:
// their curves point at its nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

class Node;
class SkinnedMesh;

enum class AnimationWrap : std::uint8_t { Once = 0, Loop = 1 };
enum class AnimatedProperty : std::uint8_t { Translation = 0, Rotation = 1, Scale = 2, Weights = 3 };
enum class CurveInterpolation : std::uint8_t { Step = 0, Linear = 1, CubicSpline = 2 };

struct AnimationCurve {
    Node* Target = nullptr;
    AnimatedProperty Property = AnimatedProperty::Translation;
    CurveInterpolation Interpolation = CurveInterpolation::Linear;
    std::vector<float> Times;  // ascending
    // Components per key: 3 (translation, scale), 4 (rotation x, y, z, w) or the number of weights
    // (0..1 as stored in the file). Cubic-spline keys hold in-tangent, value, out-tangent in turn.
    int Width = 3;
    std::vector<float> Values;

    // The value at time t (clamped to the first and last keys), Width floats into out.
    void Evaluate(float t, float* out) const;
};

class AnimationClip {
  public:
    std::string Name;
    float Length = 0;  // seconds: the last key of any curve
    AnimationWrap Wrap = AnimationWrap::Once;
    std::vector<AnimationCurve> Curves;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace engine
