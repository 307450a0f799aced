/*
 * Turns pointer and selection callbacks into one of five states and fades the target graphic to
 * that state's colour. The callbacks set three flags, currentSelectionState ranks them, and
 * UpdateVisual applies the result, so a flag has to change before UpdateVisual is called.
 * Selection is requested from the event system through SetSelected, and hasSelection follows from
 * OnSelect and OnDeselect.
 */
#include "engine/ui/Selectable.h"

#include <nlohmann/json.hpp>

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Selectable::SetInteractable(bool value) {
    if (value == isInteractableFlag) return;
    isInteractableFlag = value;
    // The flag is already false here, so a state worked out during the deselection is Disabled.
    if (!value && hasSelection) system().Events().SetSelected(nullptr);
    UpdateVisual(false);
}

void Selectable::SetTransition(Transition value) {
    if (value == mode) return;
    // Must come before mode changes, because UpdateVisual does nothing under None and the last
    // tint would stay.
    if (value == Transition::None)
        if (Graphic* g = targetGraphic()) g->CrossFadeColor(Color::White(), 0);
    mode = value;
    UpdateVisual(true);
}

Graphic* Selectable::targetGraphic() const {
    if (Graphic* g = target.Get()) return g;
    return rectTransform().GetComponent<Graphic>();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    target = graphic;
    UpdateVisual(true);
}

void Selectable::SetColors(const ColorBlock& value) {
    if (value == block) return;
    block = value;
    UpdateVisual(false);
}

SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    // Dragging off a held control shows Selected, as the press selected it, and moving back shows
    // Pressed again.
    if (isPointerDown && isPointerInside) return SelectionState::Pressed;
    if (hasSelection) return SelectionState::Selected;
    if (isPointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::UpdateVisual(bool instant) {
    if (mode != Transition::ColorTint) return;
    Graphic* graphic = targetGraphic();
    if (!graphic) return;
    Color tint;
    switch (currentSelectionState()) {
        case SelectionState::Normal:
            tint = block.normalColor;
            break;
        case SelectionState::Highlighted:
            tint = block.highlightedColor;
            break;
        case SelectionState::Pressed:
            tint = block.pressedColor;
            break;
        case SelectionState::Selected:
            tint = block.selectedColor;
            break;
        case SelectionState::Disabled:
            tint = block.disabledColor;
            break;
    }
    // Alpha is multiplied too: a multiplier of 0.5 turns the default disabled alpha of 0.5 into
    // 0.25.
    Color multiplied{tint.r * block.colorMultiplier, tint.g * block.colorMultiplier,
                     tint.b * block.colorMultiplier, tint.a * block.colorMultiplier};
    graphic->CrossFadeColor(multiplied, instant ? 0 : block.fadeDuration);
}

void Selectable::OnEnable() {
    UpdateVisual(true);
}

void Selectable::OnDisable() {
    isPointerInside = isPointerDown = hasSelection = false;
    if (mode == Transition::ColorTint)
        if (Graphic* g = targetGraphic()) g->CrossFadeColor(Color::White(), 0);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    system().Events().SetSelected(&rectTransform());
    isPointerDown = true;
    UpdateVisual(false);
}

// Not guarded by IsInteractable, so a press is also cleared when the control was switched off in
// the meantime.
void Selectable::OnPointerUp(PointerEventData&) {
    isPointerDown = false;
    UpdateVisual(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside = true;
    UpdateVisual(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    isPointerInside = false;
    UpdateVisual(false);
}

void Selectable::OnSelect() {
    hasSelection = true;
    UpdateVisual(false);
}

void Selectable::OnDeselect() {
    hasSelection = false;
    UpdateVisual(false);
}

void Selectable::DumpFields(nlohmann::json& out) const {
    // This is the control's own flag; it can be true while state is 4 because the node is
    // inactive.
    out["interactable"] = isInteractableFlag;
    out["state"] = int(currentSelectionState());
}

}  // namespace engine
