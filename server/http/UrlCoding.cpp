/*
 * Splits on the raw separators before decoding, so an escaped %26 or %3D stays part of its name or
 * value.
 */
#include "server/http/UrlCoding.h"
#include "engine/io/StringUtil.h"

namespace velunora::server::http {

std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Stray separators add nothing: "a=1&&b=2" gives two pairs.
        if (part.empty()) continue;
        // Only the first '=' splits, so "a=b=c" gives the value "b=c".
        std::size_t eq = part.find('=');
        auto name = engine::TryPercentDecode(part.substr(0, eq), true);
        auto value = engine::TryPercentDecode(
            eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
        if (!name || !value) return std::nullopt;
        params.emplace_back(std::move(*name), std::move(*value));
    }
    return params;
}

}  // namespace velunora::server::http
