// Persian shaping, visual order and line breaking: character classes, the forms tables, contextual forms
// (lam-alef, non-joiner, marks, hamza), neutral resolution with mirrored brackets and numbers, and greedy
// line filling against a fixed-width fake font.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/io/Utf16.h"
#include "tests/ui/FakeFont.h"
#include "ui/FontAdvances.h"
#include "ui/Fonts.h"
#include "ui/Persian.h"

using namespace tutor;

namespace {

// Writes each UTF-16 unit as four hex digits with a space between, so {0xFEB3, 0xFEFC} becomes
// "FEB3 FEFC". A char16_t never needs more than four digits, so a space, the digits and the
// terminator take 6 of the 8 bytes. The separator depends on out being empty, which holds only for
// the first unit.
std::string Hex(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// Comparing the hex text is as strict as comparing the strings, because every unit has a fixed
// width. A failure then shows code points, where marks and contextual forms would be hard to tell
// apart on screen.
#define EXPECT_U16(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

// Letters used below.
constexpr char16_t Seen = 0x0633, Lam = 0x0644, Alef = 0x0627, Meem = 0x0645, Beh = 0x0628, Yeh = 0x06CC;
constexpr char16_t Hamza = 0x0621, Fatha = 0x064E, Tatweel = 0x0640, Kasra = 0x0650, SuperAlef = 0x0670;
const std::u16string Salam{Seen, Lam, Alef, Meem};

}  // namespace

// The flags overlap on purpose: 0x0660 is both an RTL letter and a digit, yet its direction is
// Ltr. In the table a digit or Latin letter gives Ltr, any other RTL letter gives Rtl, and what is
// left is Neutral.
TEST(Persian, CharacterClasses) {
    struct Case {
        char16_t c;
        bool mark, rtl, digit, latin;
        Dir dir;
    } cases[] = {
        {0x0640, false, true, false, false, Dir::Rtl},       // tatweel
        {0x064B, true, true, false, false, Dir::Rtl},        // first haraka
        {0x065F, true, true, false, false, Dir::Rtl},        // last haraka
        {0x0670, true, true, false, false, Dir::Rtl},        // superscript alef
        {0x0660, false, true, true, false, Dir::Ltr},        // Arabic-Indic zero: a digit first
        {0x06F9, false, true, true, false, Dir::Ltr},        // Persian nine
        {0x066A, false, false, false, false, Dir::Neutral},  // percent sign
        {0x066B, false, false, false, false, Dir::Neutral},  // decimal separator
        {0x066C, false, false, false, false, Dir::Neutral},  // thousands separator
        {0x0750, false, true, false, false, Dir::Rtl},
        {0x077F, false, true, false, false, Dir::Rtl},
        {0x0780, false, false, false, false, Dir::Neutral},  // Thaana is not in the right-to-left set
        {0xFB50, false, true, false, false, Dir::Rtl},
        {0xFDFF, false, true, false, false, Dir::Rtl},
        {0xFE70, false, true, false, false, Dir::Rtl},
        {0xFEFC, false, true, false, false, Dir::Rtl},  // shaped lam-alef
        {u'5', false, false, true, false, Dir::Ltr},
        {u'A', false, false, false, true, Dir::Ltr},
        {u'z', false, false, false, true, Dir::Ltr},
        {0x00C0, false, false, false, true, Dir::Ltr},
        {0x024F, false, false, false, true, Dir::Ltr},
        {0x0250, false, false, false, false, Dir::Neutral},
        {0x00D7, false, false, false, true, Dir::Ltr},  // inside the Latin-1 range as given
        {u' ', false, false, false, false, Dir::Neutral},
        {u'\n', false, false, false, false, Dir::Neutral},
        {Persian::Zwnj, false, false, false, false, Dir::Neutral},
    };
    for (const Case& k : cases) {
        // The same five checks run for each row, so the trace adds the character code that tells
        // which row failed.
        SCOPED_TRACE(Hex(std::u16string(1, k.c)));
        EXPECT_EQ(Persian::IsMark(k.c), k.mark);
        EXPECT_EQ(Persian::IsRtlLetter(k.c), k.rtl);
        EXPECT_EQ(Persian::IsDigit(k.c), k.digit);
        EXPECT_EQ(Persian::IsLatin(k.c), k.latin);
        EXPECT_EQ(Persian::Classify(k.c), k.dir);
    }
}

TEST(Persian, ContainsRtlAndDigits) {
    EXPECT_TRUE(Persian::ContainsRtl(Salam));
    // One RTL letter anywhere is enough, even after left-to-right text.
    EXPECT_TRUE(Persian::ContainsRtl(u"hello \u0628"));
    EXPECT_FALSE(Persian::ContainsRtl(u""));
    EXPECT_FALSE(Persian::ContainsRtl(u"Hello (world) 42"));
    // IsRtlLetter is true for these digits, so ContainsRtl cannot simply look for any character
    // that passes IsRtlLetter. Digits have to be left out, or a plain number would be treated as
    // Persian text.
    EXPECT_FALSE(Persian::ContainsRtl(u"\u06F1\u06F2\u06F3"));  // Persian digits alone
    EXPECT_FALSE(Persian::ContainsRtl(u"\u0661\u066A"));        // Arabic digit and percent sign

    EXPECT_U16(Persian::Digits(u"0123456789"),
               u"\u06F0\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9");
    // Conversion works character by character: letters, spaces and punctuation keep their places,
    // so the length does not change.
    EXPECT_U16(Persian::Digits(u"a1 \u0628-9/"), u"a\u06F1 \u0628-\u06F9/");
    EXPECT_U16(Persian::Digits(u"\u0661x"), u"\u0661x");  // only ASCII digits are converted
    EXPECT_U16(Persian::Digits(u""), u"");
}

TEST(Persian, FormsTableHasTheFortyTwoLettersWithConsecutiveForms) {
    int count = 0;
    // The counter is wider than char16_t because a 16-bit value would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (Persian::Forms(static_cast<char16_t>(c)) != nullptr) ++count;
    }
    // The total is exact, so adding a letter to the table or removing one means changing this
    // number too.
    EXPECT_EQ(count, 42);

