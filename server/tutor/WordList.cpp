/*
 * Splits a message into words that each own the separator before them, while the text after the
 * last word goes into a tail, so joining the pieces gives the message back. The query methods
 * classify a word from its stored spelling, its lower-cased form and the separator or word before
 * it. The edits keep these in step and move separators and sentence capitals between neighbours.
 * An insertion or removal shifts the later indices, so a caller that holds positions must adjust
 * them.
 */
#include "server/tutor/WordList.h"

namespace velunora::server {

// Returned by reference for an index out of range, so that neighbours can be looked up without a
// bounds check; i - 1 wraps to a huge index at i = 0 and lands here too.
const std::string WordList::empty;

namespace {

constexpr std::string_view kCurlyApostrophe = "\xE2\x80\x99";

// ASCII only, whatever the locale: bytes of other letters fall into the separators, so "café"
// gives the word "caf" and leaves the é between words.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
char ToUpper(char c) {
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char ToLower(char c) {
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the joiner at text[i] that may sit inside a word ("'", U+2019, "-"; ":" or "." between
// digits), or 0.
std::size_t InnerJoiner(std::string_view text, std::size_t i) {
    // A joiner needs a word character on both sides; at the start there is none before it, and
    // text[i - 1] below would read out of range.
    if (i == 0) return 0;
    std::size_t length = 0;
    const char c = text[i];
    if (c == '\'' || c == '-') {
        length = 1;
    } else if (text.compare(i, kCurlyApostrophe.size(), kCurlyApostrophe) == 0) {
        length = kCurlyApostrophe.size();
    } else if ((c == ':' || c == '.') && IsDigit(text[i - 1])) {
        length = 1;
        // "5:30" stays one word, while the point in "at 5." ends it and can mark a sentence end.
        if (i + 1 >= text.size() || !IsDigit(text[i + 1])) return 0;
    }
    if (length == 0 || i + length >= text.size() || !IsAlnum(text[i + length]) || !IsAlnum(text[i - 1])) {
        return 0;
    }
    return length;
}

std::string LowerOf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, kCurlyApostrophe.size(), kCurlyApostrophe) == 0) {
            out += '\'';
            // The loop's own ++i steps over the last byte of the apostrophe.
            i += kCurlyApostrophe.size() - 1;
        } else {
            out += ToLower(text[i]);
        }
    }
    return out;
}

bool IsCapitalised(std::string_view word) {
    return !word.empty() && IsUpper(word.front());
}

bool IsAllCaps(std::string_view word) {
    int letters = 0;
    for (char c : word) {
        if (IsLower(c)) return false;
        letters += IsUpper(c) ? 1 : 0;
    }
    // A lone capital is not enough: "A" replaced by "an" becomes "An", not "AN".
    return letters > 1;
}

std::string Capitalise(std::string word) {
    if (!word.empty()) word.front() = ToUpper(word.front());
    return word;
}

std::string FixPronounI(std::string word) {
    if (word == "i" || word.starts_with("i'")) word.front() = 'I';
    return word;
}

bool HasSentenceEnd(std::string_view separator) {
    return separator.find_first_of(".!?") != std::string_view::npos;
}

// Conjunctions only: "after", "before" and "since" are as often prepositions ("after it", "since 2010").
constexpr std::string_view kLinkingWords[] = {"and",    "but", "so",   "because", "when",  "if",
                                              "that",   "or",  "then", "while",   "where", "although",
                                              "though", "now", "also", "actually"};

}  // namespace

WordList::WordList(std::string_view text) {
    std::string separator;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsAlnum(text[i])) {
            separator += text[i++];
            continue;
        }
        const std::size_t begin = i;
        while (i < text.size()) {
            if (IsAlnum(text[i])) {
                ++i;
            } else if (const std::size_t joiner = InnerJoiner(text, i); joiner > 0) {
                i += joiner;
            } else {
                break;
            }
        }
        const std::string_view word = text.substr(begin, i - begin);
        words.push_back({std::string(word), LowerOf(word), std::move(separator)});
        // A moved-from string has an unspecified value, so it is emptied before the next separator
        // is gathered.
        separator.clear();
    }
    tail = std::move(separator);
}

