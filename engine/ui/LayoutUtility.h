// Reads the sizes a node reports to its layout group: min, preferred and flexible along an axis, merged
// over the node's layout elements by priority. Preferred is never below min; defaults are 0.
#pragma once

#include "engine/ui/RectTransform.h"

namespace engine {

class ILayoutElement;

struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};

class LayoutUtility {
  public:
    // All three sizes along an axis in one look at the node's components.
    static LayoutSizes GetSizes(const RectTransform& rect, Axis axis);
    static float GetMinSize(const RectTransform& rect, Axis axis);
    static float GetPreferredSize(const RectTransform& rect, Axis axis);
    static float GetFlexibleSize(const RectTransform& rect, Axis axis);

    static float GetMinWidth(const RectTransform& rect) { return GetMinSize(rect, Axis::Horizontal); }
    static float GetPreferredWidth(const RectTransform& rect) {
        return GetPreferredSize(rect, Axis::Horizontal);
    }
    static float GetFlexibleWidth(const RectTransform& rect) {
        return GetFlexibleSize(rect, Axis::Horizontal);
    }
    static float GetMinHeight(const RectTransform& rect) { return GetMinSize(rect, Axis::Vertical); }
    static float GetPreferredHeight(const RectTransform& rect) {
        return GetPreferredSize(rect, Axis::Vertical);
    }
    static float GetFlexibleHeight(const RectTransform& rect) {
        return GetFlexibleSize(rect, Axis::Vertical);
    }

    // The value of property over the enabled layout elements of rect: the highest priority that has a
    // value (≥ 0) wins, the largest value among equals; defaultValue when none has one.
    static float GetLayoutProperty(const RectTransform& rect, float (*property)(const ILayoutElement&),
                                   float defaultValue);
};

}  // namespace engine
