// The base of layout groups: components that size and place their node's children. It keeps the padding
// and child alignment, collects the children that take part (active, not being destroyed, not ignoring
// layout), stores the sizes the group reports to its own parent, and offers the placement helpers.
//
// A custom group overrides the four layout calls; the pass makes them in this order:
//   CalculateLayoutInputHorizontal  (call the base first: it collects rectChildren)
//   SetLayoutHorizontal
//   CalculateLayoutInputVertical    (widths are final here; the group's own width is rect().width)
//   SetLayoutVertical
// and reports its needs with SetLayoutInputForAxis.
#pragma once

#include <vector>

#include "engine/math/Vector.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/Component.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectOffset.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class LayoutGroup : public Component, public ILayoutElement, public ILayoutGroup {
  public:
    const RectOffset& padding() const { return pad; }
    void SetPadding(RectOffset value) { SetProperty(pad, value); }
    // Where children sit in the room left over; the nine anchors, upper-left (0) to lower-right (8).
    TextAnchor childAlignment() const { return alignment; }
    void SetChildAlignment(TextAnchor value) { SetProperty(alignment, value); }

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return totalMin.x; }
    float preferredWidth() const override { return totalPreferred.x; }
    float flexibleWidth() const override { return totalFlexible.x; }
    float minHeight() const override { return totalMin.y; }
    float preferredHeight() const override { return totalPreferred.y; }
    float flexibleHeight() const override { return totalFlexible.y; }

    void DumpFields(nlohmann::json& out) const override;

  protected:
    explicit LayoutGroup(RectTransform& owner) : Component(owner) {}

    // The children laid out in this pass, in sibling order (valid from CalculateLayoutInputHorizontal on).
    const std::vector<RectTransform*>& rectChildren() const { return children; }

    void SetLayoutInputForAxis(float min, float preferred, float flexible, Axis axis);
    float GetTotalMinSize(Axis axis) const { return Pick(totalMin, axis); }
    float GetTotalPreferredSize(Axis axis) const { return Pick(totalPreferred, axis); }
    float GetTotalFlexibleSize(Axis axis) const { return Pick(totalFlexible, axis); }

    // Alignment along an axis: 0 (left / top), 0.5 or 1 (right / bottom).
    float GetAlignmentOnAxis(Axis axis) const;
    // Offset from the left (top) edge at which content of that size starts under the child alignment.
    float GetStartOffset(Axis axis, float requiredSpaceWithoutPadding) const;
    // Places child pos units from the group's left (top) edge with that size along the axis.
    void SetChildAlongAxis(RectTransform& child, Axis axis, float pos, float size) const;
    // Places child pos units from the left (top) edge keeping its own size (its sizeDelta) on that axis.
    void SetChildAlongAxis(RectTransform& child, Axis axis, float pos) const;

    // True when no parent carries a layout group: the group is its own layout root.
    bool isRootLayoutGroup() const;
    void OnRectTransformDimensionsChange() override;

    template <typename T>
    void SetProperty(T& field, const T& value) {
        if (field == value) return;
        field = value;
        SetLayoutDirty();
    }
    static float Pick(Vector2 v, Axis axis) { return axis == Axis::Horizontal ? v.x : v.y; }

  private:
    RectOffset pad;
    TextAnchor alignment = TextAnchor::UpperLeft;
    std::vector<RectTransform*> children;
    Vector2 totalMin, totalPreferred, totalFlexible;
};

}  // namespace engine
