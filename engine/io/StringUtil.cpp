/*
 * Finds white space and rewrites text byte by byte, over UTF-8 strings. WhiteSpaceAt alone decides
 * what counts as white space; Trim applies it at both ends and IsBlank builds on Trim. The two
 * percent-decoders share HexValue but part ways on bad input: one keeps it as written, the other
 * gives up.
 */
#include "engine/io/StringUtil.h"

#include <algorithm>

#include "engine/io/Utf8Decoder.h"

namespace engine {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t WhiteSpaceAt(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    for (std::string_view seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                 "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"})
        if (text.starts_with(seq)) return seq.size();
    // Matches the range by its third byte: U+2003 is E2 80 83, and 83 lies within 80..8A.
    if (text.size() >= 3 && b0 == 0xE2 && static_cast<unsigned char>(text[1]) == 0x80 &&
        static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x8A)
        return 3;  // U+2000..U+200A
    return 0;
}

std::string_view Trim(std::string_view text) {
    while (std::size_t n = WhiteSpaceAt(text))
        text.remove_prefix(n);
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        // Tries the last one, two, then three bytes, the longest white-space sequence. The match
        // must fill the whole suffix: for "a" plus C2 A0, A0 alone fails, C2 A0 matches with n =
        // 2, and "a" remains.
        for (std::size_t n = 1; n <= std::min<std::size_t>(3, text.size()); ++n) {
            if (WhiteSpaceAt(text.substr(text.size() - n)) == n) {
                text.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string decoded;   // bytes of a run of consecutive escapes
    std::string original;  // the same run as written
    std::string out;
    auto flush = [&] {
        std::size_t i = 0;
        while (i < decoded.size()) {
            if (std::size_t n = Utf8Decoder::CharLength(std::string_view(decoded).substr(i)); n > 0) {
                out.append(decoded, i, n);
                i += n;
            } else {
                // Each decoded byte came from three characters, so byte i was written at i * 3. In
                // "%41%FF", byte 1 starts no valid character and "%FF" is copied from offset 3,
                // giving "A%FF".
                out.append(original, i * 3, 3);
                ++i;
            }
        }
        decoded.clear();
        original.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            original.append(text.substr(i, 3));
            i += 2;
            continue;
        }
        // An ordinary character ends the run, which must be written out first to keep the order.
        flush();
        out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    flush();
    return out;
}

std::optional<std::string> TryPercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: in "a%4", i = 1 and i + 2 equals the size 3, so the result
            // is none.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            // Only a written "+" becomes a blank; "%2B" takes the branch above and stays a plus.
            out.push_back(plusIsSpace && c == '+' ? ' ' : c);
        }
    }
    return out;
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    // An empty what would be found at every position, and the loop could run forever.
    if (what.empty()) return text;
    // The search resumes behind the inserted text: replacing "a" by "aa" in "aba" gives "aaba",
    // goes on at 2, and ends with "aabaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace engine
