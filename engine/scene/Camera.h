// A perspective camera looking along its node's +z. It draws the renderers whose layer its culling mask
// selects into its viewport (normalised, from the bottom-left), cameras of lower depth first.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/scene/SceneComponent.h"

namespace engine {

enum class CameraClearFlags : std::uint8_t { SolidColor = 0, DepthOnly = 1, Nothing = 2 };

class Camera : public SceneComponent {
  public:
    using SceneComponent::SceneComponent;

    float FieldOfView = 60;  // vertical, degrees
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000;
    Rect Viewport{0, 0, 1, 1};
    CameraClearFlags ClearFlags = CameraClearFlags::SolidColor;
    Color BackgroundColor{0.19f, 0.30f, 0.47f, 1};
    std::uint32_t CullingMask = 0xFFFFFFFFu;
    float Depth = 0;
    std::string Tag;

    bool Draws(int layer) const { return layer >= 0 && layer < 32 && (CullingMask >> layer & 1u) != 0; }
    // World → camera space: the inverse of the node's rotation and position (scale ignored).
    Matrix4x4 ViewMatrix() const;
    Matrix4x4 ProjectionMatrix(float aspect) const {
        return Matrix4x4::Perspective(FieldOfView, aspect, NearClipPlane, FarClipPlane);
    }
};

}  // namespace engine
