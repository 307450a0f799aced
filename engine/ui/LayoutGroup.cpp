/*
 * Gathers the children a layout group will arrange and turns alignment, padding and leftover space
 * into positions for them. The horizontal calculation rebuilds the child list, which the later
 * steps of the same pass then share. Resizes outside a parent group's control lead to a new layout
 * request, except while the node's own fitter is at work.
 */
#include "engine/ui/LayoutGroup.h"

#include <nlohmann/json.hpp>

#include "engine/ui/ContentSizeFitter.h"

namespace engine {

void LayoutGroup::CalculateLayoutInputHorizontal() {
    children.clear();
    const RectTransform& self = rectTransform();
    for (int i = 0; i < self.childCount(); ++i) {
        RectTransform* child = self.GetChild(i);
        if (!child->activeInHierarchy() || child->IsBeingDestroyed()) continue;
        bool ignored = false;
        for (int c = 0; c < child->componentCount() && !ignored; ++c) {
            Component* component = child->GetComponentAt(c);
            ILayoutIgnorer* ignorer = component->asLayoutIgnorer();
            // A disabled ignorer has no say, and one active ignorer that says yes is enough to
            // leave the child out.
            ignored = ignorer && component->isActiveAndEnabled() && ignorer->ignoreLayout();
        }
        if (!ignored) children.push_back(child);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, Axis axis) {
    (axis == Axis::Horizontal ? totalMin.x : totalMin.y) = min;
    (axis == Axis::Horizontal ? totalPreferred.x : totalPreferred.y) = preferred;
    (axis == Axis::Horizontal ? totalFlexible.x : totalFlexible.y) = flexible;
}

float LayoutGroup::GetAlignmentOnAxis(Axis axis) const {
    // The nine anchors run row by row, so the remainder is the column and the quotient the row: 5
    // gives 5 % 3 = 2, or 1.0 (right), and 5 / 3 = 1, or 0.5 (middle).
    int anchor = int(alignment);
    return axis == Axis::Horizontal ? float(anchor % 3) * 0.5f : float(anchor / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(Axis axis, float requiredSpaceWithoutPadding) const {
    bool horizontal = axis == Axis::Horizontal;
    float required = requiredSpaceWithoutPadding + float(horizontal ? pad.horizontal() : pad.vertical());
    float available = Pick(rectTransform().rect().Size(), axis);
    // Width 200, padding 10 left and 20 right and content 100 leave 70; centred, the content
    // starts at 10 + 35 = 45. Content that is too large makes the surplus negative, so centre or
    // right alignment moves the start back past the padding.
    float surplus = available - required;
    return float(horizontal ? pad.left : pad.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, Axis axis, float pos, float size) const {
    child.SetInsetAndSizeFromParentEdge(axis == Axis::Horizontal ? RectEdge::Left : RectEdge::Top, pos, size);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, Axis axis, float pos) const {
    // sizeDelta equals the real size only while both anchors coincide on this axis, which the
    // placement below brings about.
    float size = Pick(child.sizeDelta(), axis);
    SetChildAlongAxis(child, axis, pos, size);
}

bool LayoutGroup::isRootLayoutGroup() const {
    const RectTransform* parent = rectTransform().parent();
    if (!parent) return true;
    for (int i = 0; i < parent->componentCount(); ++i) {
        Component* c = parent->GetComponentAt(i);
        if (c->isLayoutGroup() && c->isActiveAndEnabled()) return false;
    }
    return true;
}

void LayoutGroup::OnRectTransformDimensionsChange() {
    // A nested group is laid out by its parent's pass; a root group must ask for its own. A size its own
    // fitter has just set is handled by the running pass.
    if (!isRootLayoutGroup()) return;
    auto* fitter = rectTransform().GetComponent<ContentSizeFitter>();
    if (fitter && fitter->isFitting()) return;
    SetLayoutDirty();
}

void LayoutGroup::DumpFields(nlohmann::json& out) const {
    out["padding"] = {pad.left, pad.right, pad.top, pad.bottom};
    out["child_alignment"] = int(alignment);
}

}  // namespace engine
