// Overrides the sizes a node reports to its layout group (priority 1, above images, texts and groups):
// each value below 0 is left to the other components. ignoreLayout takes the node out of its parent's
// layout altogether (an overlay border, a pinned icon).
#pragma once

#include "engine/ui/Component.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
  public:
    explicit LayoutElement(RectTransform& owner) : Component(owner) {}

    bool ignoreLayout() const override { return ignore; }
    void SetIgnoreLayout(bool value) { Set(ignore, value); }

    float minWidth() const override { return minW; }
    float minHeight() const override { return minH; }
    float preferredWidth() const override { return prefW; }
    float preferredHeight() const override { return prefH; }
    float flexibleWidth() const override { return flexW; }
    float flexibleHeight() const override { return flexH; }
    int layoutPriority() const override { return priority; }
    void SetMinWidth(float value) { Set(minW, value); }
    void SetMinHeight(float value) { Set(minH, value); }
    void SetPreferredWidth(float value) { Set(prefW, value); }
    void SetPreferredHeight(float value) { Set(prefH, value); }
    void SetFlexibleWidth(float value) { Set(flexW, value); }
    void SetFlexibleHeight(float value) { Set(flexH, value); }
    void SetLayoutPriority(int value) { Set(priority, value); }

    const char* TypeName() const override { return "LayoutElement"; }
    void DumpFields(nlohmann::json& out) const override;

  private:
    template <typename T>
    void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        SetLayoutDirty();
    }

    bool ignore = false;
    float minW = -1, minH = -1, prefW = -1, prefH = -1, flexW = -1, flexH = -1;
    int priority = 1;
};

}  // namespace engine
