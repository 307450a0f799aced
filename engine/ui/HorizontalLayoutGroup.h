// A stack that lays its children out left to right (right to left with reverseArrangement).
#pragma once

#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
  public:
    explicit HorizontalLayoutGroup(RectTransform& owner) : HorizontalOrVerticalLayoutGroup(owner, false) {}
    const char* TypeName() const override { return "HorizontalLayoutGroup"; }
};

}  // namespace engine
