// Fonts by weight (buckets, the shipped files, caching, the built-in fallback) and icons by name (the
// missing-icon warning once).
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/io/Regex.h"
#include "engine/io/Utf16.h"
#include "tests/ui/TempResources.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Persian.h"

using namespace tutor;

TEST(Fonts, WeightBuckets) {
    struct Case {
        int weight, bucket;
        const char* file;
    } cases[] = {
        {0, 400, "Regular"},  {-5, 400, "Regular"}, {450, 400, "Regular"},   {499, 400, "Regular"},
        {500, 500, "Medium"}, {599, 500, "Medium"}, {600, 600, "SemiBold"},  {650, 600, "SemiBold"},
        {700, 700, "Bold"},   {799, 700, "Bold"},   {800, 800, "ExtraBold"}, {900, 800, "ExtraBold"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Fonts::Bucket(k.weight), k.bucket) << k.weight;
        EXPECT_STREQ(Fonts::FileName(Fonts::Bucket(k.weight)), k.file) << k.weight;
    }
}

TEST(Fonts, LoadsTheShippedFileOncePerBucket) {
    engine::FontPtr semi = Fonts::Weight(650);
    ASSERT_NE(semi, nullptr) << "resources/Fonts is empty: run scripts/setup";
    EXPECT_EQ(semi->Name(), "Vazirmatn-SemiBold");
    EXPECT_EQ(Fonts::Weight(600), semi);
    EXPECT_EQ(Fonts::Weight(0)->Name(), "Vazirmatn-Regular");
    EXPECT_EQ(Fonts::Weight(900)->Name(), "Vazirmatn-ExtraBold");
    // The shaped forms the Persian text needs are in the font.
    for (char32_t c : {U'\uFEFB', U'\uFEFC', U'\uFB8E', U'\uFBFE', U'\uFEB3', U'\u06F1', U'\u066C', U'\u2026',
                       U'\u061B', U'\u060C', U'\u061F'}) {
        EXPECT_TRUE(semi->HasGlyph(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Fonts, EveryShippedTextHasItsGlyphsOnceShaped) {
    const std::string table = engine::Resources::LoadText("Strings/strings.fa");
    const engine::Regex value(R"re(:\s*"((?:[^"\\]|\\.)*)")re");
    for (int weight : {400, 500, 600, 700, 800}) {
        engine::FontPtr font = Fonts::Weight(weight);
        ASSERT_NE(font, nullptr);
        for (const engine::RegexMatch& m : value.Matches(table)) {
            const std::u16string visual = Persian::ToVisual(engine::Utf16::FromUtf8(m.Group(1).Value));
            for (char16_t c : visual) {
                EXPECT_TRUE(font->HasGlyph(c))
                    << font->Name() << " lacks U+" << std::hex << unsigned(c) << " of " << m.Group(1).Value;
            }
        }
    }
}

TEST(Icons, MissingIconIsReportedOnceAndServedAsNone) {
    TempResources res;
    res.Copy("Icons/ic_mic.png");
    engine::LogCapture log;
    EXPECT_NE(Icons::Get("ic_mic"), nullptr);
    EXPECT_EQ(Icons::Get("ic_mic"), Icons::Get("ic_mic"));
    EXPECT_EQ(Icons::Get("ic_nope"), nullptr);
    EXPECT_EQ(Icons::Get("ic_nope"), nullptr);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text == "missing icon ic_nope";
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(log.Contains("ic_mic"));
}

TEST(Icons, UndecodableIconIsServedAsNone) {
    TempResources res;
    res.Write("Icons/ic_broken.png", "not a png");
    engine::LogCapture log;
    EXPECT_EQ(Icons::Get("ic_broken"), nullptr);
    EXPECT_TRUE(log.Contains("ic_broken"));
}