    using F = Persian::FormSet;
    // The order in a FormSet is isolated, final, initial, medial, and 0 marks a form the letter
    // does not have. Hamza has only the isolated one; 0x0622 also has a final form but cannot
    // connect to the letter after it.
    EXPECT_EQ(*Persian::Forms(Hamza), (F{0xFE80, 0, 0, 0}));
    EXPECT_EQ(*Persian::Forms(0x0622), (F{0xFE81, 0xFE82, 0, 0}));
    EXPECT_EQ(*Persian::Forms(0x0626), (F{0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}));
    EXPECT_EQ(*Persian::Forms(0x0649), (F{0xFEEF, 0xFEF0, 0, 0}));
    EXPECT_EQ(*Persian::Forms(0x0698), (F{0xFB8A, 0xFB8B, 0, 0}));
    EXPECT_EQ(*Persian::Forms(Yeh), (F{0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}));
    EXPECT_EQ(Persian::Forms(0x0671), nullptr);  // alef wasla is not shaped
    EXPECT_EQ(Persian::Forms(0x063B), nullptr);
    // A ligature that is already shaped has no entry of its own, unlike the letters it is made
    // from.
    EXPECT_EQ(Persian::Forms(0xFEFB), nullptr);

    using L = Persian::LigatureSet;
    // A LigatureSet holds the isolated form first and the final form second. The key is the alef
    // variant that follows the lam, so a letter that is not an alef, such as 0x0624 below, gives
    // null.
    EXPECT_EQ(*Persian::LamAlef(0x0622), (L{0xFEF5, 0xFEF6}));
    EXPECT_EQ(*Persian::LamAlef(0x0623), (L{0xFEF7, 0xFEF8}));
    EXPECT_EQ(*Persian::LamAlef(0x0625), (L{0xFEF9, 0xFEFA}));
    EXPECT_EQ(*Persian::LamAlef(0x0627), (L{0xFEFB, 0xFEFC}));
    EXPECT_EQ(Persian::LamAlef(0x0624), nullptr);
}

