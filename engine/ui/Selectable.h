// The base of controls the pointer can press (Button, InputField): the interactable flag, the selection
// state and the colour-tint transition of a target graphic between the five state colours.
#pragma once

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/ui/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/WeakRef.h"

namespace engine {

class Graphic;

enum class Transition : std::uint8_t { None = 0, ColorTint = 1 };
enum class SelectionState : std::uint8_t {
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Selected = 3,
    Disabled = 4
};

// The tint of each state (multiplied by colorMultiplier) and how long a change fades, in seconds.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  public:
    explicit Selectable(RectTransform& owner) : Component(owner) {}

    // A control that is not interactable shows the disabled colour, takes no clicks and no focus, but
    // still catches the pointer (nothing behind it receives the press).
    bool interactable() const { return isInteractableFlag; }
    void SetInteractable(bool value);
    // Interactable, enabled and active.
    bool IsInteractable() const { return isInteractableFlag && isActiveAndEnabled(); }

    Transition transition() const { return mode; }
    void SetTransition(Transition value);
    // The graphic the tint applies to; without one, the first graphic on the node.
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* graphic);
    const ColorBlock& colors() const { return block; }
    void SetColors(const ColorBlock& value);

    SelectionState currentSelectionState() const;

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;

    void DumpFields(nlohmann::json& out) const override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    // Applies the current state's tint (at once, or fading over the block's fade duration).
    void UpdateVisual(bool instant);

    bool isPointerInside = false;
    bool isPointerDown = false;
    bool hasSelection = false;

  private:
    bool isInteractableFlag = true;
    Transition mode = Transition::ColorTint;
    WeakRef<Graphic> target;
    ColorBlock block;
};

}  // namespace engine
