/*
 * Merges what the components of one node report into a single size per property. Disabled
 * components and negative values are passed over, then priority decides, and size breaks ties.
 * Each property is settled separately, so the minimum may come from one component and the
 * preferred size from another. The results are computed afresh on each call, so they are only as
 * current as the values the elements hold.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <climits>

#include "engine/ui/LayoutInterfaces.h"

namespace engine {

float LayoutUtility::GetLayoutProperty(const RectTransform& rect, float (*property)(const ILayoutElement&),
                                       float defaultValue) {
    float result = defaultValue;
    // Starting at the lowest int lets the first reported value replace the default, even when it
    // is smaller than the default.
    int bestPriority = INT_MIN;
    for (int i = 0; i < rect.componentCount(); ++i) {
        Component* c = rect.GetComponentAt(i);
        ILayoutElement* element = c->asLayoutElement();
        if (!element || !c->isActiveAndEnabled()) continue;
        int priority = element->layoutPriority();
        if (priority < bestPriority) continue;
        float value = property(*element);
        // This test must come before bestPriority is raised. If an element of priority 1 reports
        // -1 and one of priority 0 reports 80, the result is 80; raising the priority first would
        // shut out the 80.
        if (value < 0) continue;
        if (priority > bestPriority) {
            // A higher priority replaces the result even with a smaller value: 50 at priority 1
            // beats 80 at priority 0.
            result = value;
            bestPriority = priority;
        } else if (value > result) {
            result = value;
        }
    }
    return result;
}

LayoutSizes LayoutUtility::GetSizes(const RectTransform& rect, Axis axis) {
    // The same merge as GetLayoutProperty, for the three properties at once.
    struct Best {
        float value = 0;
        int priority = INT_MIN;
        // Takes one component's value into the running best. Offers of 80 at priority 0, 50 at 1
        // and 60 at 1 leave 60: the second wins by priority, the third by size. A negative or
        // lower-priority offer changes neither field.
        void Offer(float v, int p) {
            if (p < priority || v < 0) return;
            if (p > priority || v > value) value = v;
            priority = p;
        }
    } min, preferred, flexible;
    bool horizontal = axis == Axis::Horizontal;
    for (int i = 0; i < rect.componentCount(); ++i) {
        Component* c = rect.GetComponentAt(i);
        ILayoutElement* e = c->asLayoutElement();
        if (!e || !c->isActiveAndEnabled()) continue;
        int p = e->layoutPriority();
        min.Offer(horizontal ? e->minWidth() : e->minHeight(), p);
        preferred.Offer(horizontal ? e->preferredWidth() : e->preferredHeight(), p);
        flexible.Offer(horizontal ? e->flexibleWidth() : e->flexibleHeight(), p);
    }
    // The minimum is applied after the merge, so a preferred size of 30 with a minimum of 40 is
    // returned as 40, whichever components they came from.
    return {min.value, std::max(min.value, preferred.value), flexible.value};
}

float LayoutUtility::GetMinSize(const RectTransform& rect, Axis axis) {
    return axis == Axis::Horizontal ? GetLayoutProperty(
                                          rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0)
                                    : GetLayoutProperty(
                                          rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, Axis axis) {
    float preferred = axis == Axis::Horizontal
                          ? GetLayoutProperty(
                                rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0)
                          : GetLayoutProperty(
                                rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0);
    // Keeps the same floor as GetSizes, so both ways of asking give the same preferred size.
    return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, Axis axis) {
    return axis == Axis::Horizontal
               ? GetLayoutProperty(
                     rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0)
               : GetLayoutProperty(
                     rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

}  // namespace engine
