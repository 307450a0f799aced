// The component at the root of a drawn UI tree: it sizes its node to the screen in canvas units and
// carries the scaler. With the default reference of 360 × 800 matched on width, one canvas unit is the
// screen width divided by 360, whatever the screen's height.
#pragma once

#include "engine/math/Vector.h"
#include "engine/ui/Component.h"

namespace engine {

class Canvas : public Component {
  public:
    explicit Canvas(RectTransform& owner);

    // Scaler: the scale is 2^lerp(log2(screen w / ref w), log2(screen h / ref h), matchWidthOrHeight).
    Vector2 referenceResolution() const { return reference; }
    float matchWidthOrHeight() const { return match; }
    void SetReferenceResolution(Vector2 value);
    void SetMatchWidthOrHeight(float value);
    // Canvases draw in ascending order (creation order among equals); higher ones are hit first.
    int sortingOrder = 0;

    // Screen pixels per canvas unit.
    float scaleFactor() const { return scale; }
    // The canvas's size in canvas units.
    Vector2 size() const;
    Vector2 ScreenToCanvas(Vector2 pixels) const { return pixels / scale; }
    Vector2 CanvasToScreen(Vector2 units) const { return units * scale; }

    const char* TypeName() const override { return "Canvas"; }
    void DumpFields(nlohmann::json& out) const override;

  private:
    friend class UiSystem;
    void Resize(int screenWidth, int screenHeight);

    Vector2 reference{360, 800};
    float match = 0;
    float scale = 1;
    int screenW = 0, screenH = 0;
};

}  // namespace engine
