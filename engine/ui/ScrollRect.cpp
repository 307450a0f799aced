/*
 * Moves the content node by writing its anchoredPosition, from drags, the wheel, a fling or a
 * requested normalised position. Bounds are compared in canvas units but anchoredPosition is in
 * the parent's units, so ContentScale converts between them. OnDrag places the content relative to
 * where OnBeginDrag found it, while FrameUpdate measures the speed that carries on after
 * OnEndDrag. CalculateOffset supplies the correction that clamps a proposed move.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

RectTransform* ScrollRect::viewport() const {
    RectTransform* v = viewportRef.Get();
    return v ? v : &rectTransform();
}

bool ScrollRect::IsActive() const {
    return isActiveAndEnabled() && content() != nullptr;
}

Rect ScrollRect::ViewBounds() const {
    return viewport()->WorldRect();
}

Rect ScrollRect::ContentBounds() const {
    RectTransform* c = content();
    if (!c) return {};
    Rect bounds = c->WorldRect();
    Rect view = ViewBounds();
    Vector2 center = bounds.Center(), size = bounds.Size();
    Vector2 pivot = c->pivot();
    if (view.width > size.x) {
        center.x -= (view.width - size.x) * (pivot.x - 0.5f);
        size.x = view.width;
    }
    // The pivot decides which side keeps its place. In a view 100 high, content 40 high with pivot
    // y 1 has its centre lowered by 60 × 0.5 = 30, so the top edge stays put.
    if (view.height > size.y) {
        center.y -= (view.height - size.y) * (pivot.y - 0.5f);
        size.y = view.height;
    }
    return {center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
}

// Uses the parent's scale because anchoredPosition is in the parent's space. Zero becomes 1 since
// callers divide by the result.
Vector2 ScrollRect::ContentScale() const {
    RectTransform* parent = content() ? content()->parent() : nullptr;
    Vector2 s = parent ? parent->lossyScale() : Vector2{1, 1};
    return {s.x != 0 ? s.x : 1, s.y != 0 ? s.y : 1};
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted || !content()) return offset;
    Rect bounds = ContentBounds(), view = ViewBounds();
    float minX = bounds.x + delta.x, maxX = bounds.xMax() + delta.x;
    float minY = bounds.y + delta.y, maxY = bounds.yMax() + delta.y;
    // The bounds are at least as large as the view, so closing one gap cannot open the other. With
    // a view from 0 to 100, content moved to -120..80 gives offset 20.
    if (horizontal) {
        if (minX > view.x) {
            offset.x = view.x - minX;
        } else if (maxX < view.xMax()) {
            offset.x = view.xMax() - maxX;
        }
    }
    if (vertical) {
        if (maxY < view.yMax()) {
            offset.y = view.yMax() - maxY;
        } else if (minY > view.y) {
            offset.y = view.y - minY;
        }
    }
    return offset;
}

// Needs a content node. An axis that is switched off keeps its value, and nothing is raised when
// the position is unchanged.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content();
    Vector2 current = c->anchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (position == current) return;
    c->SetAnchoredPosition(position);
    onValueChanged.Invoke(normalizedPosition());
}

float ScrollRect::horizontalNormalizedPosition() const {
    if (!content()) return 0;
    Rect bounds = ContentBounds(), view = ViewBounds();
    // Nothing hidden would mean dividing by zero. Otherwise content 300 wide at -50, in a view 100
    // wide at 0, gives 50 / 200 = 0.25.
    if (bounds.width <= view.width) return view.x > bounds.x ? 1.0f : 0.0f;
    return (view.x - bounds.x) / (bounds.width - view.width);
}

float ScrollRect::verticalNormalizedPosition() const {
    if (!content()) return 0;
    Rect bounds = ContentBounds(), view = ViewBounds();
    if (bounds.height <= view.height) return view.y > bounds.y ? 1.0f : 0.0f;
    return (view.y - bounds.y) / (bounds.height - view.height);
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content();
    if (!c) return;
    if (!system().IsPerformingLayout()) system().ForceLayout();
    if (movementType == MovementType::Clamped) value = std::clamp(value, 0.0f, 1.0f);
    Rect bounds = ContentBounds(), view = ViewBounds();
    float hidden = axis == 0 ? bounds.width - view.width : bounds.height - view.height;
    float viewMin = axis == 0 ? view.x : view.y;
    float contentMin = axis == 0 ? bounds.x : bounds.y;
    // With the view at 0, 200 units hidden, the content at -50 and value 1, this is -200 + 50 =
    // -150 before scaling.
    float shift = (viewMin - value * hidden - contentMin) / (axis == 0 ? ContentScale().x : ContentScale().y);
    if (std::fabs(shift) <= 0.01f) return;
    Vector2 position = c->anchoredPosition();
    (axis == 0 ? position.x : position.y) += shift;
    (axis == 0 ? speed.x : speed.y) = 0;
    c->SetAnchoredPosition(position);
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
    speed = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (!IsActive()) return;
    pointerStart = system().ScreenToCanvas(data.position, &rectTransform());
    contentStart = content()->anchoredPosition();
    dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!dragging || !IsActive()) return;
    Vector2 scale = ContentScale();
    Vector2 pointer = system().ScreenToCanvas(data.position, &rectTransform());
    Vector2 moved = pointer - pointerStart;
    // Working from the drag's start keeps clamped movement from piling up: a pointer 30 units past
    // the end has to come back those 30 before the content moves again.
    Vector2 position = contentStart + Vector2{moved.x / scale.x, moved.y / scale.y};
    Vector2 delta = position - content()->anchoredPosition();
    Vector2 offset = CalculateOffset(Vector2::Scale(delta, scale));
    position += Vector2{offset.x / scale.x, offset.y / scale.y};
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
    if (!IsActive()) return;
    Vector2 delta = data.scrollDelta;
    // The wheel's "up" shows what is above: the content moves down.
    delta.y = -delta.y;
    // A single-axis view takes the stronger wheel component, so a sideways wheel still scrolls a
    // vertical list: (3, 1) is (3, -1) after the flip and then (0, 3).
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 current = content()->anchoredPosition();
    Vector2 position = current + delta * scrollSensitivity;
    Vector2 scale = ContentScale();
    Vector2 offset = CalculateOffset(Vector2::Scale(position - current, scale));
    position += Vector2{offset.x / scale.x, offset.y / scale.y};
    speed = {};
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEnable() {
    StartFrameUpdates();
}

void ScrollRect::OnDisable() {
    dragging = false;
    speed = {};
}

bool ScrollRect::FrameUpdate(float dt) {
    RectTransform* c = content();
    if (!c) return true;
    Vector2 current = c->anchoredPosition();
    // A non-zero offset without speed means the content or view changed size or place; the block
    // below then pulls the content back.
    Vector2 offset = CalculateOffset({});
    if (!dragging && (!(offset == Vector2{}) || !(speed == Vector2{}))) {
        Vector2 position = current;
        if (inertia) {
            // The power makes the slowdown independent of the frame rate: at 0.135, two steps of
            // 0.5 s keep about 0.367 each, which together is 0.135.
            float keep = std::pow(decelerationRate, dt);
            for (float* v : {&speed.x, &speed.y}) {
                *v *= keep;
                if (std::fabs(*v) < 1) *v = 0;
            }
            position += speed * dt;
        } else {
            speed = {};
        }
        if (movementType == MovementType::Clamped) {
            Vector2 scale = ContentScale();
            Vector2 fix = CalculateOffset(Vector2::Scale(position - current, scale));
            position += Vector2{fix.x / scale.x, fix.y / scale.y};
            // Against an end the fling stops.
            if (fix.x != 0) speed.x = 0;
            if (fix.y != 0) speed.y = 0;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging && inertia && dt > 0) {
        // Blends towards the speed seen in this frame, by a fifth at dt 0.02 and completely from
        // 0.1 s up. Holding still before release lets the fling die away.
        Vector2 measured = (c->anchoredPosition() - previousPosition) / dt;
        speed = Vector2::Lerp(speed, measured, std::min(dt * 10, 1.0f));
    }
    // Stored outside a drag too, so the first measurement of a drag spans one frame.
    previousPosition = c->anchoredPosition();
    return true;
}

void ScrollRect::DumpFields(nlohmann::json& out) const {
    out["horizontal"] = horizontal;
    out["vertical"] = vertical;
    Vector2 n = normalizedPosition();
    out["normalized_position"] = {n.x, n.y};
}

}  // namespace engine
