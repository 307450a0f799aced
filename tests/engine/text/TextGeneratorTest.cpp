// Text layout with the real Vazirmatn font: wrapping, line feeds, the nine alignments, line spacing,
// vertical truncation, preferred sizes and malformed UTF-8.
#include "engine/text/TextGenerator.h"

#include <gtest/gtest.h>

#include "engine/text/Font.h"
#include "tests/engine/text/FontFixture.h"

namespace engine {
namespace {

using test::Regular;

// The tests lay text out in a rectangle and compare the resulting lines and glyphs with positions
// computed from the font's own advances and metrics, so no pixel values are written down. Settings
// builds the common input, which a test then adjusts before calling Generate; Width and LineHeight
// supply the expected measures, and Lines turns byte ranges back into strings. The y axis points
// up: a line's top is above its baseline, and later lines have smaller values. PreferredWidth and
// PreferredHeight must agree with what Generate produces.
constexpr float Size = 20;

// Wrap limits are built from this measure, so a case such as "just too narrow for three words"
// stays true whatever the glyph widths are.
float Width(std::string_view text) {
    return TextGenerator::PreferredWidth(text, Regular(), Size);
}
float LineHeight() {
    return Regular().Metrics(Size).lineHeight;
}

// Vertical overflow is on by default, so a rectangle that is too low drops no lines unless a test
// asks for truncation.
TextSettings Settings(Rect rect, HorizontalWrapMode wrap = HorizontalWrapMode::Wrap) {
    TextSettings s;
    s.font = &Regular();
    s.fontSize = Size;
    s.rect = rect;
    s.horizontalOverflow = wrap;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return s;
}

// The byte offsets refer to the text that was laid out, so the caller must pass that same text
// here.
std::vector<std::string> Lines(std::string_view text, const TextLayout& layout) {
    std::vector<std::string> out;
    for (const TextLine& line : layout.lines) {
        std::string part(text.substr(line.startByte, line.endByte - line.startByte));
        // A line's range may still hold the spaces and the line feed it ended on; they are removed
        // so that the expected strings list just the visible part.
        while (!part.empty() && (part.back() == ' ' || part.back() == '\n'))
            part.pop_back();
        out.push_back(part);
    }
    return out;
}

TEST(TextGeneratorTest, PlacesCharactersLeftToRightByTheirAdvances) {
    // Each presentation form takes three bytes in UTF-8, which is why the byte offsets below go 0,
    // 1, 2, 3, 6 while the glyph index goes up by one.
    std::string text = "Hi \xef\xba\xb3\xef\xbb\xbc";  // "Hi " then two presentation forms
    TextLayout layout = TextGenerator::Generate(text, Settings({10, 0, 500, 100}));
    ASSERT_EQ(layout.glyphs.size(), 5u);
    // The pen starts at the rectangle's left edge, so that 10 is taken off again when the layout's
    // width is checked.
    float pen = 10;
    std::vector<char32_t> expected = {U'H', U'i', U' ', U'\uFEB3', U'\uFEFC'};
    std::vector<std::uint32_t> offsets = {0, 1, 2, 3, 6};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.glyphs[i].character, expected[i]);
        EXPECT_EQ(layout.glyphs[i].byteOffset, offsets[i]);
        EXPECT_FLOAT_EQ(layout.glyphs[i].x, pen);
        EXPECT_FLOAT_EQ(layout.glyphs[i].advance, *Regular().Advance(expected[i], Size));
        pen += layout.glyphs[i].advance;
    }
    EXPECT_NEAR(layout.width, pen - 10, 1e-3f);
    EXPECT_NEAR(layout.height, LineHeight(), 1e-4f);
}

