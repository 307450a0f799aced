// Platform input as the host queues it for the UI: pointer (mouse acts as touch), wheel, committed text,
// IME composition and editing keys (paste among them). Positions are screen pixels, origin bottom-left,
// y up.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Vector.h"
#include "engine/ui/EventHandlers.h"

namespace engine {

enum class InputKind : std::uint8_t {
    PointerDown = 0,
    PointerMove = 1,
    PointerUp = 2,
    PointerCancel = 3,
    Wheel = 4,        // delta: wheel notches, y positive away from the user
    TextInput = 5,    // text: committed UTF-8 text
    Composition = 6,  // text: the IME's uncommitted text (empty ends it); cursor: position in it
    KeyPress = 7,     // key
};

struct InputEvent {
    InputKind kind = InputKind::PointerMove;
    Vector2 position;  // pointer events and wheel
    Vector2 delta;     // wheel
    std::string text;
    int cursor = 0;
    Key key = Key::Enter;
    int pointerId = 0;
};

}  // namespace engine
