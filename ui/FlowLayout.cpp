/*
 * Measures and places wrapped rows of children with one shared walk, Flow, so the reported height
 * and the final positions follow the same line breaks. The walk reads the group's current width,
 * which therefore has to be settled before the vertical input is calculated and must not change
 * before placement.
 */
#include "ui/FlowLayout.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/ui/LayoutUtility.h"

namespace tutor {

using engine::Axis;
using engine::LayoutUtility;

void FlowLayout::CalculateLayoutInputHorizontal() {
    engine::LayoutGroup::CalculateLayoutInputHorizontal();
    float widest = 0, sum = 0;
    for (engine::RectTransform* child : rectChildren()) {
        const float w = LayoutUtility::GetPreferredWidth(*child);
        widest = std::max(widest, w);
        // The last child adds a gap too: widths 10 and 20 with a gap of 4 give 38, though the row
        // itself needs 34.
        sum += w + hGap;
    }
    const float pad = static_cast<float>(padding().horizontal());
    SetLayoutInputForAxis(widest + pad, sum + pad, -1, Axis::Horizontal);
}

void FlowLayout::CalculateLayoutInputVertical() {
    const float h = Flow(false) + static_cast<float>(padding().vertical());
    SetLayoutInputForAxis(h, h, -1, Axis::Vertical);
}

void FlowLayout::SetLayoutVertical() {
    Flow(true);
}

float FlowLayout::Flow(bool place) {
    const float width = rectTransform().rect().width;
    const float pad = static_cast<float>(padding().left + padding().right);
    float x = 0, y = 0, rowHeight = 0;
    for (engine::RectTransform* child : rectChildren()) {
        const float w = LayoutUtility::GetPreferredWidth(*child);
        const float h = LayoutUtility::GetPreferredHeight(*child);
        // Half a unit of tolerance keeps a child that nearly fits on the current row.
        if (x > 0 && x + w > width - pad + 0.5f) {
            // With 100 units inside the padding and a gap of 4, widths 40, 40, 30 put the third
            // child at 88; 118 exceeds 100.5, so it wraps. The x > 0 test keeps an overwide first
            // child from leaving an empty row.
            y += rowHeight + vGap;
            rowHeight = 0;
            x = 0;
        }
        if (place) {
            SetChildAlongAxis(*child, Axis::Horizontal, static_cast<float>(padding().left) + x, w);
            SetChildAlongAxis(*child, Axis::Vertical, static_cast<float>(padding().top) + y, h);
        }
        rowHeight = std::max(rowHeight, h);
        x += w + hGap;
    }
    // The last row has no gap below it; without children the result is 0.
    return y + rowHeight;
}

void FlowLayout::DumpFields(nlohmann::json& out) const {
    engine::LayoutGroup::DumpFields(out);
    out["h_spacing"] = hGap;
    out["v_spacing"] = vGap;
}

}  // namespace tutor
