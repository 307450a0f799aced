// Sizes its own node to what the node's components report (min or preferred), per axis, with the
// anchors as they are: a list content that grows with its rows, a chip as wide as its text.
#pragma once

#include <cstdint>

#include "engine/ui/Component.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

enum class FitMode : std::uint8_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

class ContentSizeFitter : public Component, public ILayoutSelfController {
  public:
    explicit ContentSizeFitter(RectTransform& owner) : Component(owner) {}

    FitMode horizontalFit() const { return fitX; }
    FitMode verticalFit() const { return fitY; }
    void SetHorizontalFit(FitMode value);
    void SetVerticalFit(FitMode value);

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    // True while the fitter itself resizes its node (so the resize does not ask for another pass).
    bool isFitting() const { return fitting; }

    const char* TypeName() const override { return "ContentSizeFitter"; }
    void DumpFields(nlohmann::json& out) const override;

  protected:
    void OnRectTransformDimensionsChange() override;

  private:
    void Fit(int axis);

    FitMode fitX = FitMode::Unconstrained, fitY = FitMode::Unconstrained;
    bool fitting = false;
};

}  // namespace engine