TEST(TextGeneratorTest, WrapsAtSpacesAndInsideOverlongWords) {
    struct Case {
        const char* name;
        std::string text;
        float width;
        HorizontalWrapMode mode;
        std::vector<std::string> lines;
    };
    // A small margin that puts a limit clearly on one side of a measured width. The "fits exactly"
    // case goes without it: a line as wide as the limit must not wrap.
    const float eps = 0.01f;
    // A word too long for a line first moves to a line of its own and is then cut by characters:
    // "a bcdefgh" at the width of "bcd" gives "a", "bcd", "efg", "h". Even at zero width a line
    // takes one character, or the layout could never advance. A line feed at the end opens one
    // more, empty line, so "a\n\nb\n" makes four.
    std::vector<Case> cases = {
        {"fits exactly",
         "one two three",
         Width("one two three"),
         HorizontalWrapMode::Wrap,
         {"one two three"}},
        {"last word moves down",
         "one two three",
         Width("one two three") - eps,
         HorizontalWrapMode::Wrap,
         {"one two", "three"}},
        {"each word its own line",
         "one two three",
         Width("three") + eps,
         HorizontalWrapMode::Wrap,
         {"one", "two", "three"}},
        {"trailing spaces never wrap",
         "one two   ",
         Width("one two") + eps,
         HorizontalWrapMode::Wrap,
         {"one two"}},
        {"double spaces stay on the first line",
         "ab  cd",
         Width("ab") + eps,
         HorizontalWrapMode::Wrap,
         {"ab", "cd"}},
        {"long word breaks by characters",
         "abcdefghij",
         Width("abcd") + eps,
         HorizontalWrapMode::Wrap,
         {"abcd", "efgh", "ij"}},
        {"long word after a short one",
         "a bcdefgh",
         Width("bcd") + eps,
         HorizontalWrapMode::Wrap,
         {"a", "bcd", "efg", "h"}},
        {"overflow never wraps",
         "one two three",
         Width("one"),
         HorizontalWrapMode::Overflow,
         {"one two three"}},
        {"line feeds break", "a\n\nb\n", 500, HorizontalWrapMode::Wrap, {"a", "", "b", ""}},
        {"line feeds break without wrap", "ab\r\ncd", 1, HorizontalWrapMode::Overflow, {"ab", "cd"}},
        {"zero width keeps a character per line", "abc", 0, HorizontalWrapMode::Wrap, {"a", "b", "c"}},
        {"empty text is one empty line", "", 100, HorizontalWrapMode::Wrap, {""}},
    };
    for (const Case& c : cases) {
        TextLayout layout = TextGenerator::Generate(c.text, Settings({0, 0, c.width, 1000}, c.mode));
        std::vector<std::string> lines = Lines(c.text, layout);
        // Lines stops at a carriage return when it trims the end, so the one before the line feed
        // in "ab\r\ncd" is removed here.
        for (std::string& l : lines)
            l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
        EXPECT_EQ(lines, c.lines) << c.name;
        for (const TextLine& line : layout.lines) {
            // A line with one glyph may be wider than the limit, because a line is never left
            // without a character to make it fit.
            if (c.mode == HorizontalWrapMode::Wrap && line.glyphCount > 1) {
                // In the trailing-spaces case this holds only because a line's width leaves out
                // the spaces at its end.
                EXPECT_LE(line.width, c.width + 1e-3f) << c.name;
            }
        }
    }
}

