// Small text helpers every layer needs, written once: trimming white space, percent-decoding a URL
// component, replacing every occurrence of a text. UTF-8 in and out; none of them fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Bytes of the white-space character at the start of text: ASCII white space (tab, line feed, vertical
// tab, form feed, carriage return, space) and the Unicode space separators and line breaks (U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); 0 when there is none.
std::size_t WhiteSpaceAt(std::string_view text);
// text without leading and trailing white space (as WhiteSpaceAt counts it); a view into text.
std::string_view Trim(std::string_view text);
// Nothing but white space (or nothing at all).
bool IsBlank(std::string_view text);
// Lenient, for text from outside that must never fail (a deep link): "%XX" escapes become bytes where
// they spell whole UTF-8 characters; an escape that is malformed or would leave broken UTF-8 stays as
// written. With plusIsSpace a "+" becomes a blank (form encoding), otherwise it stays "+".
std::string PercentDecode(std::string_view text, bool plusIsSpace = false);
// Strict, for a request that is refused when malformed: none when a "%" is not followed by two hex
// digits; the decoded bytes as they come (no UTF-8 check).
std::optional<std::string> TryPercentDecode(std::string_view text, bool plusIsSpace = false);
// text with every occurrence of what replaced by with, left to right, never re-scanning a replacement.
// An empty what changes nothing.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

}  // namespace engine
