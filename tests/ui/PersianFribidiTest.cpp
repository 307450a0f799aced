// Cross-check of Persian shaping against FriBidi over Debian's Persian word list. Every word made only of
// shaped letters (and, in the second pass, non-joiners between them) must get the same presentation forms,
// except where our joining rule knowingly differs from Unicode's: hamza counts as a letter that a
// preceding letter connects to, so that letter takes its initial or medial form where FriBidi (for which
// hamza does not join) takes its isolated or final one. Any other difference fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/io/Utf16.h"
#include "tests/ui/FribidiPeer.h"
#include "ui/Persian.h"

using namespace tutor;

namespace {

constexpr char16_t IsolatedHamza = 0xFE80;

struct Tally {
    int words = 0;
    int agree = 0;
    int hamzaBase = 0;    // differ only in how the hamza itself is written
    int hamzaJoins = 0;   // a letter in front of a hamza joins it
    int alefMaksura = 0;  // U+0649 inside a word
    std::vector<std::u16string> unexplained;
};

enum class Difference { None, HamzaBase, HamzaJoins, AlefMaksura, Unexplained };

enum Form { Isolated = 0, Final = 1, Initial = 2, Medial = 3 };

// a is form `ours` and b is form `theirs` of one and the same shaped letter.
bool SameLetter(char16_t a, Form ours, char16_t b, Form theirs) {
    for (char16_t letter = 0x0621; letter <= 0x06CC; ++letter) {
        const Persian::FormSet* f = Persian::Forms(letter);
        if (f != nullptr && (*f)[ours] != 0 && a == (*f)[ours] && b == (*f)[theirs]) return true;
    }
    return false;
}

// The known differences, position by position:
// - FriBidi shapes only letters that join, so a hamza stays U+0621 where we write its isolated
//   presentation form U+FE80: the same glyph.
// - A letter in front of a hamza takes its initial or medial form with us and its isolated or final one
//   with FriBidi.
// - Unicode makes U+0649 (alef maksura) dual-joining, and FriBidi gives it the initial and medial forms
//   U+FBE8/U+FBE9; our table has only its isolated and final forms, so it never joins forwards and the
//   letter after it starts afresh. In the word list it only occurs mid-word as a misspelling of U+06CC.
Difference Classify(std::u16string_view ours, std::u16string_view theirs) {
    if (ours.size() != theirs.size()) return Difference::Unexplained;
    Difference worst = Difference::None;
    auto note = [&worst](Difference d) { worst = std::max(worst, d); };
    for (std::size_t k = 0; k < ours.size(); ++k) {
        if (ours[k] == theirs[k]) continue;
        const bool beforeHamza = k + 1 < ours.size() && ours[k + 1] == IsolatedHamza;
        if (ours[k] == IsolatedHamza && theirs[k] == 0x0621) {
            note(Difference::HamzaBase);
        } else if (beforeHamza && (SameLetter(ours[k], Initial, theirs[k], Isolated) ||
                                   SameLetter(ours[k], Medial, theirs[k], Final))) {
            note(Difference::HamzaJoins);
        } else if ((ours[k] == 0xFEEF && theirs[k] == 0xFBE8) || (ours[k] == 0xFEF0 && theirs[k] == 0xFBE9)) {
            // The letter after it: we start it afresh, FriBidi connects it.
            if (k + 1 < ours.size() && ours[k + 1] != theirs[k + 1] &&
                !SameLetter(ours[k + 1], Isolated, theirs[k + 1], Final) &&
                !SameLetter(ours[k + 1], Initial, theirs[k + 1], Medial)) {
                return Difference::Unexplained;
            }
            ++k;
            note(Difference::AlefMaksura);
        } else {
            return Difference::Unexplained;
        }
    }
    return worst;
}

Tally Compare(const std::vector<std::u32string>& words, bool allowZwnj) {
    Tally t;
    for (const std::u32string& word32 : words) {
        const std::u16string word = fribidi_peer::ToUtf16(word32);
        bool eligible = true, hasZwnj = false;
        for (char16_t c : word) {
            hasZwnj |= c == Persian::Zwnj;
            eligible &= Persian::Forms(c) != nullptr || (allowZwnj && c == Persian::Zwnj);
        }
        if (!eligible || (allowZwnj && !hasZwnj)) continue;
        ++t.words;

        const std::u16string ours = Persian::Shape(word);
        std::u32string theirs32 = fribidi_peer::Shape(word32);
        std::erase(theirs32, U'\u200C');  // FriBidi keeps the non-joiner; our shaping consumes it
        switch (Classify(ours, fribidi_peer::ToUtf16(theirs32))) {
            case Difference::None:
                ++t.agree;
                break;
            case Difference::HamzaBase:
                ++t.hamzaBase;
                break;
            case Difference::HamzaJoins:
                ++t.hamzaJoins;
                break;
            case Difference::AlefMaksura:
                ++t.alefMaksura;
                break;
            case Difference::Unexplained:
                t.unexplained.push_back(word);
                break;
        }
    }
    return t;
}

void Report(const char* what, const Tally& t) {
    const double percent = t.words ? 100.0 / t.words : 0.0;
    std::printf(
        "%s: %d words; identical code points %d (%.3f%%); same glyphs, hamza written U+0621 by FriBidi %d; "
        "identical glyphs in all %d (%.3f%%); letter joins a following hamza %d; alef maksura inside a word "
        "%d; "
        "unexplained %zu\n",
        what, t.words, t.agree, t.agree * percent, t.hamzaBase, t.agree + t.hamzaBase,
        (t.agree + t.hamzaBase) * percent, t.hamzaJoins, t.alefMaksura, t.unexplained.size());
    for (std::size_t k = 0; k < t.unexplained.size() && k < 20; ++k) {
        std::printf("  unexplained: %s\n", engine::Utf16::ToUtf8(t.unexplained[k]).c_str());
    }
}

}  // namespace

