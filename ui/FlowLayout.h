// Lays its children out like words in a paragraph: left to right at their preferred sizes, wrapping to a
// new row when the next child does not fit the group's width. Always left to right, packed from the
// top-left corner; the child alignment is not applied and children are never stretched or shrunk. A child
// wider than a whole row gets a row of its own and overflows it.
//
//   ┌ padding ─────────────────────┐
//   │ [word] [word] [longer word]  │   hSpacing between neighbours
//   │ [word] [word]                │   vSpacing between rows
//   └──────────────────────────────┘
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace tutor {

class FlowLayout : public engine::LayoutGroup {
  public:
    explicit FlowLayout(engine::RectTransform& owner) : engine::LayoutGroup(owner) {}

    // Horizontal gap between neighbours in a row (default 4) and vertical gap between rows (default 0).
    float hSpacing() const { return hGap; }
    void SetHSpacing(float value) { SetProperty(hGap, value); }
    float vSpacing() const { return vGap; }
    void SetVSpacing(float value) { SetProperty(vGap, value); }

    // Minimum width: the widest child plus padding; preferred width: every child and one spacing after
    // each, plus padding; never flexible.
    void CalculateLayoutInputHorizontal() override;
    // Both axes are placed in SetLayoutVertical, once the group's width is known.
    void SetLayoutHorizontal() override {}
    // Height of the rows at the current width, plus padding.
    void CalculateLayoutInputVertical() override;
    void SetLayoutVertical() override;

    const char* TypeName() const override { return "FlowLayout"; }
    void DumpFields(nlohmann::json& out) const override;

  private:
    // Walks the children row by row; places them when place is set. Returns the height of the rows.
    float Flow(bool place);

    float hGap = 4;
    float vGap = 0;
};

}  // namespace tutor
