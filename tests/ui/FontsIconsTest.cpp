// Fonts by weight (buckets, the shipped files, caching, the symbol fallback, a glyph for every shipped
// text) and icons by name (the missing-icon warning once).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/io/Regex.h"
#include "engine/io/Utf16.h"
#include "tests/ui/TempResources.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Persian.h"

using namespace tutor;

// A weight goes down to the nearest bucket at or below it, so 599 is still 500. Weights below 400,
// even negative ones, use 400, and those above 800 use 800.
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
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(semi, nullptr) << "resources/Fonts is empty: run scripts/setup";
    EXPECT_EQ(semi->Name(), "Vazirmatn-SemiBold");
    // Weights 650 and 600 share bucket 600. Comparing the pointers proves that the second call got
    // the cached font and not a second load of the same file.
    EXPECT_EQ(Fonts::Weight(600), semi);
    EXPECT_EQ(Fonts::Weight(0)->Name(), "Vazirmatn-Regular");
    EXPECT_EQ(Fonts::Weight(900)->Name(), "Vazirmatn-ExtraBold");
    // The shaped forms the Persian text needs are in the font.
    for (char32_t c : {U'\uFEFB', U'\uFEFC', U'\uFB8E', U'\uFBFE', U'\uFEB3', U'\u06F1', U'\u066C', U'\u2026',
                       U'\u061B', U'\u060C', U'\u061F'}) {
        EXPECT_TRUE(semi->HasGlyph(c)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(Fonts, SymbolsVazirmatnLacksComeFromTheFallback) {
    for (int weight : {400, 500, 600, 700, 800}) {
        engine::FontPtr font = Fonts::Weight(weight);
        ASSERT_NE(font->Fallback(), nullptr) << weight;
        EXPECT_EQ(font->Fallback()->Name(), Fonts::FallbackName(Fonts::Bucket(weight)));
        for (char32_t c : {U'\u2713', U'\u258D'}) {
            EXPECT_FALSE(font->Fallback()->Advance(c, 16) == std::nullopt) << weight;
            // Asking the main font must give the same advance as asking its fallback directly,
            // which shows that the lookup passes through. The Rasterize check below covers the
            // drawing path as well.
            EXPECT_EQ(font->Advance(c, 16), font->Fallback()->Advance(c, 16)) << weight;
            EXPECT_GT(font->Rasterize(c, 16).width, 0) << weight;
        }
    }
    // Weights with the same fallback share its one face.
    EXPECT_EQ(Fonts::Weight(400)->Fallback(), Fonts::Weight(500)->Fallback());
    EXPECT_EQ(Fonts::Weight(600)->Fallback(), Fonts::Weight(800)->Fallback());
}

namespace {

// Code points above U+FFFF become a surrogate pair first. 0xD7C0 is 0xD800 less 0x40, which takes
// off the 0x10000 offset in the same addition: U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 |
// 0x200 = 0xDE00.
std::string Utf8(char32_t c) {
    return engine::Utf16::ToUtf8(c <= 0xFFFF ? std::u16string(1, static_cast<char16_t>(c))
                                             : std::u16string{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                                              static_cast<char16_t>(0xDC00 | (c & 0x3FF))});
}

// The string literals of a C++ source with their escapes decoded; comments and character literals
// skipped, raw strings taken as they are. Enough of the language for our own sources.
std::vector<std::string> StringLiterals(const std::string& src) {
    std::vector<std::string> out;
    auto prefix = [&](std::size_t quote) {  // the identifier right before a quote
        std::size_t b = quote;
        while (b > 0 && (std::isalnum(static_cast<unsigned char>(src[b - 1])) || src[b - 1] == '_'))
            --b;
        return src.substr(b, quote - b);
    };
    std::size_t i = 0;
    // Comments and character literals are tested before string quotes and skipped whole, so a
    // double quote inside them can't open a literal. Adjacent literals are returned as separate
    // entries, not joined.
    while (i < src.size()) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (src[i] == '\'') {
            // An apostrophe opens a character literal only when nothing or an encoding prefix
            // stands before it. In 1'000 the prefix is "1", so just the apostrophe is skipped.
            const std::string p = prefix(i);
            if (!p.empty() && p != "u" && p != "U" && p != "L" && p != "u8") {
                ++i;  // a digit separator
                continue;
            }
            // A backslash also skips the character after it, so the quote in '\'' doesn't end the
            // literal early.
            for (++i; i < src.size() && src[i] != '\''; ++i)
                if (src[i] == '\\') ++i;
            ++i;
        } else if (src[i] == '"') {
            const std::string p = prefix(i);
            // Testing only the last letter also covers prefixed raw strings such as u8R.
            if (!p.empty() && p.back() == 'R') {
                const std::size_t open = src.find('(', i);
                // The text between the quote and the parenthesis is the delimiter. For R"x(a)x"
                // the closing mark is )x" and the text is a, so quotes within the raw text don't
                // end it.
                const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = src.find(close, open);
                out.push_back(src.substr(open + 1, end - open - 1));
                i = end + close.size();
                continue;
            }
            std::string text;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] != '\\') {
                    text += src[i];
                    continue;
                }
                const char e = src[++i];
                if (e == 'u' || e == 'U') {
                    // Advancing by the digit count leaves i on the last digit, and the loop's own
                    // ++i then moves past it.
                    const int digits = e == 'u' ? 4 : 8;
                    text += Utf8(static_cast<char32_t>(std::stoul(src.substr(i + 1, digits), nullptr, 16)));
                    i += digits;
                } else if (e == 'x') {
                    std::size_t used = 0;
                    // Takes at most two hex digits as one raw byte. used holds how many were
                    // really read, so a one-digit escape doesn't swallow the next character.
                    text += static_cast<char>(std::stoul(src.substr(i + 1, 2), &used, 16));
                    i += used;
                } else {
                    // The two strings are matched by position: n, t and r become newline, tab and
                    // carriage return. The 0 has no partner in the shorter string, so \0 adds
                    // nothing, and any other character stands for itself.
                    static const std::string from = "ntr0", to = "\n\t\r";
                    const std::size_t k = from.find(e);
                    if (k == std::string::npos)
                        text += e;  // \\ \" \' \?
                    else if (k < to.size())
                        text += to[k];
                }
            }
            ++i;
            out.push_back(std::move(text));
        } else {
            ++i;
        }
    }
    return out;
}

