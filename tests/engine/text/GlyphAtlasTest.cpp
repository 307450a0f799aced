// Glyph packing: glyphs are rasterised once, copied faithfully, never overlap, and keep their texels when
// a page grows or a new page starts.
#include "engine/text/GlyphAtlas.h"

#include <gtest/gtest.h>

#include "engine/text/Font.h"
#include "tests/engine/text/FontFixture.h"

namespace engine {
namespace {

using test::FontPath;

// The tests request glyphs from a font's atlas and read their texels back from the page texture to
// compare them with a direct rasterisation. An atlas belongs to one font and pixel size, and its
// entries are keyed by character and subpixel step. Entries are held by reference while more
// glyphs are added, so both the entry and its texels have to survive page growth and the start of
// further pages.
std::uint8_t AlphaAt(const Texture& t, int x, int y) {
    return t.Pixels()[std::size_t(y) * t.Width() + x];
}

// Reads the glyph's rectangle row by row from the top of the stored data, the same order as
// GlyphBitmap::coverage, so the two vectors can be compared directly.
std::vector<std::uint8_t> Cut(const AtlasGlyph& g) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            out.push_back(AlphaAt(*g.page, g.x + x, g.y + y));
    return out;
}

TEST(GlyphAtlasTest, RasterisesOnceAndCopiesTheCoverage) {
    FontPtr font = Font::FromFile(FontPath("Regular"));
    GlyphAtlas& atlas = font->Atlas(18);
    EXPECT_EQ(&atlas, &font->Atlas(18));
    EXPECT_NE(&atlas, &font->Atlas(19));

    const AtlasGlyph& g = atlas.Get(U'\uFEB3', 0);
    ASSERT_TRUE(g.page);
    std::uint64_t version = g.page->Version();
    // Comparing addresses proves that the stored entry came back, not an equal copy.
    EXPECT_EQ(&g, &atlas.Get(U'\uFEB3', 0));
    EXPECT_EQ(g.page->Version(), version);  // no second rasterisation, no re-upload

    GlyphBitmap bitmap = font->Rasterize(U'\uFEB3', 18, 0);
    EXPECT_EQ(g.width, bitmap.width);
    EXPECT_EQ(g.height, bitmap.height);
    EXPECT_EQ(g.left, bitmap.left);
    EXPECT_EQ(g.top, bitmap.top);
    EXPECT_EQ(Cut(g), bitmap.coverage);

    // Another subpixel step is its own entry.
    EXPECT_NE(&g, &atlas.Get(U'\uFEB3', 2));
    // Blank and unknown characters have nothing to draw.
    EXPECT_FALSE(atlas.Get(U' ', 0).page);
    EXPECT_FALSE(atlas.Get(U'\u4E00', 0).page);
}

TEST(GlyphAtlasTest, GrowthAndNewPagesKeepEarlierGlyphs) {
    FontPtr font = Font::FromFile(FontPath("Bold"));
    GlyphAtlas& atlas = font->Atlas(96);
    // This reference is kept across the whole loop below, so adding entries must not move existing
    // ones.
    const AtlasGlyph& first = atlas.Get(U'A', 0);
    std::vector<std::uint8_t> firstPixels = Cut(first);
    int firstHeight = first.page->Height();

    struct Box {
        const Texture* page;
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    // 0x21 to 0x7E are the 94 printable ASCII characters without the space, which would have no
    // page.
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        for (int step = 0; step < GlyphAtlas::SubpixelSteps; ++step) {
            const AtlasGlyph& g = atlas.Get(c, step);
            if (g.page) boxes.push_back({g.page.get(), g.x, g.y, g.width, g.height});
        }
    }
    ASSERT_GE(atlas.Pages().size(), 2u) << "96-pixel ASCII in four steps should overflow one page";
    // The first page has to grow before a second one is opened, so both paths run in this test.
    EXPECT_GT(atlas.Pages()[0]->Height(), firstHeight);
    // Reads through the old reference again: growth must carry the texels over and keep x and y
    // valid.
    EXPECT_EQ(Cut(first), firstPixels);

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        ASSERT_LE(a.x + a.w, a.page->Width());
        ASSERT_LE(a.y + a.h, a.page->Height());
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            // Boxes are half-open, so touching edges do not count: one spanning 0 to 10 and one
            // starting at 10 are apart. Equal coordinates on different pages are no conflict
            // either.
            bool overlap =
                a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
            ASSERT_FALSE(overlap) << "glyph boxes " << i << " and " << j << " overlap";
        }
    }
}

}  // namespace
}  // namespace engine
