/*
 * Wraps PCRE2 for compiling, matching, replacing and splitting, and also decodes backslash
 * escapes. The constructor compiles the pattern once and builds a table of group names, which each
 * match shares for lookups by name. Match does the actual search; Matches repeats it along the
 * subject, and Replace and Split are built on that list. Indexes and lengths are byte offsets into
 * the UTF-8 subject, not character counts.
 */
#include "engine/io/Regex.h"

#include <pcre2.h>

#include "engine/io/Utf8Decoder.h"

namespace engine {

// Owns the compiled pattern. The destructor may run with a null code, when compilation failed, and
// PCRE2 accepts that.
struct Regex::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

using Names = std::vector<std::pair<std::string, std::size_t>>;

// PCRE2 returns the message length, or a negative value when it has no text for the code or the
// buffer is too small; then the number is shown.
std::string ErrorText(int error) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(error, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(error) : std::string(reinterpret_cast<char*>(buffer), n);
}

// Length of the UTF-8 character starting at i (1 for a byte that starts none).
std::size_t CharLength(std::string_view s, std::size_t i) {
    auto b = static_cast<std::uint8_t>(s[i]);
    // The lead byte gives the expected length, and the loop below stops early at the end of the
    // text or at a byte that is no continuation. E2 82 followed by 'a' therefore counts as 2, not
    // 3.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::size_t len = 1;
    while (len < n && i + len < s.size() && (static_cast<std::uint8_t>(s[i + len]) & 0xC0) == 0x80)
        ++len;
    return len;
}

class MatchData {
  public:
    // Sizing the block from the pattern leaves room for all of its groups. The class is not
    // copyable because two owners would free the same block.
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
        if (data == nullptr) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* Get() const { return data; }

  private:
    pcre2_match_data* data;
};

}  // namespace

const RegexGroup& RegexMatch::Group(std::string_view name) const {
    if (names) {
        for (const auto& [n, number] : *names)
            if (n == name) return Groups.at(number);
    }
    throw std::out_of_range("no group named " + std::string(name));
}

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern(pattern) {
    auto bits = static_cast<std::uint32_t>(options);
    // Subjects are matched as UTF-8, with Unicode rules for classes such as \w and for case.
    // Invalid bytes in a subject do not make the match fail with an error; they just cannot be
    // matched.
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (bits & static_cast<std::uint32_t>(RegexOptions::IgnoreCase)) flags |= PCRE2_CASELESS;
    if (bits & static_cast<std::uint32_t>(RegexOptions::Multiline)) flags |= PCRE2_MULTILINE;
    if (bits & static_cast<std::uint32_t>(RegexOptions::DotAll)) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Owned before compiling, so the code is released if anything later in the constructor throws.
    auto compiled = std::make_shared<Code>();
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                   &error, &offset, nullptr);
    if (compiled->code == nullptr)
        throw RegexError("invalid regular expression at offset " + std::to_string(offset) + ": " +
                         ErrorText(error));
    // JIT makes matching several times faster; without it (unsupported CPU) the interpreter still works.
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);

    auto table = std::make_shared<Names>();
    std::uint32_t count = 0, entrySize = 0;
    PCRE2_SPTR entries = nullptr;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMETABLE, &entries);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each entry is the group number in two bytes, high byte first, then the zero-terminated
        // name. Bytes 0, 1, "year" give group 1 named "year".
        PCRE2_SPTR entry = entries + i * entrySize;
        std::size_t number = (std::size_t(entry[0]) << 8) | entry[1];
        table->emplace_back(reinterpret_cast<const char*>(entry + 2), number);
    }
    names = std::move(table);
    code = std::move(compiled);
}