const std::string& WordList::Text(std::size_t i) const {
    return i < words.size() ? words[i].text : empty;
}
const std::string& WordList::Lower(std::size_t i) const {
    return i < words.size() ? words[i].lower : empty;
}
const std::string& WordList::Before(std::size_t i) const {
    return i < words.size() ? words[i].before : empty;
}

const std::string& WordList::After(std::size_t i) const {
    return i + 1 < words.size() ? words[i + 1].before : i + 1 == words.size() ? tail : empty;
}

bool WordList::StartsSentence(std::size_t i) const {
    return i == 0 || HasSentenceEnd(Before(i));
}

bool WordList::StartsClause(std::size_t i) const {
    if (i == 0 || Before(i).find_first_of(".!?,;:()\"") != std::string::npos) return true;
    for (const std::string_view link : kLinkingWords) {
        if (Lower(i - 1) == link) return true;
    }
    return false;
}

bool WordList::Adjacent(std::size_t i) const {
    if (i == 0 || i >= words.size()) return false;
    return Before(i).find_first_not_of(" \t") == std::string::npos;
}

bool WordList::IsCapitalisedInside(std::size_t i) const {
    return i < words.size() && !StartsSentence(i) && IsCapitalised(words[i].text) && words[i].lower != "i" &&
           !words[i].lower.starts_with("i'");
}

bool WordList::HasCapitals() const {
    for (const Word& w : words) {
        for (char c : w.text) {
            if (IsUpper(c)) return true;
        }
    }
    return false;
}

void WordList::Replace(std::size_t i, std::string_view lowerWord) {
    Word& w = words.at(i);
    std::string text = FixPronounI(std::string(lowerWord));
    if (IsAllCaps(w.text)) {
        for (char& c : text)
            c = ToUpper(c);
    } else if (IsCapitalised(w.text)) {
        text = Capitalise(std::move(text));
    }
    w.text = std::move(text);
    w.lower = LowerOf(w.text);
}

void WordList::Insert(std::size_t i, std::string_view lowerWord) {
    Word inserted{FixPronounI(std::string(lowerWord)), std::string(lowerWord), " "};
    if (i >= words.size()) {
        if (words.empty()) inserted.before.clear();
        words.push_back(std::move(inserted));
        return;
    }
    // Must be asked before next.before is moved out below, since the answer depends on that
    // separator.
    const bool startsSentence = StartsSentence(i);
    Word& next = words[i];
    inserted.before = std::move(next.before);
    next.before = " ";
    if (startsSentence && IsCapitalised(next.text) && !IsAllCaps(next.text)) {
        inserted.text = Capitalise(std::move(inserted.text));
        if (next.lower != "i" && !next.lower.starts_with("i'"))
            next.text.front() = ToLower(next.text.front());
    }
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), std::move(inserted));
}

void WordList::InsertAfter(std::size_t i, std::string_view lowerWord) {
    Word inserted{std::string(lowerWord), std::string(lowerWord), " "};
    if (i + 1 >= words.size()) {
        words.push_back(std::move(inserted));
        return;
    }
    // The separator after word i stays in front of the word that follows it, now after the new word.
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(inserted));
}

void WordList::Remove(std::size_t i) {
    // Both the capital and the separator are taken from word i before the erase, which moves the
    // next word into its index.
    const bool carriedCapital = StartsSentence(i) && IsCapitalised(words.at(i).text);
    std::string before = std::move(words[i].before);
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
    // Inside a sentence the next word keeps its own separator, and after a removed last word the
    // tail stays: "Yes. Well." becomes "Yes."
    if (i < words.size() && (i == 0 || HasSentenceEnd(before))) {
        // The next word now starts the sentence: it takes over the separator that marked the start.
        words[i].before = std::move(before);
        // Only the case changes, so the stored lower form stays right.
        if (carriedCapital) words[i].text = Capitalise(std::move(words[i].text));
    }
}

void WordList::CollapseBlanks() {
    const auto collapse = [](std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == ' ' && !out.empty() && out.back() == ' ') continue;
            out += c;
        }
        s = std::move(out);
    };
    // Starts at 1: the text before the first word and the tail keep their blanks.
    for (std::size_t i = 1; i < words.size(); ++i)
        collapse(words[i].before);
}

std::string WordList::Render() const {
    std::string out;
    for (const Word& w : words) {
        out += w.before;
        out += w.text;
    }
    return out + tail;
}

}  // namespace velunora::server
