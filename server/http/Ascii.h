// ASCII case-insensitive comparison, for header names and similar protocol tokens.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velunora::server::http {

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace velunora::server::http
