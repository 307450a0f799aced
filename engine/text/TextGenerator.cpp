/*
 * Turns UTF-8 text into positioned glyphs in two passes. BreakLines decodes characters, sums font
 * advances and records lines as consecutive glyph ranges; Generate then drops lines that do not
 * fit, aligns the block in the rect and walks each line's advances to set pen positions. The
 * preferred sizes are measured without placing: the width in an unwrapped loop over the same
 * decoder, the height by counting BreakLines' lines.
 */
#include "engine/text/TextGenerator.h"

#include <algorithm>

#include "engine/text/Font.h"

namespace engine {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Reads one character at text[pos] and moves pos past it; malformed sequences read as U+FFFD, one byte
// at a time, so every input lays out.
char32_t NextChar(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // Bytes 0x80..0xC1 cannot start a character and get length 0. Bytes above 0xF4 come out as 3,
    // so the next check rejects them by value, along with sequences cut off by the end of the
    // text.
    int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || pos + length > text.size()) {
        ++pos;
        return Replacement;
    }
    // Keeps the lead's payload bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return Replacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Smallest value that needs each length; anything below is an overlong form. E0 80 80 decodes
    // to 0, below 0x800, and reads as three replacements.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return Replacement;
    }
    pos += length;
    return c;
}

bool IsBreakSpace(char32_t c) {
    return c == U' ';
}

// A small tolerance so that a width set to a text's own preferred width never wraps it.
float Tolerance(float fontSize) {
    return 1e-4f * std::max(1.0f, fontSize);
}

// Greedy line breaking into out.glyphs / out.lines; positions are filled in afterwards.
void BreakLines(std::string_view text, const Font& font, float fontSize, bool wrap, float maxWidth,
                TextLayout& out) {
    out.glyphs.clear();
    out.lines.clear();
    float limit = maxWidth + Tolerance(fontSize);

    std::uint32_t lineStart = 0;      // first glyph of the current line
    std::uint32_t lineStartByte = 0;  // first byte of the current line
    float pen = 0;                    // width of the line so far, trailing spaces included
    float inkWidth = 0;               // width up to the end of the last non-space character
    bool hasInk = false;              // the line holds a non-space character
    std::int64_t breakAt = -1;        // glyph that would start the next line when wrapping at a space
    float widthBeforeBreak = 0;

    auto emit = [&](std::uint32_t end, std::uint32_t endByte, float width) {
        TextLine line;
        line.firstGlyph = lineStart;
        line.glyphCount = end - lineStart;
        line.startByte = lineStartByte;
        line.endByte = endByte;
        line.width = width;
        for (std::uint32_t i = lineStart; i < end; ++i)
            out.glyphs[i].line = std::uint32_t(out.lines.size());
        out.lines.push_back(line);
        lineStart = end;
        lineStartByte = endByte;
    };
    // Rebuilds the line state from the glyphs carried over to the new line. Setting inkWidth to
    // pen is right because these are at most the start of one word, without spaces.
    auto restartFrom = [&](std::uint32_t first) {
        pen = 0;
        hasInk = false;
        for (std::uint32_t i = first; i < out.glyphs.size(); ++i) {
            pen += out.glyphs[i].advance;
            if (!IsBreakSpace(out.glyphs[i].character)) hasInk = true;
        }
        inkWidth = pen;
        breakAt = -1;
    };

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::uint32_t offset = std::uint32_t(pos);
        char32_t c = NextChar(text, pos);
        if (c == U'\r') continue;
        if (c == U'\n') {
            // pos is already past the line feed, so that byte belongs to the line it ends. A
            // trailing line feed leaves an empty last line.
            emit(std::uint32_t(out.glyphs.size()), std::uint32_t(pos), inkWidth);
            restartFrom(lineStart);
            continue;
        }
        float advance = font.Advance(c, fontSize).value_or(0.0f);
        if (IsBreakSpace(c)) {
            out.glyphs.push_back({c, 0, 0, advance, offset, 0});
            pen += advance;
            continue;
        }
        std::uint32_t index = std::uint32_t(out.glyphs.size());
        // Leading spaces offer no break, since hasInk is still false.
        if (hasInk && index > lineStart && IsBreakSpace(out.glyphs[index - 1].character)) {
            breakAt = index;
            widthBeforeBreak = inkWidth;
        }
        if (wrap) {
            // With advances of 10 and a width of 45, "ab cd" overflows at d (40 + 10): the line
            // closes before c with width 20, c is carried over and d follows it. The loop repeats
            // because the carried part may still be too wide with the new character; breakAt is
            // then -1 and the word is split. A glyph wider than the limit is still placed, as
            // index equals lineStart.
            while (index > lineStart && pen + advance > limit) {
                if (breakAt > std::int64_t(lineStart)) {
                    auto first = std::uint32_t(breakAt);
                    // When the break falls right before the current character, its glyph is not
                    // stored yet, so the decoder's offset is used.
                    emit(first, first < index ? out.glyphs[first].byteOffset : offset, widthBeforeBreak);
                } else {
                    // One word wider than the line: break inside it.
                    emit(index, offset, inkWidth);
                }
                restartFrom(lineStart);
            }
        }
        out.glyphs.push_back({c, 0, 0, advance, offset, 0});
        pen += advance;
        inkWidth = pen;
        hasInk = true;
    }
    // Runs for empty text too, so there is at least one line; callers subtract 1 from the count.
    emit(std::uint32_t(out.glyphs.size()), std::uint32_t(text.size()), inkWidth);
}

}  // namespace

