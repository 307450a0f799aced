// The avatar kinds that drive a loaded character model: Init takes the model over when it suits the kind,
// Frame points the stage camera at it.
#pragma once

#include "avatars/IAvatar.h"

namespace engine {
class Camera;
class Node;
}  // namespace engine

namespace tutor {

class IModelAvatar : public IAvatar {
  public:
    // True when the model suits this kind; the model then becomes a child of the avatar's node and the
    // avatar owns it. False leaves the decision to the next kind (the model may have been re-parented).
    virtual bool Init(engine::Node& model) = 0;
    // Places the stage camera for this character (perspective, clip planes, position, rotation).
    virtual void Frame(engine::Camera& camera) = 0;
    // The kind's name as logs and tools print it ("ArkitAvatar").
    virtual const char* KindName() const = 0;
};

}  // namespace tutor
