/*
 * Runs the layout of one root as four walks over its subtree: calculate then control for widths,
 * and the same again for heights. Calculation visits children first so that a parent can sum up
 * fresh child sizes; control visits the parent first so that children work inside a settled rect.
 * Both walks use the same test for nodes that take part, and both add to the caller's counters.
 */
#include "engine/ui/LayoutRebuilder.h"

#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

bool Takes(const RectTransform& node) {
    return node.activeInHierarchy() && !node.IsBeingDestroyed();
}

// First pass of an axis: every layout element computes its sizes, children before their parents.
void Calculate(RectTransform& node, Axis axis, LayoutStats& stats) {
    if (!Takes(node)) return;
    bool any = false;
    for (int i = 0; i < node.componentCount() && !any; ++i) {
        Component* c = node.GetComponentAt(i);
        // A group keeps the descent going even if it reports no sizes itself. An element that
        // controls nothing also does, so this walk can reach deeper than Control.
        any = (c->asLayoutElement() || c->isLayoutGroup()) && c->isActiveAndEnabled();
    }
    if (!any) return;
    // The children must be finished first, because the elements of this node may read their sizes
    // in the loop below.
    for (int i = 0; i < node.childCount(); ++i)
        Calculate(*node.GetChild(i), axis, stats);
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        ILayoutElement* element = c->asLayoutElement();
        if (!element || !c->isActiveAndEnabled()) continue;
        if (axis == Axis::Horizontal) {
            element->CalculateLayoutInputHorizontal();
        } else {
            element->CalculateLayoutInputVertical();
        }
        ++stats.calculations;
    }
}

void Apply(Component& c, Axis axis, LayoutStats& stats) {
    if (axis == Axis::Horizontal) {
        c.asLayoutController()->SetLayoutHorizontal();
    } else {
        c.asLayoutController()->SetLayoutVertical();
    }
    ++stats.placements;
}

// Second pass of an axis: controllers set sizes and positions, parents before their children and, on one
// node, the controllers of the node's own rect before those of its children.
void Control(RectTransform& node, Axis axis, LayoutStats& stats) {
    if (!Takes(node)) return;
    bool any = false;
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        // Self controllers get a loop of their own so that component order doesn't matter: a
        // fitter added after a group still sets the node's size before the group divides it up.
        if (c->asLayoutController() && c->isActiveAndEnabled() && c->isSelfLayoutController()) {
            Apply(*c, axis, stats);
            any = true;
        }
    }
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (c->asLayoutController() && c->isActiveAndEnabled() && !c->isSelfLayoutController()) {
            Apply(*c, axis, stats);
            any = true;
        }
    }
    // Without an active controller here, nothing has placed the children in this pass, so the walk
    // ends.
    if (!any) return;
    for (int i = 0; i < node.childCount(); ++i)
        Control(*node.GetChild(i), axis, stats);
}

}  // namespace

// The order of the four calls matters: heights may depend on final widths, as with wrapped text,
// so the vertical walks must not start before horizontal control is done.
void LayoutRebuilder::Rebuild(RectTransform& root, LayoutStats& stats) {
    ++stats.roots;
    Calculate(root, Axis::Horizontal, stats);
    Control(root, Axis::Horizontal, stats);
    Calculate(root, Axis::Vertical, stats);
    Control(root, Axis::Vertical, stats);
}

}  // namespace engine
