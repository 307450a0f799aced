/*
 * Parses a word list into two hash maps and answers lookups in both directions. Going from
 * English, Lookup asks Lemma, which normalises the word, generates possible base forms and returns
 * the first that is a headword. Going from Persian, English reduces the text to a key and finds it
 * in a reverse index built from the finished first map. Stored words and queries pass through the
 * same normalising functions, so a change to either function affects both sides. The maps change
 * only during construction.
 */
#include "server/glossary/Glossary.h"
#include "engine/io/StringUtil.h"

#include <algorithm>

#include <stdexcept>
#include <vector>

namespace velunora::server {
namespace embedded {
// The constructor copies what it keeps, so the returned view is needed only while the list is
// being parsed.
std::string_view GlossaryTsv();
}

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// True only if something precedes the suffix, so cutting it off never leaves an empty stem: "ing"
// itself does not end with "ing" here.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() > suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Lower-cases ASCII, turns the typographic apostrophe into ' and drops the ASCII punctuation around the
// word ("(Hello!)" → "hello", "’cause" → "cause"); letters beyond ASCII stay ("café").
std::string Normalise(std::string_view word) {
    std::string s;
    s.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        // compare clamps the length at the end of the word, so a truncated sequence is simply
        // unequal. With the loop's own step, i moves past all three bytes.
        if (word.compare(i, 3, "\xE2\x80\x99") == 0) {  // U+2019
            s += '\'';
            i += 2;
            continue;
        }
        const char c = word[i];
        s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Quotes, dashes and the ellipsis of typeset text are punctuation too.
    static constexpr std::string_view kMarks[] = {"\xC2\xAB",     "\xC2\xBB",     "\xE2\x80\x9C",
                                                  "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\xA6",
                                                  "\xE2\x80\x93", "\xE2\x80\x94"};
    std::string_view v = s;
    // Repeats until a pass removes nothing, since ASCII and typeset marks can be nested: in
    // (“Hello”!) the bracket and quote go first, then the closing bracket, then ! and the last
    // quote. Marks are matched whole because dropping a single byte would leave broken UTF-8.
    // Punctuation inside the word, as in "it's", stays.
    for (bool stripped = true; stripped && !v.empty();) {
        stripped = false;
        if (static_cast<unsigned char>(v.front()) < 0x80 && !IsAsciiAlnum(v.front())) {
            v.remove_prefix(1);
            stripped = true;
        } else if (static_cast<unsigned char>(v.back()) < 0x80 && !IsAsciiAlnum(v.back())) {
            v.remove_suffix(1);
            stripped = true;
        }
        for (const std::string_view mark : kMarks) {
            if (v.starts_with(mark)) {
                v.remove_prefix(mark.size());
                stripped = true;
            }
            if (v.ends_with(mark)) {
                v.remove_suffix(mark.size());
                stripped = true;
            }
        }
    }
    return std::string(v);
}

// A stem like "mak", "us" or "hop": consonant after a single vowel, the shape whose silent e was
// dropped before -ing/-ed (making, used, hoped). Stems like "work" or "eat" are tried bare first.
bool LostSilentE(std::string_view stem) {
    if (stem.size() < 2) return false;
    const char last = stem.back(), before = stem[stem.size() - 2];
    // Stems ending in w, x or y, as in "showing", "fixed" or "playing", are normally complete, so
    // no e is suggested first.
    if (IsVowel(last) || last == 'w' || last == 'x' || last == 'y' || !IsVowel(before)) return false;
    return stem.size() == 2 || !IsVowel(stem[stem.size() - 3]);
}

// Dictionary forms that word may be an inflection of, most likely first.
std::vector<std::string> Candidates(const std::string& w) {
    // The word itself comes first, so a headword such as "class" is never cut down. Later entries
    // may repeat or be no real words; that is harmless, because Lemma accepts only headwords.
    std::vector<std::string> out{w};
    const auto add = [&out](std::string s) {
        if (s.size() >= 2) out.push_back(std::move(s));
    };
    const auto base = [&w](std::size_t cut) { return w.substr(0, w.size() - cut); };

    if (EndsWith(w, "'s")) add(base(2));
    if (EndsWith(w, "s'")) add(base(1));
    if (EndsWith(w, "ies")) add(base(3) + "y");
    if (EndsWith(w, "s") && !EndsWith(w, "ss")) add(base(1));
    if (EndsWith(w, "es")) add(base(2));
    if (EndsWith(w, "ied")) add(base(3) + "y");
    for (const std::string_view suffix : {"ed", "ing"}) {
        if (!EndsWith(w, suffix)) continue;
        const std::string stem = base(suffix.size());
        // "lying" leaves "ly", which becomes "lie".
        if (suffix == "ing" && EndsWith(stem, "y") && stem.size() >= 2)
            add(stem.substr(0, stem.size() - 1) + "ie");
        // Puts the form with e ahead of the bare stem: "hoped" tries "hope" before "hop". "hopped"
        // leaves "hopp", which fails the test, and reaches "hop" through the doubled consonant
        // below.
        if (LostSilentE(stem)) add(stem + "e");
        add(stem);
        if (suffix == "ed") add(base(1));  // agreed → agree, freed → free
        const std::size_t n = stem.size();
        if (n >= 3 && stem[n - 1] == stem[n - 2] && !IsVowel(stem[n - 1])) add(stem.substr(0, n - 1));
        add(stem + "e");  // arguing → argue, changing → change
    }
    // Comparatives and adverbs: easier, bigger, safest, nicely, gently.
    for (const std::string_view suffix : {"er", "est"}) {
        // Requires a stem of at least three letters, which leaves short words like "her" and
        // "best" alone and keeps stem[n - 2] in range.
        if (!EndsWith(w, suffix) || w.size() < suffix.size() + 3) continue;
        const std::string stem = base(suffix.size());
        if (EndsWith(stem, "i")) add(stem.substr(0, stem.size() - 1) + "y");
        add(stem);
        add(stem + "e");
        const std::size_t n = stem.size();
        if (stem[n - 1] == stem[n - 2] && !IsVowel(stem[n - 1])) add(stem.substr(0, n - 1));
    }
    if (EndsWith(w, "ly") && w.size() >= 5) {
        // "easily" gives "easy" here; "nicely" gives "nice" by losing just the "ly".
        if (EndsWith(w, "ily")) add(base(3) + "y");
        add(base(2));
        add(base(1) + "e");  // gently → gentle
    }
    return out;
}

}  // namespace

