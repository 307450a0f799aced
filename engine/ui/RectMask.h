// Clips the drawing of its node's descendants to the node's rect, and lets the pointer hit them only
// inside it. The node's own graphics are not clipped. Masks nest: the clip is the intersection.
#pragma once

#include "engine/ui/Component.h"

namespace engine {

class RectMask : public Component {
  public:
    explicit RectMask(RectTransform& owner) : Component(owner) {}
    const char* TypeName() const override { return "RectMask"; }
};

}  // namespace engine
