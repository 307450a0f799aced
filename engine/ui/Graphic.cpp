/*
 * Fades the tint from its current value to a target: CrossFadeColor sets up the fade, and
 * FrameUpdate advances it by the frame time until it returns false.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace engine {

void Graphic::CrossFadeColor(Color target, float duration) {
    if (duration <= 0) {
        tint = fadeTo = target;
        fading = false;
        return;
    }
    // Repeating the running fade's target must not restart its clock.
    if (fading && target == fadeTo) return;
    // Starting from the current tint avoids a jump when a fade is interrupted.
    fadeFrom = tint;
    fadeTo = target;
    fadeElapsed = 0;
    fadeDuration = duration;
    fading = true;
    StartFrameUpdates();
}

bool Graphic::FrameUpdate(float dt) {
    if (!fading) return false;
    fadeElapsed += dt;
    float t = std::clamp(fadeElapsed / fadeDuration, 0.0f, 1.0f);
    tint = Color::Lerp(fadeFrom, fadeTo, t);
    fading = t < 1;
    return fading;
}

void Graphic::DumpColor(nlohmann::json& out) const {
    out["color"] = color.ToHtmlRgba();
    if (!(tint == Color::White())) out["tint"] = tint.ToHtmlRgba();
    out["raycast"] = raycastTarget;
}

}  // namespace engine
