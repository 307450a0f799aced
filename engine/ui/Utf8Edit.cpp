/*
 * Decodes, encodes and steps through UTF-8 text by byte offset. Decode checks a sequence fully and
 * Sanitize builds on it, while Next, Previous, Count and Offset only look for continuation bytes
 * (10xxxxxx), so they rely on text that is already valid.
 */
#include "engine/ui/Utf8Edit.h"

#include <algorithm>

namespace engine {

// The caller must ensure pos < text.size(), since the lead byte is read unchecked.
char32_t Utf8Edit::Decode(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = lead >= 0xC2 && lead < 0xE0    ? 2
                 : lead >= 0xE0 && lead < 0xF0  ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    if (length == 0 || pos + std::size_t(length) > text.size()) {
        ++pos;
        return Invalid;
    }
    // Keeps the lead byte's payload bits. For C3 A9, C3 & 1F gives 3, and appending the low six
    // bits of A9 gives E9.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(pos + std::size_t(i));
        if ((next & 0xC0) != 0x80) {
            // Skips just the lead byte, so in C3 41 the letter A is still decoded next.
            ++pos;
            return Invalid;
        }
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, such as E0 80 80 for zero, as well as surrogates and values past the
    // Unicode range.
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return Invalid;
    }
    pos += std::size_t(length);
    return c;
}

// Expects a valid code point and does not check it. 20AC takes the three-byte branch and becomes
// E2 82 AC.
void Utf8Edit::Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Utf8Edit::Sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        if (Decode(text, pos) != Invalid) out.append(text.substr(start, pos - start));
    }
    return out;
}

std::size_t Utf8Edit::Next(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

std::size_t Utf8Edit::Previous(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    // Clamps a position past the end. In 61 C3 A9, stepping back from 3 passes A9 and stops at 1.
    pos = std::min(pos, text.size()) - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

std::size_t Utf8Edit::Count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::size_t Utf8Edit::Offset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i)
        pos = Next(text, pos);
    return pos;
}

}  // namespace engine
