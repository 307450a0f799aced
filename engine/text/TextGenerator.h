// Lays out a UTF-8 string left to right, one glyph per character: no shaping and no bidirectional
// reordering (Persian arrives already shaped and in visual order). Wraps at spaces when asked, breaking
// inside a word only when the word alone is wider than the line; places the lines by one of the nine
// alignments; reports the preferred width and height that the layout system asks for.
//
// Units: whatever the caller uses for `fontSize` and `rect` (canvas units in the UI); the draw list turns
// them into pixels. Coordinates are y up; `rect` is given by its bottom-left corner.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Rect.h"

namespace engine {

class Font;

enum class TextAnchor : std::uint8_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// The right (left) anchor of the same row for a left (right) one; every other anchor as it is.
constexpr TextAnchor RightAligned(TextAnchor a) {
    const int v = static_cast<int>(a);
    return v % 3 == 0 ? static_cast<TextAnchor>(v + 2) : a;
}
constexpr TextAnchor LeftAligned(TextAnchor a) {
    const int v = static_cast<int>(a);
    return v % 3 == 2 ? static_cast<TextAnchor>(v - 2) : a;
}

enum class HorizontalWrapMode : std::uint8_t { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : std::uint8_t { Truncate = 0, Overflow = 1 };

struct TextSettings {
    const Font* font = nullptr;
    float fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    // Truncate drops the lines that do not fit the rect's height, but always keeps the first line.
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;  // factor on the font's line height between baselines
    Rect rect;
};

// One character as placed: pen position on its baseline and its advance. Characters without a glyph are
// placed with advance 0; line feeds are not placed.
struct PlacedGlyph {
    char32_t character = 0;
    float x = 0, baseline = 0, advance = 0;
    std::uint32_t byteOffset = 0;  // where the character starts in the UTF-8 input
    std::uint32_t line = 0;
};

struct TextLine {
    std::uint32_t firstGlyph = 0, glyphCount = 0;
    std::uint32_t startByte = 0, endByte = 0;  // the input bytes of this line, break spaces included
    float x = 0;                               // left edge after alignment
    float width = 0;                           // without trailing spaces
    float top = 0, baseline = 0;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextLine> lines;  // at least one, also for an empty string
    float width = 0;              // widest line
    float height = 0;             // first line's height plus the spacing of each further line
};

class TextGenerator {
  public:
    // Lays out text into out (its buffers are reused; main thread, the font's atlases are not touched).
    static void Generate(std::string_view text, const TextSettings& settings, TextLayout& out);
    static TextLayout Generate(std::string_view text, const TextSettings& settings);

    // Width of the widest line when nothing wraps (line feeds still break).
    static float PreferredWidth(std::string_view text, const Font& font, float fontSize);
    // Height of the text wrapped (when settings ask for it) at settings.rect.width, ignoring truncation.
    static float PreferredHeight(std::string_view text, const TextSettings& settings);
};

}  // namespace engine
