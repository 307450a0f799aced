#include "ui/SwipeArea.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UiSystem.h"

namespace tutor {

int SwipeArea::Step(engine::Vector2 from, engine::Vector2 to, float screenWidth) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float threshold = std::max(60.0f, 0.15f * screenWidth);
    if (std::abs(dx) < threshold || std::abs(dx) < 1.5f * std::abs(dy)) return 0;
    return dx < 0 ? +1 : -1;
}

void SwipeArea::OnBeginDrag(engine::PointerEventData& data) {
    start = data.position;
}

// Only the end point matters; implemented so that the drag is delivered to this object.
void SwipeArea::OnDrag(engine::PointerEventData&) {}

void SwipeArea::OnEndDrag(engine::PointerEventData& data) {
    const int step = Step(start, data.position, static_cast<float>(system().screenWidth()));
    if (step != 0 && OnSwipe) OnSwipe(step);
}

}  // namespace tutor
