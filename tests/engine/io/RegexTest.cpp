// Regex: look-around, Unicode classes, groups, replacement, splitting, unescaping and errors.
#include <gtest/gtest.h>

#include "engine/io/Regex.h"

using namespace engine;

// Runs patterns over fixed UTF-8 strings and compares the matches, groups, offsets, replacements
// and split pieces with exact expected values. The tests build their own Regex objects and share
// no state, so they can run in any order. Non-ASCII input is spelled as byte escapes, and a
// literal is broken in two where the next letter would otherwise be read as another hex digit.
TEST(Regex, LookBehindAndLookAheadFindASixDigitCode) {
    // The two look-arounds reject part of a longer run. In "1234567 then 654321" the try at 1
    // fails because 7 follows, the try at 2 fails because 1 precedes, and the match is 654321.
    Regex code(R"((?<!\d)\d{6}(?!\d))");
    struct Case {
        const char* text;
        const char* found;  // nullptr: no match
    };
    const Case cases[] = {
        {"Your code is 123456.", "123456"}, {"1234567 then 654321", "654321"}, {"12345", nullptr},
        {"code:000111", "000111"},          {"ref 99999999 only", nullptr},
    };
    for (const Case& c : cases) {
        auto m = code.Match(c.text);
        if (c.found == nullptr) {
            EXPECT_FALSE(m.has_value()) << c.text;
        } else {
            ASSERT_TRUE(m.has_value()) << c.text;
            EXPECT_EQ(m->Value(), c.found);
        }
    }
    // Unicode digits are digits: a Persian digit right before the run blocks it.
    EXPECT_FALSE(
        code.IsMatch("\xDB\xB1"
                     "123456"));
}

TEST(Regex, StringTablePairsWithGroupsAndUnescape) {
    Regex pair(R"re("([^"]+)"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    // After C++ unescaping, the second value still holds backslash sequences as raw text, which is
    // what the pattern's \\. branch has to step over.
    std::string table =
        "{\n  \"home.title\": \"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 {tutor}\",\n"
        "  \"quote\" : \"say \\\"hi\\\"\\n\\u0041\\\\\",\n \"empty\":\"\"}";
    auto all = pair.Matches(table);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Group(1).Value, "home.title");
    EXPECT_EQ(all[0].Group(2).Value, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 {tutor}");
    EXPECT_EQ(all[1].Group(1).Value, "quote");
    EXPECT_EQ(Regex::Unescape(all[1].Group(2).Value), "say \"hi\"\nA\\");
    // A group that matched nothing but took part still reports Success, which tells an empty value
    // from an unset group.
    EXPECT_TRUE(all[2].Group(2).Success);
    EXPECT_EQ(all[2].Group(2).Value, "");
    // Index counts bytes, as find does. The four Arabic letters earlier in the table take eight
    // bytes, so a count of characters would come out four short.
    EXPECT_EQ(all[1].Index(), table.find("\"quote\""));
}

TEST(Regex, UnescapeRules) {
    struct Case {
        const char* in;
        std::string out;
    };
    // Hex 41 and octal 101 both give A, and \cA gives byte 1. A surrogate pair joins into one
    // four-byte character, while half a pair becomes U+FFFD. A lone backslash at the end is kept.
    const Case cases[] = {
        {R"(a\tb)", "a\tb"},
        {R"(\x41\101\cA)", std::string("AA\x01")},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\uD83Dx)",
         "\xEF\xBF\xBD"
         "x"},
        {R"(\uDE00)", "\xEF\xBF\xBD"},
        {R"(\.\[\q)", ".[q"},
        {R"(\u00e9)", "\xC3\xA9"},
        {R"(trailing\)", "trailing\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Regex::Unescape(c.in), c.out) << c.in;
}

TEST(Regex, ReplaceAndSplit) {
    Regex letters("[^a-z0-9']");
    EXPECT_EQ(letters.Replace("don't-stop 42!", ""), "don'tstop42");
    Regex ws(R"(\s+)");
    // Separators at either end leave an empty piece there, so the two words at the edges are not
    // the first and last items.
    EXPECT_EQ(ws.Split(" hello   big\tworld "), (std::vector<std::string>{"", "hello", "big", "world", ""}));
    EXPECT_EQ(ws.Split(""), (std::vector<std::string>{""}));
    Regex swap(R"((?<first>\w+) (\w+))");
    // The named group also counts as number 1, so $2 is the second word. $$ gives one dollar sign,
    // and $9 stays as written because there is no such group.
    EXPECT_EQ(swap.Replace("hello world", "$2 ${first} $$ $9"), "world hello $ $9");
    EXPECT_EQ(swap.Replace("ab cd", [](const RegexMatch& m) { return "[" + m.Group("first").Value + "]"; }),
              "[ab]");
    EXPECT_THROW(swap.Match("a b")->Group("missing"), std::out_of_range);
    // Empty matches advance by whole characters, never splitting one.
    Regex empty("x*");
    // x* matches the empty string at bytes 0, 2 and 3: before the two-byte letter, after it, and
    // at the end. That makes three dashes.
    EXPECT_EQ(empty.Replace("\xD8\xB3"
                            "a",
                            "-"),
              "-\xD8\xB3-a-");
}

TEST(Regex, CompileErrorsCarryPcreMessageAndBadUtf8NeverMatches) {
    try {
        Regex bad("(unclosed");
        FAIL() << "compiled";
    } catch (const RegexError& e) {
        EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Regex("(?<=a+)b"), RegexError);  // unbounded look-behind
    Regex any("b");
    // An invalid byte does not stop the search: the b after it is still found, while the byte
    // itself does not count as a character for the dot below.
    EXPECT_TRUE(
        any.IsMatch("a\xFF"
                    "b"));
    EXPECT_EQ(Regex(".").Matches("\xFF").size(), 0u);
    EXPECT_TRUE(Regex("HELLO", RegexOptions::IgnoreCase).IsMatch("hello"));
}
