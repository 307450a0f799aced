/*
 * Converts, measures and cuts text by way of code points: Utf8Decoder handles the UTF-8 side, and
 * the surrogate arithmetic is done here.
 */
#include "engine/io/Utf16.h"

#include "engine/io/Utf8Decoder.h"

namespace engine {

namespace {
std::size_t Units(char32_t c) {
    return c >= 0x10000 ? 2 : 1;
}
}  // namespace

std::u16string Utf16::FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no byte yields more than one unit, and four-byte characters yield two.
    out.reserve(utf8.size());
    for (char32_t c : Utf8Decoder::Decode(utf8)) {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits (0x3D) give 0xD83D, the lower ten (0x200)
            // give 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16::ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        Utf8Decoder::Append(out, c);  // a lone surrogate becomes U+FFFD here
    }
    return out;
}

std::size_t Utf16::Length(std::string_view utf8) {
    std::size_t units = 0;
    for (char32_t c : Utf8Decoder::Decode(utf8))
        units += Units(c);
    return units;
}

std::string Utf16::Prefix(std::string_view utf8, std::size_t maxUnits) {
    std::string out;
    std::size_t units = 0;
    for (char32_t c : Utf8Decoder::Decode(utf8)) {
        // Stops at the first character that does not fit, even if a narrower one follows: with one
        // unit left, a two-unit character ends the prefix.
        if (units + Units(c) > maxUnits) break;
        units += Units(c);
        Utf8Decoder::Append(out, c);
    }
    return out;
}

}  // namespace engine
