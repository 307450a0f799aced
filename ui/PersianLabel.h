// The component on every label: holds the text in logical (typing) order and shows it through the text
// component on the same node. Persian text is shaped, put in visual order, right-aligned and broken into
// lines here (the renderer's own wrap is switched off for it); other text is shown as it is and
// left-aligned. Runs again when the text is assigned, when the component is enabled and when the label's
// width changes by half a unit or more. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/text/TextGenerator.h"
#include "engine/ui/Component.h"

namespace engine {
class Text;
}

namespace tutor {

class PersianLabel : public engine::Component {
  public:
    using engine::Component::Component;

    // Inner horizontal padding on each side, subtracted twice from the width before wrapping.
    float Padding = 0;
    // Never break Persian text into lines.
    bool NoWrap = false;
    // Keep a right alignment for left-to-right text.
    bool KeepAnchor = false;

    // The text component on this node, found on first use; nullptr when there is none.
    engine::Text* T();
    // The text in logical order as last assigned.
    const std::string& Value() const { return logical; }
    // The logical text wins over the shaped text of the node's Text component.
    const std::string* LogicalText() const override { return &logical; }
    // Assigns the text and refreshes at once, even when it is the same text as before.
    void SetValue(std::string_view value);
    // Shows the logical text on the text component (see the class comment).
    void Refresh();

    // Upper/middle/lower-left to the matching right anchor; every other anchor unchanged.
    static engine::TextAnchor Right(engine::TextAnchor anchor);
    // Upper/middle/lower-right to the matching left anchor; every other anchor unchanged.
    static engine::TextAnchor Left(engine::TextAnchor anchor);

    // Width change that triggers a new layout, narrowest width that wraps, slack before a single line is
    // wrapped, share of the width used as the wrap limit.
    static constexpr float WidthEpsilon = 0.5f;
    static constexpr float MinWrapWidth = 8;
    static constexpr float FitSlack = 1.5f;
    static constexpr float WrapShare = 0.96f;

    const char* TypeName() const override { return "PersianLabel"; }
    void DumpFields(nlohmann::json& out) const override;

  protected:
    void OnEnable() override { Refresh(); }
    void OnRectTransformDimensionsChange() override { Refresh(); }

  private:
    engine::Text* text = nullptr;
    bool textLooked = false;
    std::string logical;
    float lastWidth = -1;
    // Writing the text can make the layout resize the rect, which calls Refresh again.
    bool inRefresh = false;
};

}  // namespace tutor
