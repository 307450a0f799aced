// A stack that lays its children out top to bottom (bottom to top with reverseArrangement).
#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    explicit VerticalLayoutGroup(RectTransform& owner) : HorizontalOrVerticalLayoutGroup(owner, true) {}
    const char* TypeName() const override { return "VerticalLayoutGroup"; }
};

}  // namespace engine
