// Regular expressions on PCRE2 (8-bit, UTF mode, Unicode classes: \d, \s and \w know Persian digits and
// every script). Look-ahead and look-behind are supported. Positions are byte offsets into the UTF-8
// subject. Bytes that are not valid UTF-8 never match anything, and never make a call fail.
// A compiled Regex is immutable and may be used from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A pattern that does not compile; what() carries PCRE2's message and the offset in the pattern.
class RegexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class RegexOptions : std::uint32_t {
    None = 0,
    IgnoreCase = 1,
    Multiline = 2,  // ^ and $ also at line breaks
    DotAll = 4,     // . also matches a line break
};
constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
    return static_cast<RegexOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

struct RegexGroup {
    bool Success = false;  // false for a group that did not take part in the match
    std::size_t Index = 0;
    std::size_t Length = 0;
    std::string Value;
};

struct RegexMatch {
    // Group 0 is the whole match, then the capturing groups in pattern order.
    std::vector<RegexGroup> Groups;

    std::size_t Index() const { return Groups[0].Index; }
    std::size_t Length() const { return Groups[0].Length; }
    const std::string& Value() const { return Groups[0].Value; }
    const RegexGroup& Group(std::size_t number) const { return Groups.at(number); }
    // Throws std::out_of_range for a name the pattern does not have.
    const RegexGroup& Group(std::string_view name) const;

  private:
    friend class Regex;
    std::shared_ptr<const std::vector<std::pair<std::string, std::size_t>>> names;
};

class Regex {
  public:
    // Throws RegexError with PCRE2's message when the pattern does not compile.
    explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::None);

    bool IsMatch(std::string_view subject) const;
    // The first match at or after byte offset start.
    std::optional<RegexMatch> Match(std::string_view subject, std::size_t start = 0) const;
    // Every match, left to right, none overlapping; after an empty match the search moves on one character.
    std::vector<RegexMatch> Matches(std::string_view subject) const;
    // Replaces every match. In replacement, $1 or ${1} is a group, ${name} a named group, $$ a dollar;
    // a group that did not take part inserts nothing.
    std::string Replace(std::string_view subject, std::string_view replacement) const;
    // Replaces every match by what evaluator returns for it.
    std::string Replace(std::string_view subject,
                        const std::function<std::string(const RegexMatch&)>& evaluator) const;
    // The pieces between matches; a match at the very start or end gives an empty first or last piece.
    std::vector<std::string> Split(std::string_view subject) const;

    const std::string& Pattern() const { return pattern; }

    // Undoes regular-expression escapes in text: \n \t \r \f \v \a \b \e, \xHH, \uXXXX (a UTF-16 code
    // unit; a surrogate pair written as two escapes joins into one character, a lone one becomes
    // U+FFFD), \0 to \377 in octal, \cX control characters; a backslash before any other character gives
    // that character. A backslash at the very end stays as it is.
    static std::string Unescape(std::string_view text);

  private:
    struct Code;
    std::shared_ptr<const Code> code;
    std::string pattern;
    std::shared_ptr<const std::vector<std::pair<std::string, std::size_t>>> names;
};

}  // namespace engine
