// A text label: a UTF-8 string laid out left to right in the node's rect by the UI's text engine (no
// shaping, no bidi: Persian arrives shaped and in visual order), drawn in the graphic's colour. Reports
// its unwrapped width as preferred width and its height wrapped at the current width as preferred height.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class Text : public Graphic, public ILayoutElement {
  public:
    explicit Text(RectTransform& owner);

    const std::string& text() const { return content; }
    const std::string* LogicalText() const override { return &content; }
    void SetText(std::string value);
    // The font; without one the text engine's default font is used.
    const FontPtr& font() const { return fontRef; }
    void SetFont(FontPtr value);
    // Canvas units per em.
    float fontSize() const { return size; }
    void SetFontSize(float value);
    HorizontalWrapMode horizontalOverflow() const { return wrapMode; }
    void SetHorizontalOverflow(HorizontalWrapMode value);
    // Factor on the font's line height between baselines.
    float lineSpacing() const { return spacing; }
    void SetLineSpacing(float value);

    TextAnchor alignment = TextAnchor::UpperLeft;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    // Shifts the drawn text left by offset canvas units and cuts it to the rect; single-line input fields
    // use it to keep the caret in view. 0 and false draw the text as laid out.
    void SetHorizontalScroll(float offset, bool clip);
    float horizontalScroll() const { return scrollOffset; }

    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }

    // The layout as drawn in the current rect, in the node's own space (cached until something changes).
    const TextLayout& Layout() const;
    // The font the text is measured and drawn with (may be null with a text engine that has no fonts).
    FontPtr ResolvedFont() const;
    // The generator settings for a rect of the node's own space.
    TextSettings Settings(const Rect& rect) const;

    void Draw(DrawContext& context) const override;
    const char* TypeName() const override { return "Text"; }
    void DumpFields(nlohmann::json& out) const override;

  private:
    void Changed();

    std::string content;
    FontPtr fontRef;
    float size = 14;
    HorizontalWrapMode wrapMode = HorizontalWrapMode::Wrap;
    float spacing = 1;
    float scrollOffset = 0;
    bool clipToRect = false;

    // Measurements are remembered per settings version (and width, for the height).
    std::uint64_t version = 1;
    mutable std::uint64_t widthVersion = 0;
    mutable float cachedWidth = 0;
    mutable std::uint64_t heightVersion = 0;
    mutable float heightForWidth = std::numeric_limits<float>::quiet_NaN();
    mutable float cachedHeight = 0;
    mutable std::uint64_t layoutVersion = 0;
    mutable Rect layoutRect;
    mutable TextAnchor layoutAlignment = TextAnchor::UpperLeft;
    mutable VerticalWrapMode layoutOverflow = VerticalWrapMode::Truncate;
    mutable TextLayout layout;
};

}  // namespace engine
