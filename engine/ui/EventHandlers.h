// What the event system hands to components: the pointer record and the handler interfaces a component
// implements to receive pointer, drag, scroll, selection and text events.
//
// Positions are screen pixels with the origin at the bottom-left of the screen and y up (the host flips
// its window system's y). Components convert to canvas units with UiSystem::ScreenToCanvas.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/math/Vector.h"

namespace engine {

class RectTransform;

// One pointer (a finger, or the mouse acting as one) as it moves through a press.
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;       // now, pixels
    Vector2 delta;          // since the previous event of this pointer, pixels
    Vector2 pressPosition;  // where the press began, pixels
    Vector2 scrollDelta;    // wheel notches; +y = away from the user (scroll up), +x = right
    bool dragging = false;
    RectTransform* pointerEnter = nullptr;  // topmost raycast target under the pointer (may be null)
    RectTransform* pointerPress = nullptr;  // the object that received the down (null once a drag began)
    RectTransform* pointerDrag = nullptr;   // the object that receives the drag events
};

// Editing keys that the host forwards to the focused text field.
enum class Key : std::uint8_t {
    Backspace = 0,
    Delete = 1,
    Left = 2,
    Right = 3,
    Home = 4,
    End = 5,
    Enter = 6,
    Paste = 7,  // the host maps its paste shortcut here; the text comes from the clipboard source
    Escape = 8,
    Tab = 9,
};

// Each event goes to the first object, from the raycast hit up through its parents, that has an active and
// enabled component implementing the interface; every such component on that object receives it.

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};

// Sent to the object that received the down, wherever the pointer is released.
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};

// A down and an up on the same object without a drag in between.
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};

// The pointer came over / left the object or one of its children (during a press: touch has no hover).
class IPointerEnterHandler {
  public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& data) = 0;
};

class IPointerExitHandler {
  public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& data) = 0;
};

// At the down, to the object that would receive a drag (a scroll view stops its fling here).
class IInitializePotentialDragHandler {
  public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& data) = 0;
};

// A drag begins once the pointer has moved the drag threshold (10 pixels) away from the press position.
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};

class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};

class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};

// The scroll wheel over the object.
class IScrollHandler {
  public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& data) = 0;
};

// The event system's selected object changed to / away from this object.
class ISelectHandler {
  public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};

class IDeselectHandler {
  public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

// Text from the keyboard or the input method, delivered to the selected object.
class ITextInputHandler {
  public:
    virtual ~ITextInputHandler() = default;
    // Committed text (UTF-8, one or more characters).
    virtual void OnTextInput(std::string_view text) = 0;
    // The input method's uncommitted text and the cursor in it (characters); empty text ends composing.
    virtual void OnComposition(std::string_view text, int cursor) = 0;
    virtual void OnKey(Key key) = 0;
    // Wants the host's text input (on-screen keyboard, input method) while selected.
    virtual bool WantsTextInput() const = 0;
};

}  // namespace engine
