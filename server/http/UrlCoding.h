// Query strings of requests, decoded (the escapes by engine::TryPercentDecode).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::server::http {

// Splits "a=1&b=x%20y" into decoded name/value pairs, in order; a name without '=' gets an empty value.
// Empty when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query);

}  // namespace velunora::server::http
