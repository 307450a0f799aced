/*
 * Lays children out in a row or a column, as isVertical says. The Calculate methods combine the
 * children's sizes into the group's own min, preferred and flexible totals: sums along the stack,
 * the largest child across it. The SetLayout methods then share out the group's actual rect, and
 * along the stack they read those totals back, so an axis must be calculated before it is set.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/ui/LayoutUtility.h"

namespace engine {

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(Axis::Horizontal);
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(Axis::Vertical);
}

void HorizontalOrVerticalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(Axis::Horizontal);
}

void HorizontalOrVerticalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(Axis::Vertical);
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, Axis axis, float& min,
                                                    float& preferred, float& flexible) const {
    bool control = axis == Axis::Horizontal ? controlWidth : controlHeight;
    bool expand = axis == Axis::Horizontal ? expandWidth : expandHeight;
    if (control) {
        LayoutSizes sizes = LayoutUtility::GetSizes(child, axis);
        min = sizes.min;
        preferred = sizes.preferred;
        flexible = sizes.flexible;
    } else {
        // A child whose size is not controlled counts with its present size as both min and
        // preferred, so it is never planned smaller.
        min = preferred = Pick(child.sizeDelta(), axis);
        flexible = 0;
    }
    // A weight of at least 1 lets children without any flexible size share the surplus; a larger
    // weight is kept.
    if (expand) flexible = std::max(flexible, 1.0f);
}

// Sizes bottom-up: what the group needs along one axis from its children's needs.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(Axis axis) {
    float pad = float(axis == Axis::Horizontal ? padding().horizontal() : padding().vertical());
    float totalMin = pad, totalPreferred = pad, totalFlexible = 0;
    // True when the axis is not the stacking one: a row (isVertical false) on the vertical axis
    // gives false != true.
    bool acrossAxis = isVertical != (axis == Axis::Vertical);
    const auto& children = rectChildren();
    for (RectTransform* child : children) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, min, preferred, flexible);
        if (acrossAxis) {
            totalMin = std::max(min + pad, totalMin);
            totalPreferred = std::max(preferred + pad, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + gap;
            totalPreferred += preferred + gap;
            totalFlexible += flexible;
        }
    }
    // The loop adds a gap after every child, so the last one is taken back. With padding 10, gap 5
    // and children of 30 and 50: 10 + 35 + 55 - 5 = 95. An empty group needs only its padding.
    if (!acrossAxis && !children.empty()) {
        totalMin -= gap;
        totalPreferred -= gap;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Sizes top-down: places the children along one axis within the group's own rect.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(Axis axis) {
    bool horizontal = axis == Axis::Horizontal;
    float size = Pick(rectTransform().rect().Size(), axis);
    bool control = horizontal ? controlWidth : controlHeight;
    float alignmentOnAxis = GetAlignmentOnAxis(axis);
    bool acrossAxis = isVertical != (axis == Axis::Vertical);
    float innerSize = size - float(horizontal ? padding().horizontal() : padding().vertical());
    const auto& children = rectChildren();

    if (acrossAxis) {
        for (RectTransform* child : children) {
            float min, preferred, flexible;
            GetChildSizes(*child, axis, min, preferred, flexible);
            // With size 100 and padding 20, a child of min 10 and preferred 50 gets 50, or the
            // full inner 80 if it is flexible. The inner max keeps the upper bound from falling
            // below min, which std::clamp requires.
            float required = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
            float start = GetStartOffset(axis, required);
            if (control) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                float offsetInCell = (required - Pick(child->sizeDelta(), axis)) * alignmentOnAxis;
                SetChildAlongAxis(*child, axis, start + offsetInCell);
            }
        }
        return;
    }

    float pos = float(horizontal ? padding().left : padding().top);
    float flexibleMultiplier = 0;
    float totalPreferred = GetTotalPreferredSize(axis), totalMin = GetTotalMinSize(axis);
    float totalFlexible = GetTotalFlexibleSize(axis);
    // The totals already contain the padding, so they are compared with the full size and not with
    // innerSize.
    float surplus = size - totalPreferred;
    if (surplus > 0) {
        // Nobody can take the surplus, so the whole block of children is shifted by the alignment
        // instead.
        if (totalFlexible == 0) {
            float paddingAlong = float(horizontal ? padding().horizontal() : padding().vertical());
            pos = GetStartOffset(axis, totalPreferred - paddingAlong);
        } else {
            // Surplus per unit of weight: 60 left over for weights 1 and 2 gives 20, so the
            // children grow by 20 and 40.
            flexibleMultiplier = surplus / totalFlexible;
        }
    }
    float minToPreferred = 0;
    // Equal totals would divide by zero. For totals of 100 and 200 and a size of 150 the result is
    // 0.5, so each child gets halfway from min to preferred. Below the total min it stays 0, and
    // the children overrun the group.
    if (totalMin != totalPreferred)
        minToPreferred = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);

    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform& child = *children[reverse ? children.size() - 1 - i : i];
        float min, preferred, flexible;
        GetChildSizes(child, axis, min, preferred, flexible);
        float childSize = min + (preferred - min) * minToPreferred + flexible * flexibleMultiplier;
        if (control) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - Pick(child.sizeDelta(), axis)) * alignmentOnAxis;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        // Advances by the planned cell, not by the child's own size, so children that are not
        // resized still sit in evenly planned cells.
        pos += childSize + gap;
    }
}

void HorizontalOrVerticalLayoutGroup::DumpFields(nlohmann::json& out) const {
    LayoutGroup::DumpFields(out);
    out["spacing"] = gap;
    out["control_child_size"] = {controlWidth, controlHeight};
    out["force_expand"] = {expandWidth, expandHeight};
    if (reverse) out["reverse_arrangement"] = true;
}

}  // namespace engine
