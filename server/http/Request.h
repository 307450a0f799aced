// One request as a route handler sees it: method, the percent-decoded path and query, the route's
// {param} values, headers and the whole body. Built by the server from the wire (or by a test).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunora::server::http {

class Request {
  public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // target: the request target as sent ("/a%20b?x=1"). Throws HttpError 400 when it is not a path or an
    // escape in it is malformed, or the path holds an encoded NUL.
    Request(std::string method, std::string_view target, Fields headers = {}, std::string body = {},
            std::string remoteAddress = {});

    const std::string& Method() const { return method; }
    // The path as sent, still encoded and without the query: what request logs show.
    const std::string& RawPath() const { return rawPath; }
    // The query as sent, without the '?' (empty when there is none).
    const std::string& RawQuery() const { return rawQuery; }
    // The decoded path.
    const std::string& Path() const { return path; }
    // The decoded path segments: "/a/b%2Fc" gives {"a", "b/c"}; "/" gives {""}.
    const std::vector<std::string>& Segments() const { return segments; }

    // First query parameter of that name, decoded.
    std::optional<std::string> Query(std::string_view name) const;
    const Fields& QueryParams() const { return query; }

    // A {name} or {name...} value of the matched route; empty when the route has none of that name.
    const std::string& Param(std::string_view name) const;
    void SetParams(Fields params) { this->params = std::move(params); }

    // First header of that name (case-insensitive).
    std::optional<std::string> Header(std::string_view name) const;
    const Fields& Headers() const { return headers; }
    // The token of an "Authorization: Bearer <token>" header.
    std::optional<std::string> BearerToken() const;

    const std::string& Body() const { return body; }
    // The body parsed as JSON; throws HttpError 400 when it is not JSON.
    nlohmann::json Json() const;

    const std::string& RemoteAddress() const { return remoteAddress; }

  private:
    std::string method;
    std::string rawPath;
    std::string rawQuery;
    std::string path;
    std::vector<std::string> segments;
    Fields query;
    Fields params;
    Fields headers;
    std::string body;
    std::string remoteAddress;
};

}  // namespace velunora::server::http
