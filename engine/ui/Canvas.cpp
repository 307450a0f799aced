/*
 * Computes how many screen pixels one canvas unit covers and sizes a root canvas's rect to the
 * screen in those units. Resize does the work: the constructor feeds it the system's screen size,
 * and both scaler setters rerun it with the stored one. A canvas under a parent updates its scale
 * but leaves its rect alone.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

Canvas::Canvas(RectTransform& owner) : Component(owner) {
    Resize(system().screenWidth(), system().screenHeight());
}

void Canvas::SetReferenceResolution(Vector2 value) {
    reference = value;
    Resize(screenW, screenH);
}

void Canvas::SetMatchWidthOrHeight(float value) {
    match = std::clamp(value, 0.0f, 1.0f);
    Resize(screenW, screenH);
}

Vector2 Canvas::size() const {
    return {float(screenW) / scale, float(screenH) / scale};
}

void Canvas::Resize(int screenWidth, int screenHeight) {
    screenW = std::max(screenWidth, 1);
    screenH = std::max(screenHeight, 1);
    float logWidth = std::log2(float(screenW) / std::max(reference.x, 1.0f));
    float logHeight = std::log2(float(screenH) / std::max(reference.y, 1.0f));
    // A 1080 × 1920 screen with reference 360 × 800 gives 3 at match 0 and 2.4 at match 1.
    scale = std::max(std::exp2(logWidth + (logHeight - logWidth) * match), 1e-4f);
    // Only a root canvas owns its geometry: the canvas rect spans the screen with its lower-left corner
    // at the canvas origin.
    RectTransform& rect = rectTransform();
    if (rect.parent()) return;
    Vector2 units = size();
    rect.SetAnchors(Vector2::Zero(), Vector2::Zero());
    rect.SetPivot({0.5f, 0.5f});
    rect.SetSizeDelta(units);
    rect.SetAnchoredPosition(units * 0.5f);
}

void Canvas::DumpFields(nlohmann::json& out) const {
    out["scale_factor"] = scale;
    out["reference_resolution"] = {reference.x, reference.y};
    out["match_width_or_height"] = match;
}

}  // namespace engine
