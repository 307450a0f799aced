// The retained UI of one screen: the trees of nodes (canvases and loose roots), the event system that
// routes input to them, the layout pass, end-of-frame destruction, the draw-list build and tree dumps.
// The host owns one and drives it each frame; everything runs on the main thread.
//
// Frame order (host): input → EventSystem calls; app and tasks run; then Update(dt) — frees the nodes
// destroyed this frame, runs the layout pass for whatever was marked, then the per-frame component work
// (button fades, scroll inertia, caret blink); then BuildDrawList for the renderer.
//
// Component API convention: values that can change a size (texts, fonts, sprites, layout settings,
// geometry) are read by a getter named after the value and written by a Set… method that asks for a
// layout pass only when the value really changes; values that change only the drawing (colours,
// alignment, flags) are plain public fields. A frame in which nothing was marked does no layout work.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextEngine.h"
#include "engine/ui/WeakRef.h"

namespace engine {

class Canvas;
class Component;
class DrawList;

// What the last layout run did; all zero for a frame with nothing marked.
struct LayoutStats {
    int roots = 0;         // layout roots rebuilt
    int calculations = 0;  // layout-element size computations (both axes)
    int placements = 0;    // controller calls (both axes)
};

class UiSystem {
  public:
    // With the FreeType text engine, or the given one.
    UiSystem();
    explicit UiSystem(std::unique_ptr<TextEngine> textEngine);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // --- Screen ---------------------------------------------------------------------------------------
    // The screen's size in pixels; every canvas rescales to it (cheap when unchanged).
    void SetScreenSize(int widthPixels, int heightPixels);
    int screenWidth() const { return screenW; }
    int screenHeight() const { return screenH; }

    // --- Trees ----------------------------------------------------------------------------------------
    // A new root node carrying a Canvas (360 × 800 reference, matched on width), sized to the screen.
    Canvas* CreateCanvas(std::string name);
    // A new root outside any canvas: laid out, but neither drawn nor hit.
    RectTransform* CreateRoot(std::string name);
    int rootCount() const { return int(roots.size()); }
    RectTransform* GetRoot(int index) const { return roots.at(std::size_t(index)).get(); }
    // The first canvas created, or nullptr.
    Canvas* mainCanvas() const;
    // The first node, depth first over all roots, whose name and its ancestors' names end with the chain
    // of names in path ("Conversation/Dock/Voice"); inactive nodes count, nodes being destroyed do not.
    RectTransform* Find(std::string_view path) const;
    // Every node Find would consider, in the same depth-first order (Find gives the first).
    std::vector<RectTransform*> FindAll(std::string_view path) const;
    // The first node, depth first, that is active in the hierarchy and has a component whose logical text
    // (Component::LogicalText) is exactly text; null when none.
    RectTransform* FindText(std::string_view text) const;

    EventSystem& Events() { return events; }
    const EventSystem& Events() const { return events; }
    TextEngine& Text() { return *textEngine; }

    // --- Frame ----------------------------------------------------------------------------------------
    // Frees destroyed nodes, runs the layout pass, then per-frame component work (dt: seconds).
    void Update(float dt);
    // Runs the layout pass for everything marked so far, now.
    void ForceLayout();
    // Marks node's layout (its layout root) and runs the layout pass now.
    void ForceLayout(RectTransform& node);
    const LayoutStats& lastLayoutStats() const { return stats; }
    bool HasPendingLayout() const { return !layoutQueue.empty(); }
    // Whether a component asked for per-frame work (a fade, scroll inertia, a blinking caret).
    bool IsAnimating() const { return !updating.empty(); }
    bool IsPerformingLayout() const { return performingLayout; }

    // Resets out to the screen size and adds every canvas in drawing order.
    void BuildDrawList(DrawList& out) const;

    // --- Dumps and coordinates ------------------------------------------------------------------------
    // JSON of one subtree, or of every root (as an array) when subtree is null: path, name, active,
    // active_in_hierarchy, rect (canvas units), components with their key fields, children.
    std::string DumpJson(const RectTransform* subtree = nullptr) const;
    // The node's rect in screen pixels (canvas units times the canvas scale).
    Rect ScreenRect(const RectTransform& node) const;
    // Screen pixels to the canvas units of the canvas node is drawn on (the main canvas for null).
    Vector2 ScreenToCanvas(Vector2 pixels, const RectTransform* node = nullptr) const;

    // --- For components -------------------------------------------------------------------------------
    // Queues a layout pass for the layout root of node (the highest ancestor reached through parents
    // with a layout group), when the root has a controller; a no-op for inactive nodes.
    void MarkLayoutForRebuild(RectTransform& node);

  private:
    friend class RectTransform;
    friend class Component;
    friend class EventSystem;

    void RunLayout();
    void FreeDestroyed();
    void RunFrameUpdates(float dt);
    std::vector<Canvas*> CanvasesInOrder() const;
    RectTransform* RaycastPixels(Vector2 pixels) const;
    float CanvasScaleOf(const RectTransform* node) const;

    std::unique_ptr<TextEngine> textEngine;
    std::vector<std::unique_ptr<RectTransform>> roots;
    EventSystem events;
    std::vector<WeakRef<RectTransform>> layoutQueue;
    std::vector<WeakRef<RectTransform>> destroyQueue;
    std::vector<std::pair<Component*, std::shared_ptr<const UiLifetime>>> updating;
    LayoutStats stats;
    int screenW = 360, screenH = 800;
    bool performingLayout = false;
};

}  // namespace engine
