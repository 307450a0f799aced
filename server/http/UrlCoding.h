// Percent-decoding of request paths and query strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::server::http {

// Decodes %XX escapes (and '+' as a space when plusAsSpace, as in a query string). Empty when an escape
// is malformed ("%4", "%zz").
std::optional<std::string> PercentDecode(std::string_view text, bool plusAsSpace);

// Splits "a=1&b=x%20y" into decoded name/value pairs, in order; a name without '=' gets an empty value.
// Empty when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query);

}  // namespace velunora::server::http
