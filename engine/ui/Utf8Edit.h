// UTF-8 helpers for text editing: whole-character steps, counts and offsets, and decoding that turns
// malformed outside input into nothing rather than into half characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class Utf8Edit {
  public:
    // Decodes the character at pos and moves pos past it. A malformed sequence yields 0xFFFFFFFF and
    // moves pos by one byte.
    static char32_t Decode(std::string_view text, std::size_t& pos);
    static void Append(std::string& out, char32_t c);
    // Only the well-formed characters of text (overlong forms, surrogates and stray bytes dropped).
    static std::string Sanitize(std::string_view text);

    // For valid UTF-8: the byte just after the character at pos / where the character before pos starts.
    static std::size_t Next(std::string_view text, std::size_t pos);
    static std::size_t Previous(std::string_view text, std::size_t pos);
    static std::size_t Count(std::string_view text);
    // Byte offset of character number index (clamped to the end).
    static std::size_t Offset(std::string_view text, std::size_t index);

    static constexpr char32_t Invalid = 0xFFFFFFFF;
};

}  // namespace engine
