// The shared text helpers and the UTF-8 checks they stand on: white space of both kinds, blank text, the
// lenient and strict percent-decoding, replace-all that never re-scans what it put in.
#include <gtest/gtest.h>

#include "engine/io/StringUtil.h"
#include "engine/io/Utf8Decoder.h"

using namespace engine;

TEST(StringUtilTest, TrimAndBlank) {
    struct Case {
        std::string_view text, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"  a b  ", "a b"},
        {"\t\r\nx\v\f", "x"},
        {"\xC2\xA0سلام\xE3\x80\x80", "سلام"},  // no-break and ideographic space
        {"\xE2\x80\x8A"
         "a"
         "\xE2\x80\x80",
         "a"},  // hair space, en quad
        {"\xE2\x80\x8B"
         "a",
         "\xE2\x80\x8B"
         "a"},                       // zero-width space is not white space
        {"a\xE2\x80", "a\xE2\x80"},  // a cut-off sequence stays
        {"\xE2\x80\xAF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(Trim(c.text), c.trimmed);
        EXPECT_EQ(IsBlank(c.text), c.trimmed.empty());
    }
}

TEST(StringUtilTest, PercentDecodeLenientAndStrict) {
    struct Case {
        std::string_view text;
        std::string lenient;
        std::optional<std::string> strict;
    };
    const Case cases[] = {
        {"a%20b", "a b", "a b"},
        {"a+b", "a+b", "a+b"},
        {"%D8%B3", "س", "س"},
        {"100%", "100%", std::nullopt},
        {"%zz%4", "%zz%4", std::nullopt},
        {"%FF%41", "%FFA",
         "\xFF"
         "A"},  // strict decodes bytes as they come
        {"%E2%82", "%E2%82", "\xE2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(PercentDecode(c.text), c.lenient);
        EXPECT_EQ(TryPercentDecode(c.text), c.strict);
    }
    EXPECT_EQ(PercentDecode("a+b", true), "a b");
    EXPECT_EQ(TryPercentDecode("a+b%2B", true), "a b+");
}

TEST(StringUtilTest, ReplaceAll) {
    EXPECT_EQ(ReplaceAll("{1} of {1}", "{1}", "7"), "7 of 7");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");  // never re-scans a replacement
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(StringUtilTest, Utf8Validity) {
    struct Case {
        std::string_view bytes;
        std::size_t first;  // length of the first character, 0 when none
        bool valid;
    };
    const Case cases[] = {
        {"", 0, true},
        {"a", 1, true},
        {"\xD8\xB3", 2, true},
        {"\xF0\x9F\x98\x80", 4, true},
        {"\xC0\x80", 0, false},          // overlong
        {"\xED\xA0\x80", 0, false},      // surrogate
        {"\xF4\x90\x80\x80", 0, false},  // above U+10FFFF
        {"\xE2\x82", 0, false},          // cut off
        {"a\x80", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(Utf8Decoder::CharLength(c.bytes), c.first);
        EXPECT_EQ(Utf8Decoder::IsValid(c.bytes), c.valid);
    }
}
