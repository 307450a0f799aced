// What Persian line breaking needs from a font at one size and style: glyphs prepared for a text, then the
// horizontal advance of each character. The renderer's font implements it; tests use a fixed-width fake.
#pragma once

#include <optional>
#include <string_view>

namespace tutor {

class GlyphAdvances {
  public:
    virtual ~GlyphAdvances() = default;

    // Makes sure every character of text has glyph information (rasterised or at least measured).
    virtual void Prepare(std::u16string_view text) const = 0;
    // Advance of c in the renderer's units; nullopt when the font has no glyph information for it.
    virtual std::optional<float> Advance(char16_t c) const = 0;
};

}  // namespace tutor
