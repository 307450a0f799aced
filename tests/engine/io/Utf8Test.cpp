// UTF-8 ⇄ UTF-16 and the streaming decoder: split sequences, invalid bytes, lone surrogates.
#include <gtest/gtest.h>

#include "engine/io/Utf16.h"
#include "engine/io/Utf8Decoder.h"

using namespace engine;

namespace {
const std::string Fffd = "\xEF\xBF\xBD";
const std::string Emoji = "\xF0\x9F\x98\x80";                  // U+1F600, a surrogate pair in UTF-16
const std::string Salam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // سلام
}  // namespace

TEST(Utf16, ConvertsBothWaysAndCountsCodeUnits) {
    std::string text = "a" + Salam + Emoji + "\xE2\x82\xAC";  // a, four Persian letters, 😀, €
    std::u16string wide = Utf16::FromUtf8(text);
    EXPECT_EQ(wide, u"aسلام\U0001F600€");
    EXPECT_EQ(Utf16::Length(text), 1u + 4u + 2u + 1u);
    EXPECT_EQ(Utf16::ToUtf8(wide), text);
    EXPECT_EQ(Utf16::Length(""), 0u);
}

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         "a" + Fffd + "b"},
        {"truncated at end", "a\xE2\x82", "a" + Fffd},
        {"broken off by ASCII",
         "\xE2\x82"
         "b",
         Fffd + "b"},
        {"overlong slash", "\xC0\xAF", Fffd + Fffd},
        {"overlong three-byte", "\xE0\x80\xAF", Fffd + Fffd + Fffd},
        {"encoded surrogate", "\xED\xA0\x80", Fffd + Fffd + Fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd},
        {"invalid lead", "\xFF", Fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16::ToUtf8(Utf16::FromUtf8(c.in)), c.out) << c.name;
        EXPECT_EQ(Utf16::Length(c.in), Utf16::FromUtf8(c.out).size()) << c.name;
    }
    EXPECT_EQ(Utf16::ToUtf8(std::u16string{u'a', char16_t(0xD83D), u'b'}), "a" + Fffd + "b");
    EXPECT_EQ(Utf16::ToUtf8(std::u16string{char16_t(0xDE00)}), Fffd);
}

TEST(Utf16, PrefixNeverCutsACharacterInHalf) {
    std::string text = "ab" + Emoji + Salam;
    EXPECT_EQ(Utf16::Prefix(text, 0), "");
    EXPECT_EQ(Utf16::Prefix(text, 2), "ab");
    EXPECT_EQ(Utf16::Prefix(text, 3), "ab");  // the pair does not fit in one unit
    EXPECT_EQ(Utf16::Prefix(text, 4), "ab" + Emoji);
    EXPECT_EQ(Utf16::Prefix(text, 5), "ab" + Emoji + "\xD8\xB3");
    EXPECT_EQ(Utf16::Prefix(text, 100), text);
}

TEST(Utf8Decoder, SplitSequenceComesOutOnceWithTheChunkThatCompletesIt) {
    std::string text = "x" + Salam + Emoji + "y";
    // Every way of cutting the text in two, and in single bytes, gives the same characters.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Decoder d;
        std::string first = d.Feed(text.substr(0, cut));
        std::string second = d.Feed(text.substr(cut));
        EXPECT_EQ(first + second + d.Finish(), text) << "cut at " << cut;
        EXPECT_EQ(Utf16::Length(first) + Utf16::Length(second), Utf16::Length(text)) << "cut at " << cut;
    }
    Utf8Decoder d;
    EXPECT_EQ(d.Feed("\xF0\x9F"), "");
    EXPECT_TRUE(d.HasPending());
    EXPECT_EQ(d.Feed("\x98"), "");
    EXPECT_EQ(d.Feed("\x80!"), Emoji + "!");
    EXPECT_FALSE(d.HasPending());
}

TEST(Utf8Decoder, InvalidBytesAcrossChunksAndAtTheEnd) {
    Utf8Decoder d;
    EXPECT_EQ(d.Feed("a\xE2"), "a");
    EXPECT_EQ(d.Feed("b"), Fffd + "b");  // the broken sequence is replaced, b survives
    EXPECT_EQ(d.Feed("\xE0"), "");
    EXPECT_EQ(d.Feed("\x80"), Fffd + Fffd);  // E0 80 is an overlong start: both bytes invalid
    EXPECT_EQ(d.Feed("\xD9"), "");
    EXPECT_EQ(d.Finish(), Fffd);
    EXPECT_EQ(d.Feed("\x85"), Fffd);  // Finish started over: a lone continuation byte
    std::u32string points;
    d.Feed(Salam, points);
    EXPECT_EQ(points, U"سلام");
}
