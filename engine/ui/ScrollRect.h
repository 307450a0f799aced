// A scroll view: moves its content rect inside its viewport by dragging and by the wheel, with optional
// fling (inertia). Clamped movement keeps the content covering the viewport: it never scrolls past its
// ends, and content shorter than the viewport stays where its pivot puts it (a top pivot: at the top).
//
// Normalised position per axis: 0 = left / bottom end, 1 = right / top end.
#pragma once

#include <cstdint>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UiEvent.h"
#include "engine/ui/WeakRef.h"

namespace engine {

enum class MovementType : std::uint8_t { Unrestricted = 0, Clamped = 1 };

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    explicit ScrollRect(RectTransform& owner) : Component(owner) {}

    RectTransform* content() const { return contentRef.Get(); }
    void SetContent(RectTransform* value) { contentRef = value; }
    // The visible area; the scroll view's own node when unset.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* value) { viewportRef = value; }

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the fling speed left after one second
    float scrollSensitivity = 1;      // canvas units per wheel notch

    Vector2 velocity() const { return speed; }
    void StopMovement() { speed = {}; }

    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    Vector2 normalizedPosition() const {
        return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
    }
    // Moves the content so that the axis is at value (0..1; clamped with clamped movement). Runs any
    // pending layout first, so a list filled this frame scrolls to its real end.
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    void SetNormalizedPosition(Vector2 value);

    // Raised with the normalised position whenever the content moved.
    UiEvent<Vector2> onValueChanged;

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;

    const char* TypeName() const override { return "ScrollRect"; }
    void DumpFields(nlohmann::json& out) const override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool FrameUpdate(float dt) override;

  private:
    bool IsActive() const;
    // Canvas-space bounds of the viewport and of the content (content shorter than the viewport is
    // extended to it, the extension placed by the content's pivot).
    Rect ViewBounds() const;
    Rect ContentBounds() const;
    // How far the content (moved by delta, canvas units) must shift to stay within the clamping rule.
    Vector2 CalculateOffset(Vector2 delta) const;
    Vector2 ContentScale() const;
    void SetContentAnchoredPosition(Vector2 position);
    void SetNormalizedPosition(float value, int axis);

    WeakRef<RectTransform> contentRef, viewportRef;
    bool dragging = false;
    Vector2 pointerStart, contentStart, speed, previousPosition;
};

}  // namespace engine