void TextGenerator::Generate(std::string_view text, const TextSettings& s, TextLayout& out) {
    out.glyphs.clear();
    out.lines.clear();
    out.width = out.height = 0;
    if (s.font == nullptr) {
        out.lines.push_back({});
        return;
    }
    bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    BreakLines(text, *s.font, s.fontSize, wrap, s.rect.width, out);

    FontMetrics metrics = s.font->Metrics(s.fontSize);
    float lineHeight = metrics.lineHeight;
    float step = lineHeight * s.lineSpacing;

    std::size_t kept = out.lines.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        float room = s.rect.height + Tolerance(s.fontSize);
        kept = 1;
        // Line height 20, spacing 1 and a rect height of 50 keep two lines: 20 + 20 fits, 40 + 20
        // does not.
        while (kept < out.lines.size() && float(kept) * step + lineHeight <= room)
            ++kept;
        if (kept < out.lines.size()) {
            // Glyphs are cut first because this reads lines[kept], which the next resize removes.
            out.glyphs.resize(out.lines[kept].firstGlyph);
            out.lines.resize(kept);
        }
    }
    float blockHeight = lineHeight + float(kept - 1) * step;

    int anchor = static_cast<int>(s.alignment);
    int column = anchor % 3, row = anchor / 3;
    // y points up: a block 40 tall, centred in a rect from 0 to 100, has its top at 70. One taller
    // than the rect spills equally above and below.
    float blockTop = row == 0   ? s.rect.yMax()
                     : row == 1 ? s.rect.yMax() - (s.rect.height - blockHeight) / 2
                                : s.rect.y + blockHeight;
    // The font's line gap is shared above and below the glyphs.
    float baselineDrop = (lineHeight - metrics.ascent - metrics.descent) / 2 + metrics.ascent;

    float widest = 0;
    for (std::size_t i = 0; i < out.lines.size(); ++i) {
        TextLine& line = out.lines[i];
        line.top = blockTop - float(i) * step;
        line.baseline = line.top - baselineDrop;
        // The width excludes trailing spaces, so in a right-aligned line they lie beyond the right
        // edge.
        line.x = column == 0   ? s.rect.x
                 : column == 1 ? s.rect.x + (s.rect.width - line.width) / 2
                               : s.rect.xMax() - line.width;
        float pen = line.x;
        for (std::uint32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
            out.glyphs[g].x = pen;
            out.glyphs[g].baseline = line.baseline;
            pen += out.glyphs[g].advance;
        }
        widest = std::max(widest, line.width);
    }
    out.width = widest;
    out.height = blockHeight;
}

TextLayout TextGenerator::Generate(std::string_view text, const TextSettings& settings) {
    TextLayout layout;
    Generate(text, settings, layout);
    return layout;
}

float TextGenerator::PreferredWidth(std::string_view text, const Font& font, float fontSize) {
    float widest = 0, pen = 0, ink = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = NextChar(text, pos);
        if (c == U'\r') continue;
        if (c == U'\n') {
            widest = std::max(widest, ink);
            pen = ink = 0;
            continue;
        }
        pen += font.Advance(c, fontSize).value_or(0.0f);
        // Spaces count only once a visible character follows them, as in BreakLines.
        if (!IsBreakSpace(c)) ink = pen;
    }
    return std::max(widest, ink);
}

float TextGenerator::PreferredHeight(std::string_view text, const TextSettings& settings) {
    if (settings.font == nullptr) return 0;
    thread_local TextLayout scratch;
    BreakLines(text, *settings.font, settings.fontSize,
               settings.horizontalOverflow == HorizontalWrapMode::Wrap, settings.rect.width, scratch);
    float lineHeight = settings.font->Metrics(settings.fontSize).lineHeight;
    return lineHeight + float(scratch.lines.size() - 1) * lineHeight * settings.lineSpacing;
}

}  // namespace engine