TEST(PersianFribidi, ShapingAgreesOverTheWordList) {
    const auto path = fribidi_peer::WordListPath();
    ASSERT_TRUE(path.has_value()) << "Persian word list not found: install the Debian package myspell-fa";
    const std::vector<std::u32string> words = fribidi_peer::LoadWords(*path);
    ASSERT_GT(words.size(), 100000u) << *path << " looks truncated";

    const Tally letters = Compare(words, false);
    Report("letters only", letters);
    EXPECT_GT(letters.words, 100000);
    EXPECT_TRUE(letters.unexplained.empty());

    const Tally zwnj = Compare(words, true);
    Report("with non-joiners", zwnj);
    EXPECT_GT(zwnj.words, 10000);
    EXPECT_TRUE(zwnj.unexplained.empty());
}

// Mixed Persian/English lines as the app shows them: the visual order, and the brackets mirrored in the
// right-to-left runs, agree with FriBidi for a right-to-left paragraph. (Braces are left out: our mirror
// keeps them as they are.)
TEST(PersianFribidi, MixedLinesAgreeWithFribidi) {
    const char* lines[] = {
        "خطا: POST /auth/request-otp failed (400)",
        "خطا: POST /auth/request-otp failed (0):",
        "سطح تو: B1 (متوسط)",
        "کد ارسال شد. (کد آزمایشی خودکار وارد شد)",
        "کد ارسال شد. (code 123456)",
        "Vela (the tutor) می‌گوید سلام",
        "با Vela حرف بزن (انگلیسی)",
        "[beta] نسخه‌ی آزمایشی",
        "«hello» یعنی سلام",
        "سلام 12 دقیقه",
        "سلام ۱۲ دقیقه و 30٪",
        "قیمت: 1,250,000 تومان",
        "سلام 12 abc",
        "abc 12 سلام",
        "نسخه‌ی 2.5.1 آماده است.",
        "درصد: 50% تخفیف",
        "من (هم) آمدم (really)!",
        "((A) سلام)",
        "به لاگ ببینید: error = 42 (خطا)",
        "شماره: +98 912 345 6789",
        "ساعت 10:30 صبح",
        "سؤال ۱ از ۳",
        "I said (سلام) to him",
        "یک [دو (three] four) پنج",
    };
    for (const char* line : lines) {
        const std::u16string logical = engine::Utf16::FromUtf8(line);
        const std::u16string shaped = Persian::Shape(logical);
        EXPECT_EQ(engine::Utf16::ToUtf8(Persian::ToVisual(logical)),
                  engine::Utf16::ToUtf8(fribidi_peer::Visual(shaped)))
            << line;
    }
}
