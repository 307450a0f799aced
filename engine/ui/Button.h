// A pressable control: a click (a down and an up on it without a drag) raises onClick when the button is
// interactable. Colour feedback comes from Selectable.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
  public:
    explicit Button(RectTransform& owner) : Selectable(owner) {}

    UiEvent<> onClick;

    void OnPointerClick(PointerEventData& data) override;
    // Raises onClick as a click would (automation, keyboard activation); nothing when not interactable.
    void Press();

    const char* TypeName() const override { return "Button"; }
};

}  // namespace engine
