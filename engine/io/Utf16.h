// UTF-8 ⇄ UTF-16, for the places where the app counts characters the way its platform did: in UTF-16
// code units. Invalid UTF-8 and lone surrogates become U+FFFD; nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class Utf16 {
  public:
    static std::u16string FromUtf8(std::string_view utf8);
    static std::string ToUtf8(std::u16string_view utf16);
    // Number of UTF-16 code units of the text (a character above U+FFFF counts 2).
    static std::size_t Length(std::string_view utf8);
    // The longest leading run of whole characters that fits in maxUnits UTF-16 code units, as UTF-8:
    // never cuts a surrogate pair or a UTF-8 sequence in half.
    static std::string Prefix(std::string_view utf8, std::size_t maxUnits);
};

}  // namespace engine