TEST(TextGeneratorTest, NineAlignmentsPlaceTheBlock) {
    const Rect rect{100, 50, 300, 200};
    const std::string text = "ab\nabcdef";
    const float lh = LineHeight(), w0 = Width("ab"), w1 = Width("abcdef");
    const float blockHeight = 2 * lh;
    struct Case {
        TextAnchor anchor;
        float firstLineX, secondLineX, blockTop;
    };
    // These are the tops of the two-line block with y pointing up. With a line height of 30 the
    // block is 60 high in a rectangle from 50 to 250, so its top is at 250, at 250 - 140 / 2 =
    // 180, or at 50 + 60 = 110.
    const float top = rect.yMax(), middle = rect.yMax() - (rect.height - blockHeight) / 2,
                bottom = rect.y + blockHeight;
    // Each line is centred or pushed right by its own width, not by the block's, so the short line
    // "ab" starts further right than "abcdef".
    const float left = rect.x, centre0 = rect.x + (rect.width - w0) / 2,
                centre1 = rect.x + (rect.width - w1) / 2;
    const float right0 = rect.xMax() - w0, right1 = rect.xMax() - w1;
    std::vector<Case> cases = {
        {TextAnchor::UpperLeft, left, left, top},
        {TextAnchor::UpperCenter, centre0, centre1, top},
        {TextAnchor::UpperRight, right0, right1, top},
        {TextAnchor::MiddleLeft, left, left, middle},
        {TextAnchor::MiddleCenter, centre0, centre1, middle},
        {TextAnchor::MiddleRight, right0, right1, middle},
        {TextAnchor::LowerLeft, left, left, bottom},
        {TextAnchor::LowerCenter, centre0, centre1, bottom},
        {TextAnchor::LowerRight, right0, right1, bottom},
    };
    for (const Case& c : cases) {
        TextSettings s = Settings(rect);
        s.alignment = c.anchor;
        TextLayout layout = TextGenerator::Generate(text, s);
        ASSERT_EQ(layout.lines.size(), 2u);
        int id = static_cast<int>(c.anchor);
        EXPECT_NEAR(layout.lines[0].x, c.firstLineX, 1e-3f) << id;
        EXPECT_NEAR(layout.lines[1].x, c.secondLineX, 1e-3f) << id;
        EXPECT_NEAR(layout.lines[0].top, c.blockTop, 1e-3f) << id;
        EXPECT_NEAR(layout.glyphs[0].x, c.firstLineX, 1e-3f) << id;
        // The line feed produces no glyph, so index 2 is the first character of the second line.
        EXPECT_NEAR(layout.glyphs[2].x, c.secondLineX, 1e-3f) << id;
        // The baseline lies inside the line, below its top by more than the ascent's share.
        EXPECT_LT(layout.lines[0].baseline, layout.lines[0].top - Regular().Metrics(Size).ascent + 1e-3f)
            << id;
        EXPECT_GT(layout.lines[0].baseline, layout.lines[0].top - lh) << id;
    }
}

TEST(TextGeneratorTest, LineSpacingSeparatesBaselines) {
    for (float spacing : {1.0f, 1.5f, 0.8f}) {
        TextSettings s = Settings({0, 0, 500, 500});
        s.lineSpacing = spacing;
        TextLayout layout = TextGenerator::Generate("a\nb\nc", s);
        ASSERT_EQ(layout.lines.size(), 3u);
        // The upper baseline has the larger y, so the difference is positive.
        EXPECT_NEAR(layout.lines[0].baseline - layout.lines[1].baseline, LineHeight() * spacing, 1e-3f);
        EXPECT_NEAR(layout.lines[1].baseline - layout.lines[2].baseline, LineHeight() * spacing, 1e-3f);
        // Spacing stretches the distance between lines but not the first line itself: three lines
        // at 1.5 are 1 + 2 * 1.5 = 4 line heights tall, and at 0.8 they are 2.6.
        EXPECT_NEAR(layout.height, LineHeight() * (1 + 2 * spacing), 1e-3f);
        EXPECT_NEAR(TextGenerator::PreferredHeight("a\nb\nc", s), layout.height, 1e-3f);
    }
}

TEST(TextGeneratorTest, TruncationDropsLinesThatDoNotFit) {
    const float lh = LineHeight();
    struct Case {
        float height;
        VerticalWrapMode mode;
        std::size_t lines;
    };
    // A line is kept only if it fits whole, so half a pixel too little costs the third line. The
    // first line stays even in a height of 1, so truncation does not empty the text.
    std::vector<Case> cases = {
        {3 * lh, VerticalWrapMode::Truncate, 3}, {3 * lh - 0.5f, VerticalWrapMode::Truncate, 2},
        {2 * lh, VerticalWrapMode::Truncate, 2}, {1, VerticalWrapMode::Truncate, 1},
        {1, VerticalWrapMode::Overflow, 3},
    };
    for (const Case& c : cases) {
        TextSettings s = Settings({0, 0, 500, c.height});
        s.verticalOverflow = c.mode;
        TextLayout layout = TextGenerator::Generate("one\ntwo\nthree", s);
        EXPECT_EQ(layout.lines.size(), c.lines) << c.height;
        for (const PlacedGlyph& g : layout.glyphs)
            EXPECT_LT(g.line, c.lines);
        // The reported height covers the lines that were kept, not the ones dropped and not the
        // rectangle.
        EXPECT_NEAR(layout.height, lh * float(c.lines), 1e-3f);
    }
}

