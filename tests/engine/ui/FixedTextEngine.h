// A text engine with fixed metrics for layout tests: every character is advancePerEm × font size wide
// and a line is linePerEm × font size tall; wraps greedily at spaces like the real generator.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/ui/TextEngine.h"
#include "engine/ui/Utf8Edit.h"

namespace engine::test {

// Lays text out by plain arithmetic on the font size, with no font loaded, so a test can work out
// expected positions by hand. Generate, PreferredWidth and PreferredHeight all start from Break,
// which decodes the UTF-8 text and splits it into lines. Generate then aligns those lines in the
// rectangle and places the glyphs, while the other two only measure. Nothing about the text is
// kept between calls. Vertical coordinates grow upwards, so the first line has the highest top.
class FixedTextEngine : public TextEngine {
  public:
    explicit FixedTextEngine(float advancePerEm = 0.5f, float linePerEm = 1.2f)
        : advancePerEm(advancePerEm), linePerEm(linePerEm) {}

    FontPtr DefaultFont() override { return nullptr; }

    void Generate(std::string_view text, const TextSettings& s, TextLayout& out) override {
        out.glyphs.clear();
        out.lines.clear();
        float advance = advancePerEm * s.fontSize, lineHeight = linePerEm * s.fontSize;
        for (const Line& line : Break(text, s)) {
            TextLine placed;
            placed.firstGlyph = std::uint32_t(out.glyphs.size());
            placed.glyphCount = std::uint32_t(line.chars.size());
            placed.width = line.width;
            // Added before its glyphs, because each glyph stores lines.size() - 1 as its line
            // index.
            out.lines.push_back(placed);
            for (auto [c, offset] : line.chars)
                out.glyphs.push_back({c, 0, 0, advance, offset, std::uint32_t(out.lines.size() - 1)});
        }
        float step = lineHeight * s.lineSpacing;
        // Break returns at least one line even for empty text, so size() - 1 cannot wrap round. At
        // font size 10, spacing 1 and the default metrics, three lines make 12 + 2 × 12 = 36.
        float block = lineHeight + float(out.lines.size() - 1) * step;
        // Relies on anchors numbered row by row from the upper left: value 5 gives row 1, column
        // 2, the middle right.
        int row = int(s.alignment) / 3, column = int(s.alignment) % 3;
        float top = row == 0   ? s.rect.yMax()
                    : row == 1 ? s.rect.yMax() - (s.rect.height - block) / 2
                               : s.rect.y + block;
        out.width = 0;
        for (std::size_t i = 0; i < out.lines.size(); ++i) {
            TextLine& line = out.lines[i];
            line.top = top - float(i) * step;
            line.baseline = line.top - lineHeight * 0.8f;
            line.x = column == 0   ? s.rect.x
                     : column == 1 ? s.rect.x + (s.rect.width - line.width) / 2
                                   : s.rect.xMax() - line.width;
            for (std::uint32_t g = 0; g < line.glyphCount; ++g) {
                PlacedGlyph& glyph = out.glyphs[line.firstGlyph + g];
                glyph.x = line.x + float(g) * advance;
                glyph.baseline = line.baseline;
            }
            out.width = std::max(out.width, line.width);
        }
        out.height = block;
    }

    float PreferredWidth(std::string_view text, const TextSettings& s) override {
        // With wrapping off, only line breaks in the text end a line, and the rectangle's width
        // plays no part.
        TextSettings unwrapped = s;
        unwrapped.horizontalOverflow = HorizontalWrapMode::Overflow;
        float widest = 0;
        for (const Line& line : Break(text, unwrapped))
            widest = std::max(widest, line.width);
        return widest;
    }

    float PreferredHeight(std::string_view text, const TextSettings& s) override {
        float lineHeight = linePerEm * s.fontSize;
        return lineHeight + float(Break(text, s).size() - 1) * lineHeight * s.lineSpacing;
    }

  private:
    struct Line {
        std::vector<std::pair<char32_t, std::uint32_t>> chars;
        float width = 0;  // without trailing spaces
    };

    std::vector<Line> Break(std::string_view text, const TextSettings& s) const {
        float advance = advancePerEm * s.fontSize;
        bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
        std::vector<Line> lines(1);
        // Trailing spaces keep their glyphs but add no width, so they do not shift centred or
        // right-aligned lines. A line of spaces alone measures 0.
        auto ink = [&](const Line& line) {
            std::size_t n = line.chars.size();
            while (n > 0 && line.chars[n - 1].first == U' ')
                --n;
            return float(n) * advance;
        };
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Taken before Decode moves pos on, so it is the byte where the character starts.
            auto offset = std::uint32_t(pos);
            char32_t c = Utf8Edit::Decode(text, pos);
            // The line break itself gets no glyph; one at the end of the text still opens an empty
            // last line.
            if (c == U'\n') {
                lines.back().width = ink(lines.back());
                lines.emplace_back();
                continue;
            }
            Line& line = lines.back();
            // Spaces never cause a wrap and may hang past the edge, and an empty line accepts any
            // character, however narrow the rectangle. The small tolerance lets an exact fit stay:
            // at 5 per character in 60 units, the 12th character fits and the 13th wraps.
            if (wrap && c != U' ' && !line.chars.empty() &&
                float(line.chars.size() + 1) * advance > s.rect.width + 1e-3f) {
                // Break after the last space of the line, or before this character in a long word.
                auto space = std::find_if(line.chars.rbegin(), line.chars.rend(),
                                          [](auto& p) { return p.first == U' '; });
                Line next;
                if (space != line.chars.rend()) {
                    auto cut = space.base();
                    next.chars.assign(cut, line.chars.end());
                    line.chars.erase(cut, line.chars.end());
                }
                // Measured before push_back, which may reallocate the vector and leave this
                // reference dangling; the append below therefore asks for lines.back() again.
                line.width = ink(line);
                lines.push_back(std::move(next));
            }
            lines.back().chars.emplace_back(c, offset);
        }
        lines.back().width = ink(lines.back());
        return lines;
    }

    float advancePerEm, linePerEm;
};

}  // namespace engine::test
