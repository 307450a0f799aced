/*
 * Resizes the node to its own min or preferred size, one axis at a time, when the layout pass
 * calls the two SetLayout methods. A changed mode, or a resize that comes from elsewhere, asks for
 * another pass.
 */
#include "engine/ui/ContentSizeFitter.h"

#include <nlohmann/json.hpp>

#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ContentSizeFitter::SetHorizontalFit(FitMode value) {
    if (value == fitX) return;
    fitX = value;
    SetLayoutDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode value) {
    if (value == fitY) return;
    fitY = value;
    SetLayoutDirty();
}

void ContentSizeFitter::SetLayoutHorizontal() {
    Fit(0);
}

void ContentSizeFitter::SetLayoutVertical() {
    Fit(1);
}

void ContentSizeFitter::Fit(int axisIndex) {
    FitMode mode = axisIndex == 0 ? fitX : fitY;
    if (mode == FitMode::Unconstrained) return;
    auto axis = static_cast<Axis>(axisIndex);
    RectTransform& rect = rectTransform();
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis)
                                          : LayoutUtility::GetPreferredSize(rect, axis);
    // The resize can call OnRectTransformDimensionsChange on this component before it returns.
    // Without the flag, each fit would request the next layout pass.
    fitting = true;
    rect.SetSizeWithCurrentAnchors(axis, size);
    fitting = false;
}

void ContentSizeFitter::OnRectTransformDimensionsChange() {
    if (!fitting) SetLayoutDirty();
}

void ContentSizeFitter::DumpFields(nlohmann::json& out) const {
    out["horizontal_fit"] = int(fitX);
    out["vertical_fit"] = int(fitY);
}

}  // namespace engine
