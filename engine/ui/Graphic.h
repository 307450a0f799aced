// The base of components that draw (Image, Text): a colour, whether the pointer can hit it, and the tint
// that selectables fade to on press, hover and disable. What is drawn is colour × tint.
#pragma once

#include "engine/math/Color.h"
#include "engine/ui/Component.h"

namespace engine {

class Graphic : public Component {
  public:
    explicit Graphic(RectTransform& owner) : Component(owner) {}

    Color color = Color::White();
    // Hit by the event system's raycast (anywhere in its rect, whatever the colour's alpha).
    bool raycastTarget = true;

    // Fades the tint to target over duration seconds (0: at once).
    void CrossFadeColor(Color target, float duration);
    Color tintColor() const { return tint; }
    Color drawColor() const { return color * tint; }

  protected:
    bool FrameUpdate(float dt) override;
    void DumpColor(nlohmann::json& out) const;

  private:
    Color tint = Color::White();
    Color fadeFrom = Color::White(), fadeTo = Color::White();
    float fadeElapsed = 0, fadeDuration = 0;
    bool fading = false;
};

}  // namespace engine