Glossary::Glossary(std::string_view tsv) {
    std::size_t lineNumber = 0;
    while (!tsv.empty()) {
        const std::size_t newline = tsv.find('\n');
        const std::string_view line = engine::Trim(tsv.substr(0, newline));
        tsv = newline == std::string_view::npos ? std::string_view{} : tsv.substr(newline + 1);
        // Counted before blank and comment lines are skipped, so errors give the line's real
        // position in the text.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab = line.find('\t');
        const auto fail = [lineNumber](const char* what) {
            throw std::runtime_error("glossary line " + std::to_string(lineNumber) + ": " + what);
        };
        if (tab == std::string_view::npos) fail("no tab between word and meaning");
        // Stored in normalised form, as Lemma will search for it; "Cafe" and "cafe" therefore
        // count as the same word listed twice.
        const std::string word = Normalise(engine::Trim(line.substr(0, tab)));
        const std::string_view meaning = engine::Trim(line.substr(tab + 1));
        if (word.empty() || meaning.empty()) fail("empty word or meaning");
        if (!meanings.emplace(word, std::string(meaning)).second) fail("word listed twice");
    }
    for (const auto& [word, meaning] : meanings) {
        std::string_view rest = meaning;
        while (!rest.empty()) {
            // npos is the largest size_t, so min picks the nearer separator and yields npos only
            // when both are absent. Each separator takes two bytes in UTF-8, hence the + 2 below.
            const std::size_t separator = std::min(rest.find("؛"), rest.find("،"));
            const std::string key = PersianKey(rest.substr(0, separator));
            rest = separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 2);
            if (key.empty()) continue;
            auto [it, added] = english.emplace(key, word);
            // Hash map order is unspecified, so ties need a fixed rule: the shorter headword wins,
            // then the alphabetically first. If "close" and "shut" share a meaning, "shut" is kept
            // whichever comes first.
            if (!added &&
                (word.size() < it->second.size() || (word.size() == it->second.size() && word < it->second)))
                it->second = word;
        }
    }
}

// Works on bytes: UTF-8 lead bytes never occur inside a character, so the multi-byte matches
// cannot start midway, and the ASCII tests cannot hit part of a letter. Dropping blanks and
// half-spaces makes joined and separated spellings of a phrase share one key.
std::string Glossary::PersianKey(std::string_view persian) {
    std::string out;
    for (std::size_t i = 0; i < persian.size();) {
        const std::string_view rest = persian.substr(i);
        if (rest.starts_with("\xE2\x80\x8C") || rest.starts_with("؟") || rest.starts_with("،") ||
            rest.starts_with("؛")) {
            i += rest.starts_with("\xE2\x80\x8C") ? 3 : 2;
            continue;
        }
        if (rest.starts_with("ي")) {
            out += "ی";
            i += 2;
            continue;
        }
        if (rest.starts_with("ك")) {
            out += "ک";
            i += 2;
            continue;
        }
        const char ch = persian[i++];
        if (ch == ' ' || ch == '.' || ch == '!' || ch == '?' || ch == ',' || ch == '\t') continue;
        out += ch;
    }
    return out;
}

// The text is looked up as one meaning and not split at separators. Empty keys are never stored,
// so blank input finds nothing.
std::string Glossary::English(std::string_view persian) const {
    const auto it = english.find(PersianKey(persian));
    return it == english.end() ? std::string{} : it->second;
}

const Glossary& Glossary::Builtin() {
    // Parsed on the first call, with concurrent callers waiting for it. A malformed list therefore
    // throws from that call.
    static const Glossary builtin(embedded::GlossaryTsv());
    return builtin;
}

std::string Glossary::Lemma(std::string_view word) const {
    const std::string w = Normalise(word);
    if (w.empty()) return {};
    for (const std::string& candidate : Candidates(w)) {
        if (meanings.contains(candidate)) return candidate;
    }
    return {};
}

std::string Glossary::Lookup(std::string_view word) const {
    const std::string lemma = Lemma(word);
    // at cannot throw here, because Lemma returns only keys of meanings or an empty string.
    return lemma.empty() ? std::string{} : meanings.at(lemma);
}

}  // namespace velunora::server
