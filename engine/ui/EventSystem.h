// Routes the host's input to the UI: pointer presses, moves and releases (with click and drag rules),
// the scroll wheel, and keyboard / input-method text for the selected object. One per UiSystem
// (UiSystem::Events()); main thread only.
//
// The host calls these as its events arrive, in the input step of the frame. Positions are screen pixels
// with the origin at the bottom-left and y up; a pointer id is any integer the host keeps stable for one
// finger (or the mouse) from its down to its up.
//
// Rules: a press goes to the topmost raycast target under the pointer (children of a mask count only
// inside the mask) and from there up to the first object that handles it; a drag begins once the pointer
// has moved pixelDragThreshold pixels from where it went down, and cancels the press (no click); a click
// is a down and an up on the same object without a drag; the wheel goes to the scroll handler under the
// pointer. Objects being destroyed receive nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/WeakRef.h"

namespace engine {

class UiSystem;
class RectTransform;

class EventSystem {
  public:
    explicit EventSystem(UiSystem& ui);
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // Pointer input, screen pixels. A down for a pointer that is already down first releases it.
    void PointerDown(int pointerId, Vector2 position);
    void PointerMove(int pointerId, Vector2 position);
    void PointerUp(int pointerId, Vector2 position);
    // Ends a press without a click (touch cancelled, window lost focus); a running drag ends there.
    void PointerCancel(int pointerId);
    // Wheel: delta in notches, +y away from the user (content moves down to show what is above).
    void Scroll(Vector2 position, Vector2 delta);

    // Keyboard and input method, for the selected object (ignored when it takes no text).
    void TextInput(std::string_view utf8);
    void Composition(std::string_view utf8, int cursor);
    void KeyPress(Key key);

    // Where pasted text comes from (the host's clipboard). Without a source a paste inserts nothing.
    void SetClipboardSource(std::function<std::string()> source) { clipboard = std::move(source); }
    std::string ClipboardText() const;

    // True while the selected object takes text: the host should enable its text input / keyboard.
    bool WantsTextInput() const;
    // Pixel rectangle of the selected text field (for placing the input method's window).
    std::optional<Rect> TextInputRect() const;

    // The selected object (a focused input field, the last pressed button); selecting sends deselect to
    // the old one and select to the new one.
    RectTransform* selected() const { return selectedObject.Get(); }
    void SetSelected(RectTransform* object);

    // Topmost raycast target under a screen position, or nullptr.
    RectTransform* Raycast(Vector2 position) const;
    bool IsPointerDown(int pointerId) const;

    float pixelDragThreshold = 10;  // pixels

  private:
    struct Pointer {
        int id = 0;
        PointerEventData data;
        WeakRef<RectTransform> press, drag;
        std::vector<WeakRef<RectTransform>> hovered;  // the hit and its parents that got an enter
        bool eligibleForClick = false;
    };
    Pointer* Find(int pointerId);
    void Release(Pointer& pointer, bool allowClick);
    void UpdateHover(Pointer& pointer, RectTransform* hit);
    void Forget(int pointerId);

    UiSystem& ui;
    std::vector<Pointer> pointers;
    WeakRef<RectTransform> selectedObject;
    std::function<std::string()> clipboard;
    bool selecting = false;
};

}  // namespace engine
