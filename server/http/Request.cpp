/*
 * Takes a request target apart once, in the constructor, and answers lookups from the stored
 * results. The raw path and query are kept as sent, next to their decoded forms. Lookups scan in
 * order, so the first of several equal names wins.
 */
#include "server/http/Request.h"

#include <algorithm>

#include "engine/io/StringUtil.h"
#include "server/http/Ascii.h"
#include "server/http/HttpError.h"
#include "server/http/UrlCoding.h"

namespace velunora::server::http {

Request::Request(std::string method, std::string_view target, Fields headers, std::string body,
                 std::string remoteAddress)
    : method(std::move(method)),
      headers(std::move(headers)),
      body(std::move(body)),
      remoteAddress(std::move(remoteAddress)) {
    if (target.empty() || target.front() != '/') throw HttpError(400, "bad request target");
    std::size_t q = target.find('?');
    rawPath = std::string(target.substr(0, q));
    if (q != std::string_view::npos) {
        rawQuery = std::string(target.substr(q + 1));
        auto parsed = ParseQuery(rawQuery);
        if (!parsed) throw HttpError(400, "bad query string");
        query = std::move(*parsed);
    }
    // Split before decoding, so an encoded slash stays inside its segment.
    std::string_view rest = std::string_view(rawPath).substr(1);
    // "/a/b%2Fc" yields the segments "a" and "b/c" and the path "/a/b/c", so only the segments
    // still tell the two kinds of slash apart. A trailing slash adds an empty last segment.
    while (true) {
        std::size_t slash = rest.find('/');
        auto segment = engine::TryPercentDecode(rest.substr(0, slash));
        if (!segment) throw HttpError(400, "bad request path");
        if (segment->find('\0') != std::string::npos) throw HttpError(400, "bad request path");
        path += '/';
        path += *segment;
        segments.push_back(std::move(*segment));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
}

std::optional<std::string> Request::Query(std::string_view name) const {
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Returns a reference, so a missing name needs a string that outlives the call. A found one is
// valid until SetParams replaces the values.
const std::string& Request::Param(std::string_view name) const {
    static const std::string empty;
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return empty;
}

std::optional<std::string> Request::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> Request::BearerToken() const {
    auto value = Header("Authorization");
    // "Bearer " is 7 characters, so a value needs at least 8 to hold a token. The scheme matches
    // in any case, and a token of only blanks counts as none.
    if (!value || value->size() <= 7 || !EqualsIgnoreCase(std::string_view(*value).substr(0, 7), "Bearer ")) {
        return std::nullopt;
    }
    std::string token = value->substr(7);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
        token.erase(token.begin());
    if (token.empty()) return std::nullopt;
    return token;
}

// Parses anew on each call, so keep the result. An empty body is a parse error too, hence a 400.
nlohmann::json Request::Json() const {
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::parse_error& e) {
        throw HttpError(400, std::string("invalid JSON body: ") + e.what());
    }
}

}  // namespace velunora::server::http