// Gathers string values at any depth; object keys are not collected.
void CollectStrings(const nlohmann::json& value, std::vector<std::string>& out) {
    if (value.is_string()) out.push_back(value.get<std::string>());
    // Iterating over a plain JSON value yields that value itself, so without the is_structured
    // test a single string or number would recurse forever.
    for (const auto& item : value)
        if (value.is_structured()) CollectStrings(item, out);
}

// Every text the app or its server can put in front of a learner: the string table, the literals of
// their sources and the server's data files (glossary meanings, scenarios, tutor lines).
std::vector<std::pair<std::string, std::string>> ShippedTexts() {
    namespace fs = std::filesystem;
    const fs::path root = VELUNORA_SOURCE_DIR;
    std::vector<std::pair<std::string, std::string>> texts;  // where, text
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto addJson = [&](const fs::path& file) {
        std::vector<std::string> strings;
        CollectStrings(nlohmann::json::parse(read(file)), strings);
        // JSON texts are labelled with the bare file name, while those from sources and .tsv files
        // carry the path relative to the root.
        for (std::string& s : strings)
            texts.emplace_back(file.filename().string(), std::move(s));
    };
    addJson(root / "resources/Strings/strings.fa.json");
    for (const char* folder :
         {"app", "screens", "conversation", "ui", "backend", "speech", "avatars", "server"}) {
        // The iterator throws if a folder doesn't exist, so renaming one of them fails the test
        // instead of silently dropping its texts.
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& file = entry.path();
            const std::string where = fs::relative(file, root).string();
            if (file.extension() == ".cpp" || file.extension() == ".h") {
                for (std::string& s : StringLiterals(read(file)))
                    texts.emplace_back(where, std::move(s));
            } else if (file.extension() == ".json") {
                addJson(file);
            } else if (file.extension() == ".tsv") {
                std::istringstream lines(read(file));
                // A .tsv line is kept whole, tabs included; the glyph test ignores control
                // characters. Empty lines and those starting with # are left out.
                for (std::string line; std::getline(lines, line);)
                    if (!line.empty() && line[0] != '#') texts.emplace_back(where, line);
            }
        }
    }
    return texts;
}

}  // namespace

TEST(Fonts, EveryShippedTextHasItsGlyphsOnceShaped) {
    const auto texts = ShippedTexts();
    ASSERT_FALSE(texts.empty());
    for (int weight : {400, 500, 600, 700, 800}) {
        engine::FontPtr font = Fonts::Weight(weight);
        ASSERT_NE(font, nullptr);
        // Holds each pair of place and character already reported for this weight, so a character
        // missing throughout a file gives one failure per font, not hundreds.
        std::set<std::pair<std::string, char16_t>> reported;
        for (const auto& [where, text] : texts) {
            // The check runs on the output of ToVisual because the font must have the shaped forms
            // that are drawn, which can differ from the letters stored in the text.
            for (char16_t c : Persian::ToVisual(engine::Utf16::FromUtf8(text))) {
                // Control characters need no glyph. The loop sees single UTF-16 units, so
                // surrogate halves are skipped and characters above U+FFFF are not checked here.
                if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || font->HasGlyph(c)) continue;
                if (!reported.emplace(where, c).second) continue;
                // ADD_FAILURE doesn't stop the test, so one run lists the gaps of all five
                // weights.
                ADD_FAILURE() << font->Name() << " and its fallback lack U+" << std::hex << unsigned(c)
                              << " of \"" << text << "\" in " << where;
            }
        }
    }
}

// One real icon is copied in beside a name that has no file. Both are requested more than once, to
// show that the found icon is shared and that the failed lookup is remembered as well.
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
    // Here the file exists but its bytes are no image. The caller gets null just as for a missing
    // icon, and the log must name the icon so that the broken file can be found.
    res.Write("Icons/ic_broken.png", "not a png");
    engine::LogCapture log;
    EXPECT_EQ(Icons::Get("ic_broken"), nullptr);
    EXPECT_TRUE(log.Contains("ic_broken"));
}