std::optional<RegexMatch> Regex::Match(std::string_view subject, std::size_t start) const {
    // A start equal to the size is allowed, since a pattern can match the empty text at the end.
    if (start > subject.size()) return std::nullopt;
    MatchData data(code->code);
    // The whole subject is passed along with the offset, not a substring, so look-behinds and
    // anchors still see the text before start.
    int rc = pcre2_match(code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                         data.Get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw RegexError("regular expression match failed: " + ErrorText(rc));
    std::uint32_t groups = pcre2_get_ovector_count(data.Get());
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.Get());
    std::uint32_t captures = 0;
    pcre2_pattern_info(code->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    RegexMatch match;
    match.names = names;
    // One slot for each group in the pattern plus slot 0 for the whole match, so group numbers
    // index directly. For (a)|(b) on "b", slot 1 keeps Success false and slot 2 holds "b".
    match.Groups.resize(captures + 1);
    for (std::uint32_t i = 0; i <= captures && i < groups; ++i) {
        PCRE2_SIZE from = ovector[2 * i], to = ovector[2 * i + 1];
        if (from == PCRE2_UNSET) continue;
        // A \K inside a look-ahead can end a match before it starts; report it as empty.
        if (to < from) to = from;
        RegexGroup& g = match.Groups[i];
        g.Success = true;
        g.Index = from;
        g.Length = to - from;
        g.Value = std::string(subject.substr(from, to - from));
    }
    return match;
}

bool Regex::IsMatch(std::string_view subject) const {
    return Match(subject).has_value();
}

std::vector<RegexMatch> Regex::Matches(std::string_view subject) const {
    std::vector<RegexMatch> all;
    std::size_t start = 0;
    // Matching a* on "baac" gives an empty match at 0, "aa" at 1, and empty matches at 3 and 4;
    // start then becomes 5 and the loop ends.
    while (start <= subject.size()) {
        std::optional<RegexMatch> m = Match(subject, start);
        if (!m) break;
        std::size_t end = m->Index() + m->Length();
        if (m->Length() == 0) {
            // Searching again at the same place would find the same empty match, so step over one
            // whole character; stepping one byte could land inside a UTF-8 sequence. At the end of
            // the subject, end + 1 stops the loop.
            start = end < subject.size() ? end + CharLength(subject, end) : end + 1;
        } else {
            start = end;
        }
        all.push_back(std::move(*m));
    }
    return all;
}

std::string Regex::Replace(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& evaluator) const {
    std::string out;
    std::size_t copied = 0;
    // The matches are all collected before the first evaluator call. Text between them is copied
    // unchanged, and copied marks the end of the last match handled.
    for (const RegexMatch& m : Matches(subject)) {
        out.append(subject.substr(copied, m.Index() - copied));
        out += evaluator(m);
        copied = m.Index() + m.Length();
    }
    out.append(subject.substr(copied));
    return out;
}

std::string Regex::Replace(std::string_view subject, std::string_view replacement) const {
    return Replace(subject, [&](const RegexMatch& m) {
        std::string out;
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            // A '$' in last place has nothing to refer to and is kept.
            if (c != '$' || i + 1 == replacement.size()) {
                out.push_back(c);
                continue;
            }
            char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
            } else if (next >= '0' && next <= '9') {
                std::size_t j = i + 1, number = 0;
                // Takes digits only while they still name an existing group. With two groups,
                // "$12" is group 1 followed by a literal 2, and "$0" is the whole match.
                while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9' &&
                       number * 10 + std::size_t(replacement[j] - '0') < m.Groups.size()) {
                    number = number * 10 + std::size_t(replacement[j] - '0');
                    ++j;
                }
                if (j == i + 1 || number >= m.Groups.size()) {
                    out.push_back('$');  // no such group: the text stays as written
                    continue;
                }
                out += m.Groups[number].Value;
                // Leaves i on the last digit, because the loop increments it.
                i = j - 1;
            } else if (next == '{') {
                std::size_t close = replacement.find('}', i + 2);
                // A missing brace leaves the name empty, which ends up as an unknown group below.
                std::string_view name = close == std::string_view::npos
                                            ? std::string_view{}
                                            : replacement.substr(i + 2, close - i - 2);
                const RegexGroup* group = nullptr;
                // All digits means a group number, anything else a group name.
                if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
                    std::size_t number = std::stoul(std::string(name));
                    if (number < m.Groups.size()) group = &m.Groups[number];
                } else if (!name.empty()) {
                    for (const auto& [n, number] : *names)
                        if (n == name) group = &m.Groups[number];
                }
                if (group == nullptr) {
                    // Only the '$' is written here; the brace and the name follow as ordinary
                    // characters, so an unknown reference appears as typed.
                    out.push_back('$');
                    continue;
                }
                out += group->Value;
                i = close;
            } else {
                out.push_back('$');
            }
        }
        return out;
    });
}

