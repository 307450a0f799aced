// A stack: lays its children out one after another along its axis and fits each across the other axis.
//
// Along the axis each child reports min, preferred and flexible sizes (its sizeDelta for all three when
// the group does not control that size; force expand raises flexible to at least 1). The group reports
// padding + the sum of the children's sizes + spacing between them. When placing, the room between the
// total min and the total preferred size is shared in proportion (every child moves from its min toward
// its preferred size by the same fraction); room beyond the preferred total goes to the flexible children
// in proportion to their flexible sizes; with no flexible child the block is placed by child alignment.
// Across the axis each child takes the inner size, clamped between its min and (when not flexible) its
// preferred size, aligned by child alignment. reverseArrangement places the last child first.
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing() const { return gap; }
    void SetSpacing(float value) { SetProperty(gap, value); }
    bool childControlWidth() const { return controlWidth; }
    bool childControlHeight() const { return controlHeight; }
    bool childForceExpandWidth() const { return expandWidth; }
    bool childForceExpandHeight() const { return expandHeight; }
    bool reverseArrangement() const { return reverse; }
    void SetChildControlWidth(bool value) { SetProperty(controlWidth, value); }
    void SetChildControlHeight(bool value) { SetProperty(controlHeight, value); }
    void SetChildForceExpandWidth(bool value) { SetProperty(expandWidth, value); }
    void SetChildForceExpandHeight(bool value) { SetProperty(expandHeight, value); }
    void SetReverseArrangement(bool value) { SetProperty(reverse, value); }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    void DumpFields(nlohmann::json& out) const override;

  protected:
    HorizontalOrVerticalLayoutGroup(RectTransform& owner, bool vertical)
        : LayoutGroup(owner), isVertical(vertical) {}

  private:
    void CalcAlongAxis(Axis axis);
    void SetChildrenAlongAxis(Axis axis);
    void GetChildSizes(const RectTransform& child, Axis axis, float& min, float& preferred,
                       float& flexible) const;

    bool isVertical;
    float gap = 0;
    bool controlWidth = true, controlHeight = true;
    bool expandWidth = true, expandHeight = true;
    bool reverse = false;
};

}  // namespace engine