TEST(Persian, JoiningPredicates) {
    // JoinsLeft is about connecting to the following letter, which lies to the left in
    // right-to-left text. Beh has initial and medial forms and can do so; Alef and Hamza have
    // zeros there and cannot.
    EXPECT_TRUE(Persian::JoinsLeft(Beh));
    EXPECT_FALSE(Persian::JoinsLeft(Alef));
    EXPECT_FALSE(Persian::JoinsLeft(Hamza));
    EXPECT_TRUE(Persian::JoinsRight(Hamza));  // hamza has an entry, so it counts as joinable
    EXPECT_TRUE(Persian::JoinsRight(Alef));
    EXPECT_FALSE(Persian::JoinsRight(u'a'));
    EXPECT_FALSE(Persian::JoinsRight(Persian::Zwnj));

    // Logical order: the letter before index i is at i - 1. Index 0 has none, so nothing connects.
    // At index 4 the Alef follows a Beh, which joins forward, so it connects; the Beh at 5 follows
    // that Alef and does not.
    const std::u16string list{Beh, Beh, Persian::Zwnj, Beh, Alef, Beh};
    EXPECT_FALSE(Persian::PrevConnects(list, 0));
    EXPECT_TRUE(Persian::PrevConnects(list, 1));
    EXPECT_FALSE(Persian::PrevConnects(list, 3));  // after the non-joiner
    EXPECT_TRUE(Persian::PrevConnects(list, 4));
    EXPECT_FALSE(Persian::PrevConnects(list, 5));  // alef never joins forwards
}

