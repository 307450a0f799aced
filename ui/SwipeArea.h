// Turns a horizontal drag over its rectangle into a step: +1 ("next") when the finger moved left, −1
// ("previous") when it moved right. A drag counts when it is at least max(60 px, 15 % of the screen width)
// long and clearly more horizontal than vertical (|dx| ≥ 1.5 |dy|). Positions are screen pixels.
#pragma once

#include <functional>

#include "engine/math/Vector.h"
#include "engine/ui/Component.h"
#include "engine/ui/EventHandlers.h"

namespace tutor {

class SwipeArea : public engine::Component,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
  public:
    using engine::Component::Component;

    // Called with +1 or −1 for a recognised swipe; may be left empty.
    std::function<void(int)> OnSwipe;

    // The step for a drag from start to end on a screen screenWidth pixels wide: +1, −1, or 0 for none.
    static int Step(engine::Vector2 start, engine::Vector2 end, float screenWidth);

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;

    const char* TypeName() const override { return "SwipeArea"; }

  private:
    engine::Vector2 start;
};

}  // namespace tutor
