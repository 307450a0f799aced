/*
 * Turns the host's pointer, wheel and text calls into handler calls on nodes. A press has a record
 * in pointers from PointerDown until PointerUp or PointerCancel, and both of these end it through
 * Release and then Forget. Pointer targets are found by a raycast and a walk up the parents, while
 * text, composition and keys go straight to the selected object. Handlers may call back into this
 * class and so add or remove records, which is why event data is copied and records are looked up
 * again by id.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

// A weak reference can still resolve while its node waits to be freed at the end of the frame, so
// a node marked for destruction is treated as already gone.
RectTransform* Live(const WeakRef<RectTransform>& ref) {
    RectTransform* node = ref.Get();
    return node && !node->IsBeingDestroyed() ? node : nullptr;
}

// Calls fn on every active and enabled component of node that implements I; true when there was one.
// A handler that throws is logged: one faulty component must not stop the frame.
template <typename I, typename Fn>
bool Execute(RectTransform* node, Fn&& fn) {
    // Null is accepted so that callers can pass the result of Live() directly; with nothing
    // selected, for example, a key press ends here.
    if (!node || node->IsBeingDestroyed()) return false;
    bool handled = false;
    for (int i = 0; i < node->componentCount(); ++i) {
        Component* c = node->GetComponentAt(i);
        auto* handler = dynamic_cast<I*>(c);
        if (!handler || !c->isActiveAndEnabled()) continue;
        handled = true;
        try {
            fn(*handler);
        } catch (const std::exception& e) {
            Log::Warning(std::string("ui: event handler of ") + node->Path() + ": " + e.what());
        }
    }
    return handled;
}

// A disabled component does not count, so GetEventHandler goes on to the parent when a node's only
// handler is switched off.
template <typename I>
bool Handles(const RectTransform* node) {
    for (int i = 0; i < node->componentCount(); ++i) {
        Component* c = node->GetComponentAt(i);
        if (dynamic_cast<I*>(c) && c->isActiveAndEnabled()) return true;
    }
    return false;
}

// The first of start and its parents that handles I.
template <typename I>
RectTransform* GetEventHandler(RectTransform* start) {
    for (RectTransform* node = start; node; node = node->parent())
        if (!node->IsBeingDestroyed() && Handles<I>(node)) return node;
    return nullptr;
}

// The target is chosen before its handlers run and is returned whatever they do, so the event does
// not travel further up if one of them throws or gets disabled.
template <typename I, typename Fn>
RectTransform* ExecuteHierarchy(RectTransform* start, Fn&& fn) {
    RectTransform* target = GetEventHandler<I>(start);
    if (target) Execute<I>(target, fn);
    return target;
}

}  // namespace

EventSystem::EventSystem(UiSystem& ui) : ui(ui) {}

EventSystem::Pointer* EventSystem::Find(int pointerId) {
    for (auto& p : pointers)
        if (p.id == pointerId) return &p;
    return nullptr;
}

// Erasing shifts the records behind this one, so a Pointer* kept from before may afterwards refer
// to another pointer or to none.
void EventSystem::Forget(int pointerId) {
    std::erase_if(pointers, [pointerId](const Pointer& p) { return p.id == pointerId; });
}

bool EventSystem::IsPointerDown(int pointerId) const {
    return std::any_of(pointers.begin(), pointers.end(),
                       [pointerId](const Pointer& p) { return p.id == pointerId; });
}

RectTransform* EventSystem::Raycast(Vector2 position) const {
    return ui.RaycastPixels(position);
}

// Compares the hit and its parents with the nodes entered earlier: those left get an exit first,
// then the new ones get an enter, and nodes in both lists get neither. Moving from button A to
// button B in the same panel exits A and enters B, while the panel hears nothing. A null hit makes
// an empty chain, so everything entered is left.
void EventSystem::UpdateHover(Pointer& pointer, RectTransform* hit) {
    std::vector<RectTransform*> chain;
    for (RectTransform* node = hit; node; node = node->parent())
        chain.push_back(node);
    std::vector<WeakRef<RectTransform>> previous = std::move(pointer.hovered);
    pointer.hovered.clear();
    for (auto& ref : previous) {
        RectTransform* node = Live(ref);
        if (node && std::find(chain.begin(), chain.end(), node) == chain.end())
            Execute<IPointerExitHandler>(node,
                                         [&](IPointerExitHandler& h) { h.OnPointerExit(pointer.data); });
    }
    for (RectTransform* node : chain) {
        bool was =
            std::any_of(previous.begin(), previous.end(), [node](const auto& r) { return r.Get() == node; });
        if (!was)
            Execute<IPointerEnterHandler>(node,
                                          [&](IPointerEnterHandler& h) { h.OnPointerEnter(pointer.data); });
        pointer.hovered.emplace_back(node);
    }
}

void EventSystem::PointerDown(int pointerId, Vector2 position) {
    if (Pointer* existing = Find(pointerId)) {
        Release(*existing, false);
        Forget(pointerId);
    }
    pointers.push_back({});
    Pointer* p = &pointers.back();
    p->id = pointerId;
    p->data.pointerId = pointerId;
    p->data.position = p->data.pressPosition = position;
    RectTransform* hit = Raycast(position);
    p->data.pointerEnter = hit;
    UpdateHover(*p, hit);

    // Pressing anything that cannot be selected takes the selection away (an input field loses focus).
    if (GetEventHandler<ISelectHandler>(hit) != selected()) SetSelected(nullptr);

    // Handlers may press other pointers; look this one up again after every call out.
    p = Find(pointerId);
    if (!p) return;
    // Handlers work on this local copy, which is written back once they are done. During
    // OnPointerDown its pointerPress is still null, because the target is known only when the call
    // returns.
    PointerEventData data = p->data;
    RectTransform* press =
        ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    // With no down handler on the way up, the click handler becomes the pressed object, so that
    // Release can still match a click to it.
    if (!press) press = GetEventHandler<IPointerClickHandler>(hit);
    // The drag target is searched for separately and may be another node: a press on a button
    // inside a scroll view can press the button and drag the view.
    RectTransform* drag = GetEventHandler<IDragHandler>(hit);
    data.pointerPress = press;
    data.pointerDrag = drag;
    if (drag) {
        Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
    }
    p = Find(pointerId);
    if (!p) return;
    p->data = data;
    p->press = press;
    p->drag = drag;
    p->eligibleForClick = true;
}

void EventSystem::PointerMove(int pointerId, Vector2 position) {
    Pointer* p = Find(pointerId);
    if (!p) return;
    // The delta needs the previous position, so it must be computed before the position is
    // overwritten.
    p->data.delta = position - p->data.position;
    p->data.position = position;
    RectTransform* hit = Raycast(position);
    p->data.pointerEnter = hit;
    UpdateHover(*p, hit);

    RectTransform* drag = Live(p->drag);
    if (!drag) return;
    PointerEventData data = p->data;
    if (!data.dragging) {
        Vector2 moved = position - data.pressPosition;
        // Compares squares to avoid a root. With the default threshold of 10, a move of (6, 7)
        // gives 85 < 100 and waits, while (6, 8) gives exactly 100 and starts the drag.
        if (moved.x * moved.x + moved.y * moved.y < pixelDragThreshold * pixelDragThreshold) return;
        data.dragging = true;
        p->eligibleForClick = false;
        // Stored in the record before the handler runs, so that a release made from inside
        // OnBeginDrag already sees the drag and sends its end.
        p->data.dragging = true;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        // A drag cancels the press: the pressed object is released without a click.
        p = Find(pointerId);
        if (!p) return;
        RectTransform* press = Live(p->press);
        // When one node is both pressed and dragged it keeps its press, and gets its OnPointerUp
        // in Release instead.
        if (press && press != drag) {
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
            p = Find(pointerId);
            if (!p) return;
            p->press.Reset();
            p->data.pointerPress = nullptr;
            data.pointerPress = nullptr;
        }
    }
    // Read again because OnBeginDrag or OnPointerUp may have destroyed the target. The move that
    // starts a drag also delivers the first OnDrag.
    drag = Live(p->drag);
    if (drag) Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::PointerUp(int pointerId, Vector2 position) {
    Pointer* p = Find(pointerId);
    if (!p) return;
    p->data.delta = position - p->data.position;
    p->data.position = position;
    p->data.pointerEnter = Raycast(position);
    Release(*p, true);
    Forget(pointerId);
}

void EventSystem::PointerCancel(int pointerId) {
    Pointer* p = Find(pointerId);
    if (!p) return;
    Release(*p, false);
    Forget(pointerId);
}

void EventSystem::Release(Pointer& pointer, bool allowClick) {
    // The pointer record may move while handlers run; work on copies.
    PointerEventData data = pointer.data;
    RectTransform* press = Live(pointer.press);
    RectTransform* drag = Live(pointer.drag);
    // A click needs a press that never became a drag, and the nearest click handler under the
    // release point must be the pressed node itself. Sliding 5 pixels from one button onto its
    // neighbour therefore clicks neither. This is decided before OnPointerUp runs.
    bool click = allowClick && pointer.eligibleForClick && press &&
                 GetEventHandler<IPointerClickHandler>(data.pointerEnter) == press;
    int id = pointer.id;
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    // Nodes are freed only between frames, so these pointers stay valid; Execute skips a node that a
    // handler has just destroyed.
    if (click) Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    if (data.dragging && drag) Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    // Touch has no hover: releasing leaves whatever was entered.
    if (Pointer* p = Find(id)) UpdateHover(*p, nullptr);
}

// Uses a temporary event record, so the wheel works without any pointer being down and leaves the
// stored presses alone.
void EventSystem::Scroll(Vector2 position, Vector2 delta) {
    PointerEventData data;
    data.position = position;
    data.scrollDelta = delta;
    data.pointerEnter = Raycast(position);
    ExecuteHierarchy<IScrollHandler>(data.pointerEnter, [&](IScrollHandler& h) { h.OnScroll(data); });
}

void EventSystem::SetSelected(RectTransform* object) {
    // While the handlers below run, selecting makes nested calls return at once, so OnDeselect and
    // OnSelect cannot change the selection again.
    if (selecting || object == selected()) return;
    selecting = true;
    RectTransform* old = Live(selectedObject);
    // Set before the callbacks, so selected() already gives the new object inside OnDeselect.
    selectedObject = object;
    if (old) Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (object) Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
    selecting = false;
}

void EventSystem::TextInput(std::string_view utf8) {
    Execute<ITextInputHandler>(Live(selectedObject), [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::Composition(std::string_view utf8, int cursor) {
    Execute<ITextInputHandler>(Live(selectedObject),
                               [&](ITextInputHandler& h) { h.OnComposition(utf8, cursor); });
}

void EventSystem::KeyPress(Key key) {
    Execute<ITextInputHandler>(Live(selectedObject), [&](ITextInputHandler& h) { h.OnKey(key); });
}

std::string EventSystem::ClipboardText() const {
    if (!clipboard) return {};
    try {
        // The source is the host's code and may throw; a failure then gives the same empty text as
        // having no source.
        return clipboard();
    } catch (const std::exception& e) {
        Log::Warning(std::string("ui: clipboard: ") + e.what());
        return {};
    }
}

bool EventSystem::WantsTextInput() const {
    RectTransform* node = Live(selectedObject);
    if (!node) return false;
    for (int i = 0; i < node->componentCount(); ++i) {
        Component* c = node->GetComponentAt(i);
        auto* handler = dynamic_cast<ITextInputHandler*>(c);
        if (handler && c->isActiveAndEnabled() && handler->WantsTextInput()) return true;
    }
    return false;
}

std::optional<Rect> EventSystem::TextInputRect() const {
    if (!WantsTextInput()) return std::nullopt;
    // WantsTextInput() is false without a live selection, so Live() cannot return null here.
    return ui.ScreenRect(*Live(selectedObject));
}

}  // namespace engine
