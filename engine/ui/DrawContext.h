// What a component's Draw receives: the frame's draw list and where its node sits on the screen.
#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace engine {

class DrawList;

struct DrawContext {
    DrawList& list;
    float canvasScale = 1;  // screen pixels per canvas unit
    Vector2 worldOffset;    // the node's local origin (its pivot) in canvas units
    Vector2 worldScale{1, 1};

    // A point / rectangle of the node's local space in screen pixels.
    Vector2 ToPixels(Vector2 local) const {
        return {(worldOffset.x + worldScale.x * local.x) * canvasScale,
                (worldOffset.y + worldScale.y * local.y) * canvasScale};
    }
    Rect ToPixels(const Rect& local) const {
        Vector2 p = ToPixels(Vector2{local.x, local.y});
        return {p.x, p.y, local.width * worldScale.x * canvasScale,
                local.height * worldScale.y * canvasScale};
    }
    // Screen pixels per local unit along x (text is drawn with uniform scale).
    float PixelsPerUnit() const { return canvasScale * worldScale.x; }
};

}  // namespace engine
