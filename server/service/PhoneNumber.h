// Iranian mobile numbers and login codes as learners type them: digits of any of the three scripts the
// keyboards give, reduced to one canonical form so that a learner is the same account however the number
// was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velunora::server {

// The digits of the text in ASCII when it holds only ASCII, Persian (U+06F0..) or Arabic-Indic (U+0660..)
// digits and the separators blank, tab, hyphen and parentheses; none for any other character.
std::optional<std::string> AsciiDigits(std::string_view text);

// "+989XXXXXXXXX" for 09…, +989…, 989… or 00989… (digits as AsciiDigits reads them); none for anything
// else.
std::optional<std::string> NormalizeIranianMobile(std::string_view text);

}  // namespace velunora::server
