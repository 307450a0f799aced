// The string table: pair extraction and unescaping, placeholders and {tutor}, missing keys, and numbers
// in Persian digits with thousands grouping.
#include <gtest/gtest.h>

#include "tests/ui/TempResources.h"
#include "ui/Strings.h"

using namespace tutor;

namespace {

// Drives the static string table from both sides: a test loads text with LoadText, or the resource
// file with Load, and reads it back through T with or without placeholder values. The tests for
// numbers and level names load nothing of their own. The table and Tutor are shared static state,
// so the fixture sets Tutor before each test, then resets it and reloads the table afterwards.
// Tests may therefore replace either one without cleaning up.
class StringsTest : public ::testing::Test {
  protected:
    void SetUp() override { Strings::Tutor = "Vela"; }
    void TearDown() override {
        Strings::Tutor = "Vela";
        Strings::Load();
    }
};

}  // namespace

TEST_F(StringsTest, ExtractsPairsAndUnescapesValues) {
    // Pairs are picked out wherever they occur, so the stray words and the nested object do not
    // stop the load. A repeated key takes its last value, even with a space before the colon.
    Strings::LoadText(R"({
      "plain": "سلام",
      "quote": "او گفت \"بله\"",
      "lines": "یک\nدو\tسه",
      "slash": "a\\b",
      "unicode": "\u0633\u0644\u0627\u0645",
      "dup": "first",
      "nested": { "inner": "found anyway" },
      "dup" : "second",
      "empty": "",
      not a pair, "x": 12,
    })");
    struct Case {
        const char* key;
        std::string expected;
    } cases[] = {
        {"plain", "سلام"},   {"quote", "او گفت \"بله\""}, {"lines", "یک\nدو\tسه"},   {"slash", "a\\b"},
        {"unicode", "سلام"}, {"dup", "second"},           {"inner", "found anyway"}, {"empty", ""},
        {"x", "x"},  // a number is no string value: the key is not in the table
    };
    for (const Case& k : cases)
        EXPECT_EQ(Strings::T(k.key), k.expected) << k.key;
}

TEST_F(StringsTest, FillsPlaceholdersThenTheTutor) {
    Strings::LoadText(R"({"home.vocab_due": "{n} واژه آماده‌ی مرور", "two": "{a}-{b}-{a}",
                          "hi": "سلام {tutor}! {n} دقیقه با {tutor}", "loose": "{n} {m}"})");
    EXPECT_EQ(Strings::T("home.vocab_due", {{"n", 12}}), "۱۲ واژه آماده‌ی مرور");
    // Each occurrence of {a} is filled. The number needs 64 bits, and its digits turn Persian
    // without the grouping that Money adds.
    EXPECT_EQ(Strings::T("two", {{"a", "x"}, {"b", std::int64_t{9000000000}}}), "x-۹۰۰۰۰۰۰۰۰۰-x");
    EXPECT_EQ(Strings::T("hi", {{"n", 5}}), "سلام Vela! ۵ دقیقه با Vela");
    Strings::Tutor = "Dara";
    EXPECT_EQ(Strings::T("hi"), "سلام Dara! {n} دقیقه با Dara");  // unmatched placeholders stay
    // A null value counts as supplied and fills with nothing, so just the space between the two
    // placeholders remains.
    EXPECT_EQ(Strings::T("loose", {{"n", std::nullopt}, {"m", static_cast<const char*>(nullptr)}}), " ");
    EXPECT_EQ(Strings::T("loose", {{"n", "12"}}), "12 {m}");  // text is not converted to Persian digits
}

TEST_F(StringsTest, MissingKeyReturnsTheKeyUntouched) {
    Strings::LoadText(R"({"a": "b"})");
    // A missing key skips filling altogether: the argument is ignored, and in the next check even
    // {tutor} stays as written.
    EXPECT_EQ(Strings::T("home.vocab_due", {{"n", 12}}), "home.vocab_due");
    EXPECT_EQ(Strings::T("{tutor}"), "{tutor}");
    // Loading replaces the table instead of adding to it, so the key "a" from above is gone.
    Strings::LoadText("");
    EXPECT_EQ(Strings::T("a"), "a");
}

TEST_F(StringsTest, PersianNumbers) {
    EXPECT_EQ(Strings::Fa(25), "۲۵");
    EXPECT_EQ(Strings::Fa(0), "۰");
    EXPECT_EQ(Strings::Fa(-7), "-۷");
    // The minus sign does not count towards a group of three: -100 gets no separator, -1000 gets
    // one.
    struct Case {
        std::int64_t n;
        const char* expected;
    } cases[] = {
        {0, "۰"},          {999, "۹۹۹"},        {1000, "۱٬۰۰۰"},
        {12345, "۱۲٬۳۴۵"}, {100000, "۱۰۰٬۰۰۰"}, {1250000, "۱٬۲۵۰٬۰۰۰"},
        {-100, "-۱۰۰"},    {-1000, "-۱٬۰۰۰"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Strings::Money(k.n), k.expected) << k.n;
}

TEST_F(StringsTest, LevelNames) {
    // Level codes match exactly, including case, and an unknown one gives an empty text, not the
    // code itself.
    const std::pair<const char*, const char*> cases[] = {
        {"A1", "مقدماتی"}, {"A2", "پایه"}, {"B1", "متوسط"}, {"B2", "بالاتر از متوسط"},
        {"C1", "پیشرفته"}, {"C2", "تسلط"}, {"a1", ""},      {"", ""},
        {"B3", ""}};
    for (auto [level, name] : cases)
        EXPECT_EQ(Strings::LevelName(level), name) << level;
}

TEST_F(StringsTest, LoadsTheShippedTableAndSurvivesItsAbsence) {
    Strings::Load();
    EXPECT_EQ(Strings::T("nav.home"), "خانه");
    EXPECT_NE(Strings::T("home.vocab_due", {{"n", 12}}).find("۱۲"), std::string::npos);
    {
        // The inner scope matters: its end restores the real resource root, which the Load after
        // it needs to find the table again.
        TempResources empty;
        Strings::Load();
        EXPECT_EQ(Strings::T("nav.home"), "nav.home");
    }
    Strings::Load();
    EXPECT_EQ(Strings::T("nav.home"), "خانه");
}
