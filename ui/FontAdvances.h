// Per-character advances of an engine font at one size, for Persian measuring and line breaking. The
// engine's text renderer has no synthetic styles, so the size is all that matters.
#pragma once

#include "engine/text/Font.h"
#include "ui/GlyphAdvances.h"

namespace tutor {

class FontAdvances : public GlyphAdvances {
  public:
    // Keeps a reference: the font must outlive this object.
    FontAdvances(const engine::Font& font, float size) : font(font), size(size) {}

    std::optional<float> Advance(char16_t c) const override { return font.Advance(c, size); }

  private:
    const engine::Font& font;
    float size;
};

}  // namespace tutor
