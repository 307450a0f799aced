// Iranian mobile numbers and login codes as learners type them: digits of any of the three scripts the
// keyboards give, reduced to one canonical form so that a learner is the same account however the number
// was written. Header-only and shared by both ends of the wire: the app refuses before sending exactly
// what the server would refuse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tutor {

// The digits of the text in ASCII when it holds only ASCII, Persian (U+06F0..) or Arabic-Indic (U+0660..)
// digits and the separators blank, tab, hyphen and parentheses; none for any other character.
inline std::optional<std::string> AsciiDigits(std::string_view text) {
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= '0' && c <= '9') {
            digits += static_cast<char>(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '-' || c == '(' || c == ')') continue;
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // U+06F0..U+06F9 is DB B0..DB B9 in UTF-8; U+0660..U+0669 is D9 A0..D9 A9.
        if ((c == 0xDB && next >= 0xB0 && next <= 0xB9) || (c == 0xD9 && next >= 0xA0 && next <= 0xA9)) {
            digits += static_cast<char>('0' + (next & 0x0F));
            ++i;
            continue;
        }
        return std::nullopt;
    }
    return digits;
}

// "+989XXXXXXXXX" for 09…, +989…, 989… or 00989… (digits as AsciiDigits reads them); none for anything
// else.
inline std::optional<std::string> NormalizeIranianMobile(std::string_view text) {
    auto start = text.find_first_not_of(" \t");
    bool plus = start != std::string_view::npos && text[start] == '+';
    auto digits = AsciiDigits(plus ? text.substr(start + 1) : text);
    if (!digits) return std::nullopt;

    std::string_view d = *digits;
    std::string_view national;
    if (plus) {
        if (d.size() == 12 && d.starts_with("98")) national = d.substr(2);
    } else if (d.size() == 11 && d.starts_with("0")) {
        national = d.substr(1);
    } else if (d.size() == 12 && d.starts_with("98")) {
        national = d.substr(2);
    } else if (d.size() == 14 && d.starts_with("0098")) {
        national = d.substr(4);
    }
    if (national.size() != 10 || national[0] != '9') return std::nullopt;
    return "+98" + std::string(national);
}

}  // namespace tutor