TEST(TextGeneratorTest, PreferredSizes) {
    // A width is the plain sum of advances, with no adjustment between pairs of letters.
    EXPECT_NEAR(Width("abc"),
                *Regular().Advance('a', Size) + *Regular().Advance('b', Size) + *Regular().Advance('c', Size),
                1e-4f);
    EXPECT_FLOAT_EQ(Width("abc   "), Width("abc"));
    // For several lines the widest one counts.
    EXPECT_FLOAT_EQ(Width("ab\nabcdef\nx"), Width("abcdef"));
    EXPECT_FLOAT_EQ(Width(""), 0);
    // A missing glyph adds nothing.
    EXPECT_FLOAT_EQ(Width("a\xe4\xb8\x80"
                          "b"),
                    Width("ab"));

    // The rectangle's height of 0 plays no part in the preferred height; just its width matters,
    // and it puts "three" on a second line.
    TextSettings s = Settings({0, 0, Width("one two") + 0.01f, 0});
    EXPECT_NEAR(TextGenerator::PreferredHeight("one two three", s), 2 * LineHeight(), 1e-3f);
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_NEAR(TextGenerator::PreferredHeight("one two three", s), LineHeight(), 1e-3f);
    // Empty text still takes one line's height.
    EXPECT_NEAR(TextGenerator::PreferredHeight("", s), LineHeight(), 1e-3f);
    // Laid out at its preferred width, a text stays on one line.
    s.horizontalOverflow = HorizontalWrapMode::Wrap;
    for (const char* text : {"Hello, world", "\xef\xba\xb3\xef\xbb\xbc \xef\xbb\xa1", "a b c d e f g"}) {
        // There is no margin here, so measuring and wrapping must add up the same advances and
        // treat an exact fit alike.
        s.rect.width = Width(text);
        EXPECT_EQ(TextGenerator::Generate(text, s).lines.size(), 1u) << text;
    }
}

TEST(TextGeneratorTest, MalformedUtf8ReadsAsReplacementCharacters) {
    struct Case {
        std::string text;
        std::vector<char32_t> chars;
    };
    // Each byte that cannot be decoded becomes one U+FFFD, and reading resumes at the next byte:
    // two for the cut-off sequence, three for the surrogate. The first literal is split because b
    // is a hex digit and would otherwise be read as part of the escape.
    std::vector<Case> cases = {
        {"a\xff"
         "b",
         {U'a', 0xFFFD, U'b'}},
        {"\xe2\x82", {0xFFFD, 0xFFFD}},              // cut-off sequence
        {"\xc0\xaf", {0xFFFD, 0xFFFD}},              // overlong
        {"\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
        {"\xf0\x9f\x98\x80x", {0x1F600, U'x'}},      // four bytes
        {"\xd8\xb3\xe2\x80\x8c", {0x0633, 0x200C}},  // Arabic letter, zero-width non-joiner
    };
    for (const Case& c : cases) {
        TextLayout layout = TextGenerator::Generate(c.text, Settings({0, 0, 500, 100}));
        std::vector<char32_t> chars;
        // Characters the font lacks are listed among the glyphs too, so 0x1F600 shows up here
        // although it has nothing to draw.
        for (const PlacedGlyph& g : layout.glyphs)
            chars.push_back(g.character);
        EXPECT_EQ(chars, c.chars) << c.text.size();
    }
}

TEST(TextGeneratorTest, NoFontLaysOutNothing) {
    // The default settings have no font. Generate then returns a single line without glyphs, so
    // code that reads the first line still finds one, while the preferred height is 0 rather than
    // a line's height.
    TextSettings s;
    TextLayout layout = TextGenerator::Generate("abc", s);
    EXPECT_TRUE(layout.glyphs.empty());
    EXPECT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(TextGenerator::PreferredHeight("abc", s), 0);
}

}  // namespace
}  // namespace engine
