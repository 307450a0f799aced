// A stateful UTF-8 decoder for text that arrives in pieces (a streamed response): feed bytes chunk by
// chunk and get complete characters out. A character split across chunks comes out once, with the
// chunk that completes it. Invalid bytes become U+FFFD, one per maximal invalid subsequence (the
// Unicode recommended practice), so the output is always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Utf8Decoder {
  public:
    // The complete characters that bytes finish, as UTF-8; an incomplete sequence at the end is held
    // back for the next call.
    std::string Feed(std::string_view bytes);
    // The same, as code points appended to out.
    void Feed(std::string_view bytes, std::u32string& out);
    // Ends the stream: a held-back incomplete sequence comes out as U+FFFD. The decoder starts over.
    std::string Finish();
    // True while an incomplete sequence is held back.
    bool HasPending() const { return needed > 0; }
    // Drops a held-back sequence.
    void Reset() {
        needed = 0;
        lower = 0x80;
        upper = 0xBF;
    }

    // Decodes a whole text at once (Feed + Finish).
    static std::u32string Decode(std::string_view bytes);
    // Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF become U+FFFD.
    static void Append(std::string& out, char32_t codePoint);
    // Bytes of the well-formed character at the start of bytes; 0 when it does not start with one (an
    // invalid, overlong, surrogate or cut-off sequence, or no bytes at all).
    static std::size_t CharLength(std::string_view bytes);
    // Whether bytes is well-formed UTF-8 throughout.
    static bool IsValid(std::string_view bytes);

  private:
    template <typename Emit>
    void Run(std::string_view bytes, Emit&& emit);

    char32_t codePoint = 0;
    int needed = 0;                           // continuation bytes still missing
    std::uint8_t lower = 0x80, upper = 0xBF;  // allowed range of the next continuation byte
};

}  // namespace engine
