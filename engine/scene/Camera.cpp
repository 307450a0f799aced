/*
 * Inverts the node's position and rotation, at unit scale, into a view matrix.
 */
#include "engine/scene/Camera.h"

#include "engine/scene/Node.h"

namespace engine {

Matrix4x4 Camera::ViewMatrix() const {
    return Matrix4x4::TRS(GetNode().Position(), GetNode().Rotation(), Vector3::One()).Inverse();
}

}  // namespace engine
