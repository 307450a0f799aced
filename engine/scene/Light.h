// A directional light: parallel rays along its node's +z, with a colour and an intensity. The 3-D pass
// lights every lit material with the first active one (plus a constant ambient term).
#pragma once

#include "engine/math/Color.h"
#include "engine/scene/Node.h"

namespace engine {

class Light : public SceneComponent {
  public:
    using SceneComponent::SceneComponent;

    Color LightColor = Color::White();
    float Intensity = 1;

    // The direction the light travels, in world space.
    Vector3 Direction() const { return GetNode().Forward(); }
};

}  // namespace engine
