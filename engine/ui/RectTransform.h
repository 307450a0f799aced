// A node of the retained UI tree: a named rectangle anchored in its parent's rectangle, with ordered
// children and the components that live on it. Nodes are created by UiSystem (roots) or AddChild and
// owned by their parent; Destroy frees a node and its subtree at the end of the frame.
//
// Geometry (all canvas units, y up):
//
//      parent rect ┌──────────────────────────────┐
//                  │         anchorMax ─────┐     │   anchors: points of the parent rect, 0..1
//                  │   ┌───────────────────┐·     │   size   = (anchorMax − anchorMin) × parent size
//                  │   │        rect       │      │            + sizeDelta
//                  │   │    pivot ●───────────────── anchoredPosition: pivot relative to the
//                  │   └───────────────────┘      │   point between the anchors at the pivot's ratio
//                  │  ·anchorMin                  │
//                  └──────────────────────────────┘
//
// rect() is the rectangle in the node's own space (the pivot at 0, 0); WorldRect() is it on the canvas,
// after every ancestor's localScale (scales about the pivot). Layout ignores localScale.
//
// Setters that change a size ask for a layout pass (outside of one); reading is always current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/Component.h"
#include "engine/ui/WeakRef.h"

namespace engine {

class UiSystem;
class Canvas;

enum class Axis : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class RectEdge : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

class RectTransform {
  public:
    ~RectTransform();
    RectTransform(const RectTransform&) = delete;
    RectTransform& operator=(const RectTransform&) = delete;

    std::string name;

    UiSystem& system() const { return ui; }
    // The canvas this node is drawn on (its root's), or nullptr for a tree outside any canvas.
    Canvas* canvas() const;

    // --- Tree ---------------------------------------------------------------------------------------
    RectTransform* parent() const { return parentNode; }
    int childCount() const { return int(children.size()); }
    RectTransform* GetChild(int index) const { return children.at(std::size_t(index)).get(); }
    // A new child, last among the siblings, with the default geometry (centred, 100 × 100).
    RectTransform* AddChild(std::string childName);
    // Moves the node under newParent (last sibling), keeping its local geometry; nullptr makes it a root.
    // Throws InvalidOperation for a parent in another UiSystem or inside the node's own subtree.
    void SetParent(RectTransform* newParent);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // The last sibling draws on top of the others.
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // True when ancestor is this node or one of its parents.
    bool IsChildOf(const RectTransform* ancestor) const;
    // A descendant by a relative path of child names ("Row/Label"), or nullptr.
    RectTransform* Find(std::string_view path) const;
    // Names from the root, separated by "/".
    std::string Path() const;
    int Depth() const;

    // --- Active state -------------------------------------------------------------------------------
    void SetActive(bool active);
    bool activeSelf() const { return activeFlag; }
    bool activeInHierarchy() const { return activeTree; }

    // Frees the node, its subtree and their components at the end of the frame (children first). From
    // now on nothing of it receives events, updates or layout, and Find does not see it.
    void Destroy();
    bool IsBeingDestroyed() const { return destroying; }

    // --- Geometry -----------------------------------------------------------------------------------
    Vector2 anchorMin() const { return geometry.anchorMin; }
    Vector2 anchorMax() const { return geometry.anchorMax; }
    Vector2 pivot() const { return geometry.pivot; }
    Vector2 anchoredPosition() const { return geometry.anchoredPosition; }
    Vector2 sizeDelta() const { return geometry.sizeDelta; }
    // Lower-left and upper-right corners relative to the anchors.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    Vector2 localScale() const { return scale; }

    void SetAnchorMin(Vector2 value);
    void SetAnchorMax(Vector2 value);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 value);
    void SetAnchoredPosition(Vector2 value);
    void SetSizeDelta(Vector2 value);
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);
    void SetLocalScale(Vector2 value);
    // Makes the size along axis equal to size with the anchors as they are.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the node to one edge of the parent, inset from it, with that size along the edge's axis.
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

    // The rectangle in the node's own space: x, y = −pivot × size.
    Rect rect() const { return localRect; }
    // The pivot in the parent's space.
    Vector2 localPosition() const { return pivotInParent; }
    // The rectangle on the canvas (canvas units, origin at the canvas's lower-left corner).
    Rect WorldRect() const;
    // Product of the localScale of this node and its ancestors.
    Vector2 lossyScale() const;

    // --- Components ---------------------------------------------------------------------------------
    // Adds a new T constructed from (this node, args...), enabled, and returns it.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* added = owned.get();
        Attach(std::move(owned));
        return added;
    }
    // The first component of type T (or derived from it), or nullptr.
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }
    // On this node or the nearest parent that has one.
    template <typename T>
    T* GetComponentInParent() const {
        for (const RectTransform* n = this; n; n = n->parentNode)
            if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }
    int componentCount() const { return int(components.size()); }
    Component* GetComponentAt(int index) const { return components.at(std::size_t(index)).get(); }

    std::shared_ptr<const UiLifetime> Lifetime() const { return lifetime; }

  private:
    friend class UiSystem;
    friend class Component;
    struct Geometry {
        Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
        Vector2 anchoredPosition{0, 0}, sizeDelta{100, 100};
        bool operator==(const Geometry&) const = default;
    };

    RectTransform(UiSystem& ui, std::string name, RectTransform* parent);
    void Attach(std::unique_ptr<Component> component);
    void SetGeometry(const Geometry& g);
    void UpdateRect();
    void UpdateActiveTree(bool parentActive);
    void CollectActivationChanges(bool parentActive, std::vector<RectTransform*>& changed);
    void RefreshDestroying(bool parentDestroying);
    void NotifyChildrenChanged();
    std::unique_ptr<RectTransform> Detach();
    void FreeSubtree();
    std::vector<std::unique_ptr<RectTransform>>& SiblingList();

    UiSystem& ui;
    RectTransform* parentNode = nullptr;
    std::vector<std::unique_ptr<RectTransform>> children;
    std::vector<std::unique_ptr<Component>> components;
    std::shared_ptr<UiLifetime> lifetime = std::make_shared<UiLifetime>();
    Geometry geometry;
    Vector2 scale{1, 1};
    Rect localRect{-50, -50, 100, 100};
    Vector2 pivotInParent;
    bool activeFlag = true;
    bool activeTree = true;
    bool destroyRequested = false;  // Destroy was called on this node
    bool destroying = false;        // on this node or an ancestor
    bool inLayoutQueue = false;
};

// Destroys a node at the end of the frame; null is ignored.
inline void Destroy(RectTransform* node) {
    if (node) node->Destroy();
}

}  // namespace engine
