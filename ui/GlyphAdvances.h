// What Persian line breaking needs from a font at one size and style: glyphs prepared for a text, then the
// horizontal advance of each character. `FontAdvances` serves it from the renderer's font; tests use a
// fixed-width fake.
#pragma once

#include <optional>
#include <string_view>

namespace tutor {

class GlyphAdvances {
  public:
    virtual ~GlyphAdvances() = default;

    // Makes sure every character of text has glyph information. Fonts that look glyphs up on demand
    // need nothing here.
    virtual void Prepare(std::u16string_view /*text*/) const {}
    // Advance of c in the renderer's units; nullopt when the font has no glyph information for it.
    virtual std::optional<float> Advance(char16_t c) const = 0;
};

}  // namespace tutor
