// Persian text for a renderer that draws strictly left to right, one glyph per UTF-16 code unit: contextual
// presentation forms (shaping), right-to-left reordering with embedded left-to-right runs, line breaking
// by measured width, and Persian digits. Stateless apart from two lookup tables built on first use.
//
// Reordering follows the bidirectional algorithm for the one case the app has: a right-to-left paragraph
// without explicit embeddings or isolates (numbers, separators, paired brackets and neutrals resolve as
// the standard says, so brackets stay with what they enclose). Characters outside the Basic Multilingual
// Plane get no special treatment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/GlyphAdvances.h"

namespace tutor {

enum class Dir : std::uint8_t { Rtl = 0, Ltr = 1, Neutral = 2 };

class Persian {
  public:
    static constexpr char16_t Zwnj = u'\u200C';

    // Four presentation forms in the order isolated, final, initial, medial; 0 where a form does not exist.
    using FormSet = std::array<char16_t, 4>;
    // The lam-alef ligature's isolated and final forms.
    using LigatureSet = std::array<char16_t, 2>;

    // ---- character classes ----
    static bool IsMark(char16_t c);       // harakat, superscript alef: drawn over the letter before
    static bool IsRtlLetter(char16_t c);  // Arabic-script blocks, except the percent/decimal/thousands signs
    static bool IsDigit(char16_t c);      // ASCII, Arabic-Indic and Persian digits
    static bool IsLatin(char16_t c);      // A–Z, a–z, Latin-1 letters and Latin Extended-A/B

    // True when s holds a right-to-left letter that is not a digit (Persian digits alone stay left to right).
    static bool ContainsRtl(std::u16string_view s);
    // Every ASCII digit replaced by the Persian digit U+06F0–U+06F9; everything else unchanged.
    static std::u16string Digits(std::u16string_view s);
    static std::string Digits(std::string_view utf8);

    // ---- joining ----
    // The letter's forms, or nullptr when it is not one of the 42 shaped letters.
    static const FormSet* Forms(char16_t c);
    // The ligature a lam makes with this alef, or nullptr when c is not one of the four alefs.
    static const LigatureSet* LamAlef(char16_t c);
    // c can connect to the letter after it (it has an initial form).
    static bool JoinsLeft(char16_t c);
    // c can connect to the letter before it (any shaped letter, hamza included).
    static bool JoinsRight(char16_t c);
    // The character before index i joins towards it: false at the start and after a non-joiner.
    static bool PrevConnects(std::u16string_view list, int i);

    // ---- shaping and order ----
    // Contextual forms in logical order: non-joiners and tatweels consumed, lam-alef ligated, each mark
    // right after the (shaped) letter it sits on, so that reversed it comes first and, having no advance
    // of its own, is drawn over that letter. Marks are transparent to joining.
    static std::u16string Shape(std::u16string_view s);
    // The same, with source[k] = the index in s of the (first) character that output character k shows.
    static std::u16string Shape(std::u16string_view s, std::vector<int>* source);
    static Dir Classify(char16_t c);
    // The bracket that encloses from the other side: ( ) < > [ ] « »; every other character as it is.
    static char16_t Mirror(char16_t c);
    // One line in visual order for a left-to-right renderer; text without right-to-left letters unchanged.
    // A line feed is an ordinary neutral here (Layout breaks lines).
    static std::u16string ToVisual(std::u16string_view logical);
    // Where each visual character comes from: its index in the logical text and whether it reads right
    // to left (an editor puts a caret beside it from that).
    struct VisualMap {
        std::vector<int> source;
        std::vector<bool> rtl;
    };
    static std::u16string ToVisual(std::u16string_view logical, VisualMap* map);

    // ---- measuring and line breaking ----
    // Sum of the per-character advances of a visual string (no kerning); unknown glyphs add 0.
    static float Measure(std::u16string_view visual, const GlyphAdvances& font);
    // Visual lines joined by line feeds, broken greedily at single spaces so that each fits maxWidth
    // (a word wider than that gets a line of its own). Text without right-to-left letters is unchanged.
    static std::u16string Layout(std::u16string_view logical, const GlyphAdvances& font, float maxWidth);

    // ---- the same on UTF-8 text, as the rest of the app keeps it ----
    static bool ContainsRtl(std::string_view utf8);
    static std::string Shape(std::string_view utf8);
    static std::string ToVisual(std::string_view utf8);
    static std::string Layout(std::string_view utf8, const GlyphAdvances& font, float maxWidth);
};

}  // namespace tutor
