// Font loading, advances, metrics and rasterisation with the shipped Vazirmatn files.
#include "engine/text/Font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

#include "engine/core/Errors.h"
#include "tests/engine/text/FontFixture.h"

namespace engine {
namespace {

using test::FontPath;
using test::Regular;

// The tests load fonts by file, by resource path and from raw bytes, then compare what the font
// reports at several sizes. Advances and metrics are checked as ratios between sizes, and bitmaps
// by their dimensions and summed coverage, so few expectations depend on exact glyph shapes.
// Failed loads must throw and leave no file open. Read-only checks share the Regular() instance,
// while the fallback test loads its own font because SetFallback changes the object.
TEST(FontTest, LoadsEveryShippedWeight) {
    for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
        FontPtr font = Font::FromFile(FontPath(weight));
        ASSERT_NE(font, nullptr) << weight;
        EXPECT_EQ(font->Name(), std::string("Vazirmatn-") + weight);
        EXPECT_TRUE(font->HasGlyph(U'a')) << weight;
    }
}

TEST(FontTest, LoadsByResourcePath) {
    FontPtr font = Font::Load("Fonts/Vazirmatn-Medium");
    EXPECT_EQ(font->Name(), "Fonts/Vazirmatn-Medium");
    EXPECT_TRUE(font->HasGlyph(U'\uFEFB'));
    // A missing name, a path that climbs out of the resource folder and a resource of another kind
    // end in the same exception, so callers have one case to handle.
    EXPECT_THROW(Font::Load("Fonts/Vazirmatn-Nope"), FileNotFound);
    EXPECT_THROW(Font::Load("../resources/Fonts/Vazirmatn-Regular"), FileNotFound);
    EXPECT_THROW(Font::Load("Strings/strings.fa"), FileNotFound);  // a resource, but no font
}

TEST(FontTest, BadInputFailsClearly) {
    EXPECT_THROW(Font::FromFile("/nonexistent/font.ttf"), FileNotFound);
    try {
        Font::FromBytes({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}, "junk");
        FAIL() << "garbage accepted as a font";
    } catch (const std::runtime_error& e) {
        // The name passed in with the bytes has to appear in the message, as it is the one clue to
        // which font failed.
        EXPECT_NE(std::string(e.what()).find("font: cannot read junk"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Font::FromBytes({}, "empty"), std::runtime_error);

    // From a file, which stays open while the font lives: no descriptor is left behind by a file that
    // is no font, by a folder, or by a font that went.
    const std::filesystem::path junk = std::filesystem::temp_directory_path() / "velunora-junk-font.ttf";
    // The temporary stream closes at the end of this statement, so its descriptor is not part of
    // the count taken below.
    std::ofstream(junk) << "not a font";
    auto openFiles = [] {
        // Listing the folder opens a descriptor of its own. It is counted in both calls alike and
        // cancels out in the comparison.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    try {
        Font::FromFile(junk);
        FAIL() << "garbage accepted as a font";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("font: cannot read velunora-junk-font"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Font::FromFile(std::filesystem::temp_directory_path()), FileNotFound);
    // Dropping the only reference destroys the font, which must close the file it kept open.
    Font::FromFile(FontPath("Regular")).reset();
    EXPECT_EQ(openFiles(), before);
    std::filesystem::remove(junk);
}

TEST(FontTest, AdvancesScaleLinearlyWithSize) {
    for (char32_t c : {U'a', U'W', U' ', U'1', U'\uFEB3', U'\uFEFB'}) {
        auto small = Regular().Advance(c, 10), large = Regular().Advance(c, 37);
        ASSERT_TRUE(small && large) << unsigned(c);
        EXPECT_GT(*small, 0) << unsigned(c);
        // The factor is 37 / 10 = 3.7; an advance rounded to whole pixels at either size would
        // miss this tolerance.
        EXPECT_NEAR(*large, *small * 3.7f, 1e-4f) << unsigned(c);
    }
    EXPECT_GT(*Regular().Advance(U'W', 20), *Regular().Advance(U'i', 20));
}

TEST(FontTest, MissingGlyphsHaveNoAdvance) {
    for (char32_t c : {U'\u4E00', U'\t', U'\U0001F600'}) {
        EXPECT_FALSE(Regular().HasGlyph(c)) << unsigned(c);
        // An empty optional lets a caller tell a missing glyph from one that has zero width.
        EXPECT_FALSE(Regular().Advance(c, 20).has_value()) << unsigned(c);
    }
}

// The app draws shaped Persian as presentation forms, so the font must carry every one it produces.
TEST(FontTest, HasThePersianPresentationForms) {
    std::vector<char32_t> forms;
    for (char32_t c = 0xFE80; c <= 0xFEFC; ++c)
        forms.push_back(c);
    // These letters have four consecutive codes each, for the isolated, final, initial and medial
    // shapes, so the first code plus 0 to 3 covers them.
    for (char32_t first : {0xFB56, 0xFB7A, 0xFB8E, 0xFB92, 0xFBFC}) {
        for (char32_t k = 0; k < 4; ++k)
            forms.push_back(first + k);
    }
    // This letter does not join to the one after it and has just two shapes, so it stays out of
    // the loop above.
    forms.insert(forms.end(), {0xFB8A, 0xFB8B});
    for (char32_t c : forms)
        EXPECT_TRUE(Regular().HasGlyph(c)) << std::hex << unsigned(c);
}

TEST(FontTest, MetricsScaleAndStack) {
    FontMetrics m20 = Regular().Metrics(20), m40 = Regular().Metrics(40);
    EXPECT_GT(m20.ascent, 0);
    EXPECT_GT(m20.descent, 0);
    // A line at least as tall as ascent plus descent keeps neighbouring lines from running into
    // each other at normal spacing.
    EXPECT_GE(m20.lineHeight, m20.ascent + m20.descent - 1e-4f);
    EXPECT_NEAR(m40.lineHeight, 2 * m20.lineHeight, 1e-4f);
    EXPECT_NEAR(m40.ascent, 2 * m20.ascent, 1e-4f);
}

// Adds up the coverage bytes, a measure of inked area weighted by how fully each pixel is covered.
int Ink(const GlyphBitmap& b) {
    return std::accumulate(b.coverage.begin(), b.coverage.end(), 0);
}

TEST(FontTest, RasterisesAtTheDevicePixelSize) {
    GlyphBitmap small = Regular().Rasterize(U'H', 16), large = Regular().Rasterize(U'H', 64);
    ASSERT_GT(small.width, 0);
    ASSERT_EQ(small.coverage.size(), std::size_t(small.width) * small.height);
    EXPECT_GT(small.top, 0);  // a capital stands on the baseline
    // 64 / 16 gives 4, but bitmap heights are whole pixels, so a small glyph can be off by a
    // noticeable fraction.
    EXPECT_NEAR(float(large.height) / float(small.height), 4.0f, 0.6f);
    // Area grows with the square of the size, about 16 times here; asking for 8 leaves room for
    // edge pixels.
    EXPECT_GT(Ink(large), Ink(small) * 8);

    // Blank, missing and zero-sized glyphs share one result, an empty bitmap, so a zero width
    // means there is nothing to draw.
    EXPECT_EQ(Regular().Rasterize(U' ', 16).width, 0);
    EXPECT_EQ(Regular().Rasterize(U'\u4E00', 16).width, 0);
    EXPECT_EQ(Regular().Rasterize(U'H', 0).width, 0);
}

TEST(FontTest, SubpixelOffsetShiftsTheInk) {
    GlyphBitmap at0 = Regular().Rasterize(U'l', 24, 0), atHalf = Regular().Rasterize(U'l', 24, 0.5f);
    ASSERT_GT(at0.width, 0);
    // Centre of mass along x moves right by about half a pixel.
    auto centre = [](const GlyphBitmap& b) {
        double sum = 0, weighted = 0;
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                double v = b.coverage[std::size_t(y) * b.width + x];
                sum += v;
                // Adding left puts both bitmaps on a common axis, since the offset may move the
                // bitmap's edge as well as the coverage inside it. The 0.5 takes the middle of the
                // pixel.
                weighted += v * (x + b.left + 0.5);
            }
        }
        return weighted / sum;
    };
    EXPECT_NEAR(centre(atHalf) - centre(at0), 0.5, 0.15);
}

TEST(FontTest, FallbackServesOnlyTheCharactersTheFontLacks) {
    FontPtr font = Font::FromFile(FontPath("Regular"));
    FontPtr symbols = Font::FromFile(std::string(VELUNORA_SOURCE_DIR) + "/resources/Fonts/DejaVuSans.ttf");
    const FontMetrics before = font->Metrics(20);
    EXPECT_FALSE(font->HasGlyph(U'\u2713'));
    font->SetFallback(symbols);

    EXPECT_TRUE(font->HasGlyph(U'\u2713'));
    EXPECT_EQ(font->Advance(U'\u2713', 20), symbols->Advance(U'\u2713', 20));
    EXPECT_EQ(font->Rasterize(U'\u2713', 20).coverage, symbols->Rasterize(U'\u2713', 20).coverage);
    // What the font has stays its own, and so do its line metrics.
    EXPECT_EQ(font->Advance(U'a', 20), Regular().Advance(U'a', 20));
    // Shows that the two fonts differ for this letter; otherwise the equality above would hold
    // whichever font answered.
    EXPECT_NE(font->Advance(U'a', 20), symbols->Advance(U'a', 20));
    EXPECT_EQ(font->Rasterize(U'\uFEFB', 20).coverage, Regular().Rasterize(U'\uFEFB', 20).coverage);
    EXPECT_EQ(font->Metrics(20).lineHeight, before.lineHeight);
    // Neither has it: still no glyph.
    EXPECT_FALSE(font->HasGlyph(U'\u4E00'));
    EXPECT_FALSE(font->Advance(U'\u4E00', 20).has_value());
    EXPECT_EQ(font->Rasterize(U'\u4E00', 20).width, 0);

    // Either call would make a loop, and a character that neither font has would then be looked up
    // without end.
    EXPECT_THROW(symbols->SetFallback(font), std::invalid_argument);
    EXPECT_THROW(font->SetFallback(font), std::invalid_argument);
    // The refused calls leave the earlier fallback in place.
    EXPECT_EQ(font->Fallback(), symbols);
    font->SetFallback(nullptr);
    EXPECT_FALSE(font->HasGlyph(U'\u2713'));
}

}  // namespace
}  // namespace engine