// Traced for Salam: Seen takes its initial form FEB3 because Lam follows. Lam and Alef fold into
// one ligature, in its final form FEFC because Seen joins forward. Meem comes after an alef, so it
// stays isolated as FEE1. Four letters give three units, so indexes into the input do not fit the
// output.
TEST(Persian, ShapeContextualForms) {
    struct Case {
        const char* name;
        std::u16string in, out;
    } cases[] = {
        {"salam keeps logical order", Salam, {0xFEB3, 0xFEFC, 0xFEE1}},
        {"lam-alef at word start is the isolated ligature", {Lam, Alef}, {0xFEFB}},
        {"lam-alef after a joiner is the final ligature", {Beh, Lam, 0x0623}, {0xFE91, 0xFEF8}},
        {"lam-alef with madda", {Lam, 0x0622}, {0xFEF5}},
        {"lam-alef with hamza below", {Seen, Lam, 0x0625}, {0xFEB3, 0xFEFA}},
        {"lone lam", {Lam}, {0xFEDD}},
        {"lam before a non-alef joins normally", {Lam, Beh}, {0xFEDF, 0xFE90}},
        {"two letters", {Beh, Beh}, {0xFE91, 0xFE90}},
        {"medial", {Beh, Beh, Beh}, {0xFE91, 0xFE92, 0xFE90}},
        {"right-joining letter ends the run", {Beh, Alef, Beh}, {0xFE91, 0xFE8E, 0xFE8F}},
        {"non-joiner between joiners is consumed",
         {Beh, Beh, Persian::Zwnj, Beh, Beh},
         {0xFE91, 0xFE90, 0xFE91, 0xFE90}},
        {"non-joiner between single letters", {Beh, Persian::Zwnj, Beh}, {0xFE8F, 0xFE8F}},
        {"harakat follow their letter and do not break joining", {Beh, Fatha, Beh, Kasra}, {0xFE91, Fatha, 0xFE90, Kasra}},
        {"a mark on nothing is dropped", {Fatha, Beh}, {0xFE8F}},
        {"tatweel is dropped and the letters join across it", {Beh, Tatweel, Beh}, {0xFE91, 0xFE90}},
        {"superscript alef follows its letter", {Beh, SuperAlef}, {0xFE8F, SuperAlef}},
        {"mark between lam and alef still ligates and follows the ligature", {Lam, Fatha, Alef}, {0xFEFB, Fatha}},
        {"letter before hamza takes its joining form", {Beh, Hamza}, {0xFE91, 0xFE80}},
        {"hamza between joiners stays isolated", {Beh, Hamza, Beh}, {0xFE91, 0xFE80, 0xFE8F}},
        {"unshaped Arabic letter passes through and breaks joining",
         {Beh, 0x0671, Beh},
         {0xFE8F, 0x0671, 0xFE8F}},
        {"space breaks joining", {Beh, u' ', Beh}, {0xFE8F, u' ', 0xFE8F}},
        {"Latin and digits pass through", u"ab1", u"ab1"},
        {"empty", u"", u""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Shape changes forms but does not reorder; reversing is checked separately through
        // ToVisual. Ligatures, the non-joiner, tatweel and stray marks can all make the output
        // shorter than the input.
        EXPECT_U16(Persian::Shape(k.in), k.out);
    }
}

TEST(Persian, MirrorPairs) {
    const std::pair<char16_t, char16_t> pairs[] = {
        {u'(', u')'}, {u'<', u'>'}, {u'[', u']'}, {u'\u00AB', u'\u00BB'}};
    // Both directions are checked, since a bracket may be met from either side when a run is
    // reversed.
    for (auto [a, b] : pairs) {
        EXPECT_EQ(Persian::Mirror(a), b);
        EXPECT_EQ(Persian::Mirror(b), a);
    }
    // Curly braces come back unchanged here, so only the four pairs above are swapped.
    for (char16_t c : {u'{', u'}', u'a', u'.', u'\u0628'})
        EXPECT_EQ(Persian::Mirror(c), c);
}

TEST(Persian, ToVisualOrder) {
    // These are the shaped units in reverse, so the expected values depend on Shape as well: FEB3
    // FEFC FEE1 becomes FEE1 FEFC FEB3.
    const std::u16string salamVisual{0xFEE1, 0xFEFC, 0xFEB3};
    const std::u16string man{Meem, 0x0646};  // "من"
    const std::u16string manVisual{0xFEE6, 0xFEE3};
    const std::u16string sal{Seen, Alef, Lam};  // "سال"
    // Alef does not join forward, so the Lam after it is isolated (FEDD), while the Alef itself is
    // final (FE8E) after Seen.
    const std::u16string salVisual{0xFEDD, 0xFE8E, 0xFEB3};
    struct Case {
        const char* name;
        std::u16string in, out;
    } cases[] = {
        {"one word", Salam, salamVisual},
        {"empty", u"", u""},
        {"English text with brackets and digits is untouched", u"Hello (world) 42!", u"Hello (world) 42!"},
        {"Persian digits alone are untouched", u"\u06F1\u06F2", u"\u06F1\u06F2"},
        {"brackets are mirrored so they still enclose", u"(" + Salam + u")", u"(" + salamVisual + u")"},
        {"guillemets are mirrored", u"\u00AB" + Salam + u"\u00BB", u"\u00AB" + salamVisual + u"\u00BB"},
        {"English word after Persian comes first, unreversed", Salam + u" world", u"world " + salamVisual},
        {"English before Persian comes last", u"hi " + Salam, salamVisual + u" hi"},
        {"two English words stay one run with their space", Salam + u" good day", u"good day " + salamVisual},
        {"number between Persian words is its own run", man + u" 25 " + sal, salVisual + u" 25 " + manVisual},
        {"comma inside a number", man + u" 1,000 " + sal, salVisual + u" 1,000 " + manVisual},
        {"dot inside a number", man + u" 2.5", u"2.5 " + manVisual},
        {"thousands separator inside Persian digits", man + u" \u06F1\u066C\u06F0\u06F0\u06F0",
         u"\u06F1\u066C\u06F0\u06F0\u06F0 " + manVisual},
        {"trailing punctuation is right-to-left", Salam + u"!", u"!" + salamVisual},
        {"leading punctuation after English is right-to-left", Salam + u" ok.", u".ok " + salamVisual},
        {"line feed is an ordinary neutral", Salam + u"\n" + man, manVisual + u"\n" + salamVisual},
        {"a mark comes just before the letter it sits on", u"\u0644\u0637\u0641\u0627\u064B",
         {0x064B, 0xFE8E, 0xFED4, 0xFEC4, 0xFEDF}},
        {"a mark on a number stays with it", man + u" 2\u064B", u"2\u064B " + manVisual},
    };
    // Once the text has an RTL letter, its runs are laid out from right to left, while Latin words
    // and numbers keep their inner order. In Salam + " good day" the space between the English
    // words belongs to their run, but the one after Salam is right-to-left, which gives "good day
    // " and then the reversed word. Without any RTL letter nothing moves and brackets are not
    // mirrored.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_U16(Persian::ToVisual(k.in), k.out);
    }
}

TEST(Persian, MeasureSumsAdvancesAndSkipsUnknownGlyphs) {
    // Every glyph is 10 wide except '?', which the font does not have.
    FakeFont font(10, {u'?'});
    EXPECT_FLOAT_EQ(Persian::Measure(u"", font), 0);
    EXPECT_FLOAT_EQ(Persian::Measure(u"abc", font), 30);
    // The missing glyph adds no width, neither a fallback advance nor a box: two known letters
    // give 20.
    EXPECT_FLOAT_EQ(Persian::Measure(u"a?c", font), 20);
    // This must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(font.prepared.empty());
    EXPECT_EQ(font.prepared.back(), u"a?c");  // glyphs are requested before they are measured
}