std::vector<std::string> Regex::Split(std::string_view subject) const {
    std::vector<std::string> pieces;
    std::size_t copied = 0;
    for (const RegexMatch& m : Matches(subject)) {
        pieces.emplace_back(subject.substr(copied, m.Index() - copied));
        copied = m.Index() + m.Length();
    }
    // The rest after the last match is added even when empty, so there is one more piece than
    // matches: "a,,b" split at commas gives "a", "" and "b", and no match gives the whole subject.
    // Captured groups are not added.
    pieces.emplace_back(subject.substr(copied));
    return pieces;
}

std::string Regex::Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t highSurrogate = 0;  // a \uD800-\uDBFF waiting for its partner
    // Run before anything that cannot complete a pair, so the U+FFFD for a lone high surrogate
    // lands ahead of the text that follows it.
    auto flush = [&] {
        if (highSurrogate != 0) Utf8Decoder::Append(out, 0xFFFD);
        highSurrogate = 0;
    };
    auto emit = [&](char32_t c) {
        if (highSurrogate != 0 && c >= 0xDC00 && c <= 0xDFFF) {
            Utf8Decoder::Append(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (c - 0xDC00));
            highSurrogate = 0;
            return;
        }
        flush();
        if (c >= 0xD800 && c <= 0xDBFF) {
            highSurrogate = c;
        } else {
            Utf8Decoder::Append(out, c);  // a lone low surrogate becomes U+FFFD
        }
    };
    // Reads exactly the given number of digits, or returns false when the text ends first or
    // another character appears. It does not move i; the caller does that on success.
    auto hex = [&](std::size_t at, std::size_t digits, char32_t& value) {
        if (at + digits > text.size()) return false;
        value = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            char h = text[at + k];
            int d = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
            if (d < 0) return false;
            value = value * 16 + char32_t(d);
        }
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        // Ordinary text, including a backslash in last place, is copied one whole character at a
        // time.
        if (text[i] != '\\' || i + 1 == text.size()) {
            std::size_t n = CharLength(text, i);
            flush();
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        char e = text[i + 1];
        // From here i is just past the escape letter, where arguments begin.
        i += 2;
        char32_t value = 0;
        switch (e) {
            case 'n':
                emit('\n');
                break;
            case 't':
                emit('\t');
                break;
            case 'r':
                emit('\r');
                break;
            case 'f':
                emit('\f');
                break;
            case 'v':
                emit('\v');
                break;
            case 'a':
                emit('\a');
                break;
            case 'b':
                emit('\b');
                break;
            case 'e':
                emit(0x1B);
                break;
            case 'x':
                if (hex(i, 2, value)) {
                    // The two digits are a code point, not a raw byte, so \xE9 is U+00E9.
                    emit(value);
                    i += 2;
                } else {
                    emit('x');
                }
                break;
            case 'u':
                if (hex(i, 4, value)) {
                    emit(value);
                    i += 4;
                } else {
                    emit('u');
                }
                break;
            case 'c':
                if (i < text.size() &&
                    ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) {
                    // The low five bits give the control character for either case: J (0x4A) and j
                    // (0x6A) both become 0x0A.
                    emit(char32_t(text[i] & 0x1F));
                    ++i;
                } else {
                    emit('c');
                }
                break;
            default:
                if (e >= '0' && e <= '7') {
                    value = char32_t(e - '0');
                    // Up to two more octal digits are taken, so \101 is 65, the letter A. The mask
                    // keeps the result within a byte: \777 is 511 and becomes 255.
                    for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
                        value = value * 8 + char32_t(text[i] - '0');
                    emit(value & 0xFF);
                } else {
                    // Any other escaped character stands for itself (a whole UTF-8 sequence).
                    std::size_t n = CharLength(text, i - 1);
                    flush();
                    out.append(text.substr(i - 1, n));
                    i += n - 1;
                }
        }
    }
    // A high surrogate at the very end still needs its replacement character.
    flush();
    return out;
}

}  // namespace engine
