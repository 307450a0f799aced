/*
 * Keeps the UI node tree and derives each node's rect from its anchors, pivot, offsets and parent
 * rect. A parent owns its children, and the UI system owns the roots. Geometry setters edit a copy
 * and hand it to SetGeometry, which recomputes the rect and lets changes run down the subtree.
 * Active and destroying states are likewise cached per node and pushed down whenever the tree or a
 * flag changes. Changes that affect layout are reported to the UI system, and components hear
 * about them through callbacks.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/Errors.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace engine {

// Takes over the parent's active and destroying states and computes a first rect. No callback can
// run yet, since there are no components, and the caller still has to put the node into an owning
// list.
RectTransform::RectTransform(UiSystem& ui, std::string name, RectTransform* parent)
    : name(std::move(name)), ui(ui), parentNode(parent) {
    activeTree = parent ? parent->activeTree : true;
    destroying = parent && parent->destroying;
    UpdateRect();
}

RectTransform::~RectTransform() {
    // Covers a node deleted without FreeSubtree, which clears the same flag earlier.
    lifetime->alive = false;
}

// Looks only at the topmost node, so a canvas further down the tree is not found.
Canvas* RectTransform::canvas() const {
    const RectTransform* root = this;
    while (root->parentNode)
        root = root->parentNode;
    return root->GetComponent<Canvas>();
}

// --- Tree -----------------------------------------------------------------------------------------------

RectTransform* RectTransform::AddChild(std::string childName) {
    auto child = std::unique_ptr<RectTransform>(new RectTransform(ui, std::move(childName), this));
    RectTransform* added = child.get();
    children.push_back(std::move(child));
    NotifyChildrenChanged();
    return added;
}

std::vector<std::unique_ptr<RectTransform>>& RectTransform::SiblingList() {
    return parentNode ? parentNode->children : ui.roots;
}

// Takes the node out of its owning list and hands the ownership to the caller. The node must be in
// that list, and parentNode still has to be set by the caller.
std::unique_ptr<RectTransform> RectTransform::Detach() {
    auto& list = SiblingList();
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
    std::unique_ptr<RectTransform> self = std::move(*it);
    list.erase(it);
    return self;
}

// Moves the node to the end of the new parent's children, or of the roots for null. The geometry
// values stay as they are, so the rect is worked out anew against the new parent and the node may
// change place and size on screen.
void RectTransform::SetParent(RectTransform* newParent) {
    if (newParent == parentNode) return;
    if (newParent && &newParent->ui != &ui) throw InvalidOperation("ui: a node cannot move to another UI");
    // IsChildOf counts the node itself, so this also refuses making a node its own parent.
    if (newParent && newParent->IsChildOf(this))
        throw InvalidOperation("ui: a node cannot move into its own subtree");
    RectTransform* old = parentNode;
    // Holding the pointer here keeps the node alive between leaving the old list and entering the
    // new one.
    std::unique_ptr<RectTransform> self = Detach();
    parentNode = newParent;
    if (newParent) {
        newParent->children.push_back(std::move(self));
    } else {
        ui.roots.push_back(std::move(self));
    }
    // The states are refreshed in this order because UpdateRect skips resize callbacks on a node
    // being destroyed, and components enabled by UpdateActiveTree should find the new rect in
    // place.
    RefreshDestroying(newParent && newParent->destroying);
    UpdateRect();
    UpdateActiveTree(newParent ? newParent->activeTree : true);
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i]->live) components[i]->OnTransformParentChanged();
    // Both parents are told only now, when the node has its new place, rect and active state.
    if (old) old->NotifyChildrenChanged();
    if (newParent) newParent->NotifyChildrenChanged();
    ui.MarkLayoutForRebuild(*this);
}

int RectTransform::GetSiblingIndex() const {
    auto& list = const_cast<RectTransform*>(this)->SiblingList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

void RectTransform::SetSiblingIndex(int index) {
    auto& list = SiblingList();
    int from = GetSiblingIndex();
    // Out-of-range indices go to the nearest end, so -1 means first and a very large number means
    // last.
    int to = std::clamp(index, 0, int(list.size()) - 1);
    if (from == to) return;
    if (from < to) {
        // Rotating shifts the nodes between by one and keeps their order: moving index 1 to 3 in A
        // B C D gives A C D B.
        std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
    } else {
        std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
    }
    if (parentNode) parentNode->NotifyChildrenChanged();
}

// A node counts as a child of itself, and a null ancestor gives false.
bool RectTransform::IsChildOf(const RectTransform* ancestor) const {
    for (const RectTransform* n = this; n; n = n->parentNode)
        if (n == ancestor) return true;
    return false;
}

// Walks down one name at a time, taking the first matching child without going back to try a later
// sibling of the same name. Inactive nodes are found. An empty path gives null, not this node.
RectTransform* RectTransform::Find(std::string_view path) const {
    const RectTransform* at = this;
    while (!path.empty() && at) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" and "/a/b/" both lead to the same node as "a/b".
        if (part.empty()) continue;
        const RectTransform* next = nullptr;
        for (const auto& child : at->children) {
            // A node waiting for destruction is passed over, so a new sibling with the same name
            // can be found at once.
            if (!child->destroying && child->name == part) {
                next = child.get();
                break;
            }
        }
        at = next;
    }
    return const_cast<RectTransform*>(at == this ? nullptr : at);
}

// The result starts with the root's own name, while Find starts below the node it is called on:
// from root Hud, the node "Hud/Bar" is found as "Bar".
std::string RectTransform::Path() const {
    std::string path = name;
    for (const RectTransform* n = parentNode; n; n = n->parentNode)
        path = n->name + "/" + path;
    return path;
}

int RectTransform::Depth() const {
    int depth = 0;
    for (const RectTransform* n = parentNode; n; n = n->parentNode)
        ++depth;
    return depth;
}

void RectTransform::NotifyChildrenChanged() {
    // Indexing with a fresh size on each turn keeps the loop valid if a callback adds a component,
    // which could invalidate iterators.
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i]->live) components[i]->OnTransformChildrenChanged();
    ui.MarkLayoutForRebuild(*this);
}

// --- Active state and destruction -----------------------------------------------------------------------

void RectTransform::SetActive(bool active) {
    if (activeFlag == active) return;
    activeFlag = active;
    UpdateActiveTree(parentNode ? parentNode->activeTree : true);
    // The parent is told even if the node was already inactive through an ancestor, because its
    // own flag has changed.
    if (parentNode) parentNode->NotifyChildrenChanged();
    ui.MarkLayoutForRebuild(*this);
}

void RectTransform::CollectActivationChanges(bool parentActive, std::vector<RectTransform*>& changed) {
    bool now = parentActive && activeFlag;
    // Descendants depend on this node only through its combined state, so if that stays the same
    // the whole subtree can be skipped. Turning on a child of an inactive parent ends here with no
    // callbacks.
    if (now == activeTree) return;
    activeTree = now;
    changed.push_back(this);
    for (auto& child : children)
        child->CollectActivationChanges(now, changed);
}

void RectTransform::UpdateActiveTree(bool parentActive) {
    // Every flag of the subtree is settled before the first callback runs, so a component's OnEnable
    // sees its children as they will be.
    std::vector<RectTransform*> changed;
    CollectActivationChanges(parentActive, changed);
    for (RectTransform* node : changed) {
        for (std::size_t i = 0; i < node->components.size(); ++i)
            node->components[i]->ChangeActivation();
    }
}

// Marks the subtree as going away and queues the node; nothing is freed here. Repeated calls do
// nothing. The node stays in its parent's list for now, which is why layout and Find test the
// flag.
void RectTransform::Destroy() {
    if (destroyRequested) return;
    destroyRequested = true;
    RefreshDestroying(parentNode && parentNode->destroying);
    ui.destroyQueue.emplace_back(this);
    if (parentNode) ui.MarkLayoutForRebuild(*parentNode);
}

// Keeps a node's own request apart from the inherited state: a child moved out of a dying parent
// becomes usable again unless Destroy was called on it too. Components get a copy of the flag.
void RectTransform::RefreshDestroying(bool parentDestroying) {
    destroying = destroyRequested || parentDestroying;
    for (auto& c : components)
        c->ownerDestroying = destroying;
    for (auto& child : children)
        child->RefreshDestroying(destroying);
}

// Tears down from the leaves up, so child components receive their last callbacks while the
// components of their ancestors still exist. The node itself remains with its owner, empty.
void RectTransform::FreeSubtree() {
    for (std::size_t i = children.size(); i-- > 0;)
        children[i]->FreeSubtree();
    children.clear();
    // Clearing the state first lets ChangeActivation see an inactive node. All components go
    // through that step before the first OnDestroy, so none is destroyed while a neighbour has yet
    // to be switched off.
    activeTree = false;
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i]->ChangeActivation();
    for (std::size_t i = 0; i < components.size(); ++i)
        components[i]->OnDestroy();
    // The flag drops before the components are deleted, so whoever checks it during their
    // destruction already sees the node as gone.
    lifetime->alive = false;
    components.clear();
}

// --- Geometry -------------------------------------------------------------------------------------------

Vector2 RectTransform::offsetMin() const {
    // The lower corner measured from the lower anchor. On one axis, position 100, sizeDelta 40 and
    // pivot 0.25 give 100 - 10 = 90, and offsetMax gives 100 + 30 = 130.
    return geometry.anchoredPosition - Vector2::Scale(geometry.sizeDelta, geometry.pivot);
}

Vector2 RectTransform::offsetMax() const {
    return geometry.anchoredPosition + Vector2::Scale(geometry.sizeDelta, Vector2::One() - geometry.pivot);
}

void RectTransform::SetAnchorMin(Vector2 value) {
    Geometry g = geometry;
    g.anchorMin = value;
    SetGeometry(g);
}

void RectTransform::SetAnchorMax(Vector2 value) {
    Geometry g = geometry;
    g.anchorMax = value;
    SetGeometry(g);
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    Geometry g = geometry;
    g.anchorMin = min;
    g.anchorMax = max;
    SetGeometry(g);
}

void RectTransform::SetPivot(Vector2 value) {
    Geometry g = geometry;
    g.pivot = value;
    SetGeometry(g);
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
    Geometry g = geometry;
    g.anchoredPosition = value;
    SetGeometry(g);
}

void RectTransform::SetSizeDelta(Vector2 value) {
    Geometry g = geometry;
    g.sizeDelta = value;
    SetGeometry(g);
}

void RectTransform::SetOffsetMin(Vector2 value) {
    Geometry g = geometry;
    // Moves the lower corner and leaves the upper one in place. With position 100, sizeDelta 40
    // and pivot 0.25, changing the lower offset from 90 to 94 gives sizeDelta 36 and position 103,
    // and the upper offset is still 103 + 27 = 130.
    Vector2 shift = value - offsetMin();
    g.sizeDelta -= shift;
    g.anchoredPosition += Vector2::Scale(shift, Vector2::One() - g.pivot);
    SetGeometry(g);
}

void RectTransform::SetOffsetMax(Vector2 value) {
    Geometry g = geometry;
    // The mirror case: the size grows by the shift and the position by the pivot's share of it, so
    // the lower corner stays put.
    Vector2 shift = value - offsetMax();
    g.sizeDelta += shift;
    g.anchoredPosition += Vector2::Scale(shift, g.pivot);
    SetGeometry(g);
}

void RectTransform::SetLocalScale(Vector2 value) {
    // Scale is not part of the rect, so no rect update or layout request follows; WorldRect and
    // lossyScale read it when called.
    scale = value;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Geometry g = geometry;
    Vector2 parentSize = parentNode ? parentNode->localRect.Size() : Vector2{};
    if (axis == Axis::Horizontal) {
        // Stretched anchors already provide part of the size: in a parent 200 wide, anchors 0.25
        // and 0.75 span 100, so a size of 120 needs a sizeDelta of 20. If the parent is resized
        // later, the size follows it.
        g.sizeDelta.x = size - parentSize.x * (g.anchorMax.x - g.anchorMin.x);
    } else {
        g.sizeDelta.y = size - parentSize.y * (g.anchorMax.y - g.anchorMin.y);
    }
    SetGeometry(g);
}

// Pins the node to one parent edge, replacing its anchors on that axis and leaving the other axis
// alone. The y axis points up, so Top is the far edge with anchor 1.
void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
    Geometry g = geometry;
    bool vertical = edge == RectEdge::Top || edge == RectEdge::Bottom;
    bool farEdge = edge == RectEdge::Top || edge == RectEdge::Right;
    float anchor = farEdge ? 1.0f : 0.0f;
    float& anchorMin = vertical ? g.anchorMin.y : g.anchorMin.x;
    float& anchorMax = vertical ? g.anchorMax.y : g.anchorMax.x;
    float& delta = vertical ? g.sizeDelta.y : g.sizeDelta.x;
    float& position = vertical ? g.anchoredPosition.y : g.anchoredPosition.x;
    float pivot = vertical ? g.pivot.y : g.pivot.x;
    anchorMin = anchorMax = anchor;
    delta = size;
    // The position locates the pivot, not the edge. With inset 10, size 40 and pivot 0.25, a near
    // edge gives 10 + 10 = 20, and a far edge gives -10 - 30 = -40, which puts the node's upper
    // side at -10.
    position = farEdge ? -inset - size * (1 - pivot) : inset + size * pivot;
    SetGeometry(g);
}

void RectTransform::SetGeometry(const Geometry& g) {
    if (g == geometry) return;
    geometry = g;
    // Must be read before UpdateRect overwrites the rect. Comparing sizes means that a pure move
    // does not ask for layout here.
    Vector2 oldSize = localRect.Size();
    UpdateRect();
    // A size set from outside the layout pass changes what the surrounding layout works with; sizes set
    // by the pass itself are its own output.
    if (!ui.IsPerformingLayout() && !(localRect.Size() == oldSize)) ui.MarkLayoutForRebuild(*this);
}

// Works out the rect in the node's own space, where the pivot is the origin, and the pivot's place
// in the parent's space. For example, a parent rect from -100 to 100 with anchors 0 and 1,
// sizeDelta -20 and pivot 0.5 gives a width of 180, running from -90 to 90.
void RectTransform::UpdateRect() {
    Rect parentRect = parentNode ? parentNode->localRect : Rect{};
    Vector2 parentMin{parentRect.x, parentRect.y};
    Vector2 parentSize = parentRect.Size();
    Vector2 anchorLow = parentMin + Vector2::Scale(parentSize, geometry.anchorMin);
    Vector2 anchorHigh = parentMin + Vector2::Scale(parentSize, geometry.anchorMax);
    Vector2 size = anchorHigh - anchorLow + geometry.sizeDelta;
    pivotInParent =
        anchorLow + Vector2::Scale(anchorHigh - anchorLow, geometry.pivot) + geometry.anchoredPosition;
    Rect updated{-geometry.pivot.x * size.x, -geometry.pivot.y * size.y, size.x, size.y};
    // pivotInParent is already stored at this point, so a node that only moved can stop here and
    // still be drawn at its new place.
    if (updated == localRect) return;
    // A changed pivot shifts the rect without resizing it: the children must follow, but the
    // resize callback stays silent.
    bool resized = updated.width != localRect.width || updated.height != localRect.height;
    localRect = updated;
    // Children hang on this rect (not on where it sits in the parent), so only a changed rect moves them.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->UpdateRect();
    // The children are updated first, so a callback here sees the whole subtree with its new
    // rects.
    if (resized && !destroying) {
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i]->live) components[i]->OnRectTransformDimensionsChange();
    }
}

Rect RectTransform::WorldRect() const {
    Vector2 offset, s{1, 1};
    std::vector<const RectTransform*> chain;
    for (const RectTransform* n = this; n; n = n->parentNode)
        chain.push_back(n);
    // Goes from the root down, because each pivot position is given in its parent's units and must
    // be scaled by all ancestors, but not by the node's own scale. Below a root at 0 with scale 2,
    // a child pivot at 30 lands at 60.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        offset = offset + Vector2::Scale(s, (*it)->pivotInParent);
        s = Vector2::Scale(s, (*it)->scale);
    }
    return {offset.x + s.x * localRect.x, offset.y + s.y * localRect.y, s.x * localRect.width,
            s.y * localRect.height};
}

Vector2 RectTransform::lossyScale() const {
    Vector2 s{1, 1};
    for (const RectTransform* n = this; n; n = n->parentNode)
        s = Vector2::Scale(s, n->scale);
    return s;
}

// --- Components -----------------------------------------------------------------------------------------

void RectTransform::Attach(std::unique_ptr<Component> component) {
    Component* added = component.get();
    // The component gets its owner's state and a place in the list before it is activated, so code
    // run by its activation can already find it on the node.
    added->ownerDestroying = destroying;
    components.push_back(std::move(component));
    added->FindRoles();
    added->ChangeActivation();
}

}  // namespace engine