// The limit is inclusive. Two words and a space are 7 glyphs, 70 wide: they share a line at 70 but
// not at 69.9. The space where a line breaks is replaced by the line feed. Text without an RTL
// letter is not broken at all, even when it is far wider than the limit.
TEST(Persian, LayoutBreaksGreedilyAtSpaces) {
    FakeFont font(10);
    const std::u16string v = Persian::ToVisual(Salam);  // 3 glyphs: 30 wide
    struct Case {
        const char* name;
        std::u16string in;
        float maxWidth;
        std::u16string out;
    } cases[] = {
        {"empty", u"", 100, u""},
        {"no right-to-left letter is returned as it is", u"aaa bbb ccc", 10, u"aaa bbb ccc"},
        {"everything fits", Salam + u" " + Salam, 70, v + u" " + v},
        {"two per line", Salam + u" " + Salam + u" " + Salam, 75, v + u" " + v + u"\n" + v},
        {"one per line", Salam + u" " + Salam + u" " + Salam, 69.9f, v + u"\n" + v + u"\n" + v},
        {"a word wider than the limit gets its own line", Salam + u" " + Salam, 5, v + u"\n" + v},
        {"paragraphs are kept, empty ones too", Salam + u"\n\n" + Salam, 1000, v + u"\n\n" + v},
        {"double space keeps its empty word", Salam + u"  " + Salam, 1000, v + u"  " + v},
        {"each line is reordered on its own", Salam + u" ab " + Salam, 65, u"ab " + v + u"\n" + v},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Breaking has to come before reordering. In the last case Salam + " ab" takes 60 of 65,
        // so it fills line one and becomes "ab " + v. Reordering the whole text first would put
        // the last word on the first line.
        EXPECT_U16(Persian::Layout(k.in, font, k.maxWidth), k.out);
    }
}

TEST(Persian, Utf8Forms) {
    // The UTF-8 overloads must give the same results as the UTF-16 ones. Here the string is
    // compared directly, so a failure prints text instead of code points.
    EXPECT_EQ(Persian::ToVisual("سلام world"), "world \uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(Persian::ToVisual("Hello (world) 42"), "Hello (world) 42");
    EXPECT_EQ(Persian::Shape("لا"), "\uFEFB");
    EXPECT_TRUE(Persian::ContainsRtl("a ب"));
    EXPECT_FALSE(Persian::ContainsRtl("۱۲۳"));
    EXPECT_EQ(Persian::Digits("سال 1403، ساعت 9"), "سال ۱۴۰۳، ساعت ۹");
    EXPECT_EQ(Persian::Digits(""), "");
}

TEST(Persian, LayoutWithARealFontKeepsEveryLineWithinTheWidth) {
    engine::FontPtr font = Fonts::Weight(400);
    // The font is dereferenced on the next line, so a missing one has to end the test here.
    ASSERT_NE(font, nullptr) << "resources/Fonts is empty: run scripts/setup";
    const FontAdvances advances(*font, 15);
    const std::string text =
        "امروز می‌خواهیم درباره‌ی سفر به شهرهای تاریخی ایران و غذاهای محلی "
        "گفتگو "
        "کنیم";
    // The narrow width forces many breaks and may leave words alone on a line; the wider ones give
    // lines of several words, where the width check applies.
    for (float width : {60.0f, 120.0f, 200.0f}) {
        const std::u16string lines = Persian::Layout(engine::Utf16::FromUtf8(text), advances, width);
        std::size_t start = 0, count = 0;
        // The test is <= so that an empty last line is still counted. After the final line, end
        // equals the size and start becomes one more, which ends the loop.
        while (start <= lines.size()) {
            // Without a further line feed find returns npos, and min turns that into the end of
            // the text.
            const std::size_t end = std::min(lines.find(u'\n', start), lines.size());
            const std::u16string_view line = std::u16string_view(lines).substr(start, end - start);
            // A line holding one word may overflow; a line of several words may not.
            if (line.find(u' ') != std::u16string_view::npos) {
                // The line is measured in its shaped, visual form, because joined forms can have
                // other advances than the plain letters.
                EXPECT_LE(Persian::Measure(line, advances), width);
            }
            ++count;
            start = end + 1;
        }
        // If every line held a single word, the width check above would not run, so this confirms
        // that the text was broken.
        EXPECT_GT(count, 1u) << width;
    }
}
