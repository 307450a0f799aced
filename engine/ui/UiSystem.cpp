/*
 * Keeps the trees of UI nodes and takes them through each frame. MarkLayoutForRebuild queues a
 * layout root and RunLayout drains that queue in rounds; destroyed nodes wait in a queue of their
 * own until FreeDestroyed detaches and frees them. Drawing and hit testing walk the trees with the
 * same offset and scale arithmetic and the same canvas order, so the two agree on what lies on
 * top. The queues hold weak references, and the update list pairs each raw pointer with a lifetime
 * record, because nodes can go away while they wait.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/render/DrawList.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawContext.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

namespace {

// Rounds of layout per frame: marks made during a pass (a label that re-wraps at its new width, a fitter
// that resized a root) are laid out in the same frame; a layout that never settles goes on next frame.
constexpr int MaxLayoutRounds = 4;

// Shared by drawing, hit testing and layout. In the two walks, a node that fails this test hides
// its whole subtree.
bool Visible(const RectTransform& node) {
    return node.activeInHierarchy() && !node.IsBeingDestroyed();
}

// A disabled mask does not count, so switching the component off ends the clipping without
// removing it.
bool HasMask(const RectTransform& node) {
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (c->isMask() && c->isActiveAndEnabled()) return true;
    }
    return false;
}

void DrawNode(const RectTransform& node, Vector2 parentOffset, Vector2 parentScale, DrawContext& context) {
    if (!Visible(node)) return;
    // The local position is scaled by the parent's accumulated scale: with parent offset (10, 20),
    // parent scale 2 and local position (5, 5), the node lands at (20, 30).
    Vector2 offset = parentOffset + Vector2::Scale(parentScale, node.localPosition());
    Vector2 scale = Vector2::Scale(parentScale, node.localScale());
    // One context serves the whole walk and children leave their own values in it, so both fields
    // must be set before this node's components draw.
    context.worldOffset = offset;
    context.worldScale = scale;
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (c->isActiveAndEnabled()) node.GetComponentAt(i)->Draw(context);
    }
    if (node.childCount() == 0) return;
    bool masked = HasMask(node);
    if (masked) {
        // Pushed after the node's own components have drawn, so a mask limits the children and not
        // the node itself.
        context.list.PushClip(context.ToPixels(node.rect()));
        const Rect& clip = context.list.CurrentClip();
        // An empty clip leaves nothing to show below, so the subtree is skipped; the pop here
        // keeps pushes and pops balanced.
        if (clip.width <= 0 || clip.height <= 0) {
            context.list.PopClip();
            return;
        }
    }
    for (int i = 0; i < node.childCount(); ++i)
        DrawNode(*node.GetChild(i), offset, scale, context);
    if (masked) context.list.PopClip();
}

// Depth first in drawing order, so the last hit is the topmost one.
void HitNode(RectTransform& node, Vector2 parentOffset, Vector2 parentScale, Rect clip, Vector2 point,
             RectTransform*& hit) {
    if (!Visible(node)) return;
    Vector2 offset = parentOffset + Vector2::Scale(parentScale, node.localPosition());
    Vector2 scale = Vector2::Scale(parentScale, node.localScale());
    Rect local = node.rect();
    Rect world{offset.x + scale.x * local.x, offset.y + scale.y * local.y, scale.x * local.width,
               scale.y * local.height};
    // A miss rules out this node only. Children may reach beyond their parent's rect, so they are
    // still searched.
    bool inside = world.Contains(point) && clip.Contains(point);
    for (int i = 0; i < node.componentCount() && inside; ++i) {
        Component* c = node.GetComponentAt(i);
        Graphic* g = c->asGraphic();
        if (g && g->raycastTarget && c->isActiveAndEnabled()) {
            hit = &node;
            break;
        }
    }
    if (HasMask(node)) {
        // The clip is a by-value parameter, so narrowing it affects this node's subtree but not
        // its siblings. As in DrawNode, the node's own graphic was tested before its mask applies.
        clip = Rect::Intersect(clip, world);
        if (!clip.Contains(point)) return;
    }
    for (int i = 0; i < node.childCount(); ++i)
        HitNode(*node.GetChild(i), offset, scale, clip, point, hit);
}

// Rounds to two decimals, so 33.3333 is dumped as 33.33 and tiny float differences do not show.
float Round2(float v) {
    return std::round(v * 100.0f) / 100.0f;
}

nlohmann::json DumpNode(const RectTransform& node) {
    nlohmann::json out;
    out["name"] = node.name;
    out["path"] = node.Path();
    out["active"] = node.activeSelf();
    out["active_in_hierarchy"] = node.activeInHierarchy();
    Rect r = node.WorldRect();
    out["rect"] = {
        {"x", Round2(r.x)}, {"y", Round2(r.y)}, {"width", Round2(r.width)}, {"height", Round2(r.height)}};
    nlohmann::json components = nlohmann::json::array();
    for (int i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        nlohmann::json entry;
        entry["type"] = c->TypeName();
        // Written only when false: an entry without this key is an enabled component.
        if (!c->enabled()) entry["enabled"] = false;
        c->DumpFields(entry);
        components.push_back(std::move(entry));
    }
    out["components"] = std::move(components);
    nlohmann::json children = nlohmann::json::array();
    for (int i = 0; i < node.childCount(); ++i) {
        const RectTransform* child = node.GetChild(i);
        if (!child->IsBeingDestroyed()) children.push_back(DumpNode(*child));
    }
    out["children"] = std::move(children);
    return out;
}

// Compares upwards from the last name: "Dock/Voice" needs a node named Voice whose direct parent
// is Dock, and running out of ancestors is a mismatch. An empty list would match every node, so
// Find and FindAll reject it first.
bool MatchesChain(const RectTransform& node, const std::vector<std::string_view>& names) {
    const RectTransform* at = &node;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!at || at->name != *it) return false;
        at = at->parent();
    }
    return true;
}

RectTransform* FindDepthFirst(RectTransform& node, const std::vector<std::string_view>& names) {
    if (node.IsBeingDestroyed()) return nullptr;
    if (MatchesChain(node, names)) return &node;
    for (int i = 0; i < node.childCount(); ++i)
        if (RectTransform* found = FindDepthFirst(*node.GetChild(i), names)) return found;
    return nullptr;
}

void CollectDepthFirst(RectTransform& node, const std::vector<std::string_view>& names,
                       std::vector<RectTransform*>& out) {
    if (node.IsBeingDestroyed()) return;
    if (MatchesChain(node, names)) out.push_back(&node);
    for (int i = 0; i < node.childCount(); ++i)
        CollectDepthFirst(*node.GetChild(i), names, out);
}

RectTransform* FindTextDepthFirst(RectTransform& node, std::string_view text) {
    // Unlike the path searches, this one drops inactive nodes along with everything below them.
    if (node.IsBeingDestroyed() || !node.activeInHierarchy()) return nullptr;
    for (const Component* component : node.GetComponents<Component>()) {
        const std::string* shown = component->LogicalText();
        if (shown != nullptr && *shown == text) return &node;
    }
    for (int i = 0; i < node.childCount(); ++i)
        if (RectTransform* found = FindTextDepthFirst(*node.GetChild(i), text)) return found;
    return nullptr;
}

// Empty parts are dropped, so "/Dock//Voice/" gives Dock and Voice, and "/" gives no names. The
// views point into path's characters and must not outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> names;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) names.push_back(part);
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return names;
}

}  // namespace

UiSystem::UiSystem() : UiSystem(std::make_unique<FontTextEngine>()) {}

// Members are built in declaration order, so events receives this object before the queues and the
// screen size exist; its constructor must not use them.
UiSystem::UiSystem(std::unique_ptr<TextEngine> engine) : textEngine(std::move(engine)), events(*this) {}

UiSystem::~UiSystem() {
    // Every root is flagged before the first subtree is freed. Freeing then goes from the newest
    // root to the oldest, while the vector still owns them all.
    for (auto& root : roots) {
        root->destroyRequested = true;
        root->RefreshDestroying(false);
    }
    for (std::size_t i = roots.size(); i-- > 0;)
        roots[i]->FreeSubtree();
    roots.clear();
}

void UiSystem::SetScreenSize(int widthPixels, int heightPixels) {
    // The size starts as 360 × 800, so a first call with exactly those numbers returns here too.
    if (widthPixels == screenW && heightPixels == screenH) return;
    screenW = widthPixels;
    screenH = heightPixels;
    for (auto& root : roots)
        if (auto* canvas = root->GetComponent<Canvas>()) canvas->Resize(screenW, screenH);
}

Canvas* UiSystem::CreateCanvas(std::string name) {
    return CreateRoot(std::move(name))->AddComponent<Canvas>();
}

RectTransform* UiSystem::CreateRoot(std::string name) {
    // The vector owns nodes through unique_ptr, so the returned pointer stays valid when the
    // vector grows.
    roots.push_back(std::unique_ptr<RectTransform>(new RectTransform(*this, std::move(name), nullptr)));
    return roots.back().get();
}

// Goes by creation order alone; unlike CanvasesInOrder it ignores sortingOrder and whether the
// canvas is active.
Canvas* UiSystem::mainCanvas() const {
    for (const auto& root : roots)
        if (auto* canvas = root->GetComponent<Canvas>()) return canvas;
    return nullptr;
}

RectTransform* UiSystem::Find(std::string_view path) const {
    const std::vector<std::string_view> names = SplitPath(path);
    if (names.empty()) return nullptr;
    for (const auto& root : roots)
        if (RectTransform* found = FindDepthFirst(*root, names)) return found;
    return nullptr;
}

std::vector<RectTransform*> UiSystem::FindAll(std::string_view path) const {
    std::vector<RectTransform*> found;
    const std::vector<std::string_view> names = SplitPath(path);
    if (names.empty()) return found;
    for (const auto& root : roots)
        CollectDepthFirst(*root, names, found);
    return found;
}

RectTransform* UiSystem::FindText(std::string_view text) const {
    for (const auto& root : roots)
        if (RectTransform* found = FindTextDepthFirst(*root, text)) return found;
    return nullptr;
}

// --- Frame ----------------------------------------------------------------------------------------------

void UiSystem::Update(float dt) {
    // Freeing comes first so that layout does not work on destroyed nodes, and layout precedes the
    // component work so that it sees settled sizes. Marks made by that work wait for the next
    // layout run.
    FreeDestroyed();
    RunLayout();
    RunFrameUpdates(dt);
}

void UiSystem::ForceLayout() {
    RunLayout();
}

void UiSystem::ForceLayout(RectTransform& node) {
    // For an inactive node this marks nothing, yet the run still handles earlier marks. Inside a
    // running pass, RunLayout returns at once and the mark waits for a later round.
    MarkLayoutForRebuild(node);
    RunLayout();
}

void UiSystem::MarkLayoutForRebuild(RectTransform& node) {
    if (!node.activeInHierarchy() || node.IsBeingDestroyed()) return;
    auto carries = [](const RectTransform& n, bool groupsOnly) {
        for (int i = 0; i < n.componentCount(); ++i) {
            Component* c = n.GetComponentAt(i);
            bool role = groupsOnly ? c->isLayoutGroup() : c->asLayoutController() != nullptr;
            if (role && c->isActiveAndEnabled()) return true;
        }
        return false;
    };
    RectTransform* root = &node;
    // Climbs only through an unbroken chain of parents with active layout groups. With groups on
    // Panel and Row, marking a label in Row queues Panel; if Row had no group, the climb would
    // stop at the label.
    while (root->parentNode && carries(*root->parentNode, true))
        root = root->parentNode;
    // After a climb the root is known to carry a group. A node that did not climb needs a
    // controller of its own, or there is nothing to rebuild.
    if (root == &node && !carries(node, false)) return;
    // The flag keeps a root in the queue once, however many of its descendants are marked.
    if (root->inLayoutQueue) return;
    root->inLayoutQueue = true;
    layoutQueue.emplace_back(root);
}

void UiSystem::RunLayout() {
    // Components may force layout while a pass runs; returning before the reset keeps the outer
    // run's stats intact.
    if (performingLayout) return;
    stats = {};
    if (layoutQueue.empty()) return;
    performingLayout = true;
    for (int round = 0; round < MaxLayoutRounds && !layoutQueue.empty(); ++round) {
        std::vector<std::pair<int, RectTransform*>> batch;
        for (auto& ref : layoutQueue) {
            if (RectTransform* root = ref.Get()) {
                // Cleared before the rebuild, so a root marked again during this round can enter
                // the queue for the next one.
                root->inLayoutQueue = false;
                batch.emplace_back(root->Depth(), root);
            }
        }
        layoutQueue.clear();
        // Outer roots first: an inner root placed by an outer pass then works with its final size.
        std::stable_sort(batch.begin(), batch.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // A root hidden or destroyed since it was marked is dropped here, not kept for later.
        for (auto& [depth, root] : batch)
            if (Visible(*root)) LayoutRebuilder::Rebuild(*root, stats);
    }
    performingLayout = false;
}

void UiSystem::FreeDestroyed() {
    // Freeing a node may queue further ones, so the loop goes on until a whole batch adds nothing.
    while (!destroyQueue.empty()) {
        std::vector<WeakRef<RectTransform>> batch = std::move(destroyQueue);
        // A moved-from vector has unspecified contents, so it is emptied explicitly before new
        // entries arrive.
        destroyQueue.clear();
        for (auto& ref : batch) {
            RectTransform* node = ref.Get();
            if (!node) continue;  // freed with an ancestor
            // Read before detaching, so the parent can be told once the child is really gone. A
            // root has none.
            RectTransform* parent = node->parentNode;
            std::unique_ptr<RectTransform> owned = node->Detach();
            owned->FreeSubtree();
            owned.reset();
            if (parent) parent->NotifyChildrenChanged();
        }
    }
}

void UiSystem::RunFrameUpdates(float dt) {
    // The list is moved out because FrameUpdate may add to updating, which would invalidate the
    // iteration.
    auto current = std::move(updating);
    updating.clear();
    decltype(updating) keep;
    for (auto& [component, life] : current) {
        // The component pointer may dangle, so the lifetime record must be checked before it is
        // touched.
        if (!life->alive) continue;
        if (component->isActiveAndEnabled() && component->FrameUpdate(dt)) {
            keep.emplace_back(component, life);
        } else {
            component->receivingUpdates = false;
        }
    }
    // Components that asked for updates during this loop come after the ones that went on.
    keep.insert(keep.end(), updating.begin(), updating.end());
    updating = std::move(keep);
}

// --- Drawing, hits, dumps -------------------------------------------------------------------------------

std::vector<Canvas*> UiSystem::CanvasesInOrder() const {
    std::vector<Canvas*> canvases;
    for (const auto& root : roots)
        if (auto* canvas = root->GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled())
            canvases.push_back(canvas);
    // Stable, so equal orders keep creation order: canvases A, B, C with orders 1, 0, 1 come out
    // as B, A, C.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

void UiSystem::BuildDrawList(DrawList& out) const {
    out.Reset(screenW, screenH);
    for (Canvas* canvas : CanvasesInOrder()) {
        DrawContext context{out, canvas->scaleFactor(), {}, {1, 1}};
        DrawNode(canvas->rectTransform(), {}, {1, 1}, context);
    }
}

RectTransform* UiSystem::RaycastPixels(Vector2 pixels) const {
    RectTransform* top = nullptr;
    for (Canvas* canvas : CanvasesInOrder()) {
        RectTransform* hit = nullptr;
        Vector2 point = canvas->ScreenToCanvas(pixels);
        Vector2 size = canvas->size();
        HitNode(canvas->rectTransform(), {}, {1, 1}, Rect{0, 0, size.x, size.y}, point, hit);
        // Canvases come bottom to top, so a later hit replaces an earlier one.
        if (hit) top = hit;
    }
    return top;
}

float UiSystem::CanvasScaleOf(const RectTransform* node) const {
    const Canvas* canvas = node ? node->canvas() : mainCanvas();
    // A node outside any canvas borrows the main canvas's scale; with no canvas at all, one unit
    // is one pixel.
    if (!canvas) canvas = mainCanvas();
    return canvas ? canvas->scaleFactor() : 1.0f;
}

Rect UiSystem::ScreenRect(const RectTransform& node) const {
    Rect r = node.WorldRect();
    float s = CanvasScaleOf(&node);
    // At scale 3, a rect at x 10 with width 100 becomes x 30 with width 300.
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Vector2 UiSystem::ScreenToCanvas(Vector2 pixels, const RectTransform* node) const {
    return pixels / CanvasScaleOf(node);
}

std::string UiSystem::DumpJson(const RectTransform* subtree) const {
    nlohmann::json out;
    if (subtree) {
        out = DumpNode(*subtree);
    } else {
        out = nlohmann::json::array();
        for (const auto& root : roots)
            if (!root->IsBeingDestroyed()) out.push_back(DumpNode(*root));
    }
    // Texts come from users and the network: broken UTF-8 is replaced, never thrown about.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine
