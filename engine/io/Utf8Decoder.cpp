/*
 * Turns UTF-8 bytes into code points with a small state machine, and code points back into bytes.
 * Both Feed forms and Decode go through Run, whose state (bits so far, bytes missing, range
 * allowed next) lives in the object, so a character may span calls. Finish or Reset must come
 * between unrelated streams, or the first one's tail would join the second. CharLength and IsValid
 * keep no state and check the bytes on their own.
 */
#include "engine/io/Utf8Decoder.h"

namespace engine {

namespace {
constexpr char32_t Replacement = 0xFFFD;
}

template <typename Emit>
void Utf8Decoder::Run(std::string_view bytes, Emit&& emit) {
    // `i` moves on only when a byte is consumed; a byte that breaks a sequence goes round again as
    // a possible lead byte.
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (needed > 0) {
            if (b >= lower && b <= upper) {
                // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
                codePoint = (codePoint << 6) | (b & 0x3F);
                // Only the first continuation byte can have a narrowed range, so the full one
                // returns after it.
                lower = 0x80;
                upper = 0xBF;
                ++i;
                if (--needed == 0) emit(codePoint);
                continue;
            }
            // The sequence broke off: replace what we had and read this byte afresh as a lead byte.
            Reset();
            emit(Replacement);
            continue;
        }
        ++i;
        if (b < 0x80) {
            emit(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            codePoint = b & 0x1F;
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            codePoint = b & 0x0F;
            needed = 2;
            if (b == 0xE0) lower = 0xA0;  // overlong forms
            if (b == 0xED) upper = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            codePoint = b & 0x07;
            needed = 3;
            if (b == 0xF0) lower = 0x90;  // overlong forms
            if (b == 0xF4) upper = 0x8F;  // above U+10FFFF
        } else {
            // Stray continuation bytes land here, as do C0, C1 and F5 to FF, which can start no
            // valid character.
            emit(Replacement);
        }
    }
}

std::string Utf8Decoder::Feed(std::string_view bytes) {
    std::string out;
    // The extra three bytes allow for a held-back sequence that this chunk completes.
    out.reserve(bytes.size() + 3);
    Run(bytes, [&](char32_t c) { Append(out, c); });
    return out;
}

void Utf8Decoder::Feed(std::string_view bytes, std::u32string& out) {
    Run(bytes, [&](char32_t c) { out.push_back(c); });
}

std::string Utf8Decoder::Finish() {
    std::string out;
    if (needed > 0) Append(out, Replacement);
    Reset();
    return out;
}

std::u32string Utf8Decoder::Decode(std::string_view bytes) {
    Utf8Decoder decoder;
    std::u32string out;
    out.reserve(bytes.size());
    decoder.Feed(bytes, out);
    // Stands in for Finish, which would return UTF-8; the decoder is local, so it needs no reset.
    if (decoder.HasPending()) out.push_back(Replacement);
    return out;
}

void Utf8Decoder::Append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = Replacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t Utf8Decoder::CharLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    std::size_t length;
    std::uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    // A cut-off character gives 0 just like a malformed one; callers cannot tell them apart.
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    // Two-byte overlong forms were already refused by the C2 lower bound. E0 80 AF would give
    // 0x2F, below 0x800, and is refused here.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool Utf8Decoder::IsValid(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t n = CharLength(bytes);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

}  // namespace engine
