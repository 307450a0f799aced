// Maps method + path to a handler. Patterns are '/'-separated; a segment "{name}" matches any one
// non-empty segment and a last segment "{name...}" matches one or more remaining segments (joined with
// '/'). Literal segments win over {name}, which wins over {name...}, whatever the order of Add().
// A path that matches no pattern is 404, one that matches only under other methods 405 (with Allow); HEAD
// is served by the GET route when there is no HEAD route. All answers of the router itself are JSON.
//
// Handlers run on io threads, several at once: they must be thread-safe. An HttpError from a handler
// becomes its JSON error answer; any other exception a 500 (logged).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/Request.h"
#include "server/http/Response.h"

namespace velunora::server::http {

class Router {
  public:
    using Handler = std::function<Response(const Request&)>;

    // Throws std::invalid_argument for a malformed pattern (not starting with '/', "{name...}" not last,
    // an empty or unclosed parameter name).
    Router& Add(std::string method, std::string_view pattern, Handler handler);
    Router& Get(std::string_view pattern, Handler handler) { return Add("GET", pattern, std::move(handler)); }
    Router& Post(std::string_view pattern, Handler handler) {
        return Add("POST", pattern, std::move(handler));
    }
    Router& Put(std::string_view pattern, Handler handler) { return Add("PUT", pattern, std::move(handler)); }
    Router& Delete(std::string_view pattern, Handler handler) {
        return Add("DELETE", pattern, std::move(handler));
    }

    // Finds the route, fills the request's params and runs the handler; never throws.
    Response Dispatch(Request& request) const;

    // The pattern of the route that answers method and path (as sent, without the query), "" when none
    // does: a label for metrics that does not grow with the ids in paths.
    std::string PatternOf(std::string_view method, std::string_view path) const;

  private:
    struct Segment {
        enum class Kind : std::uint8_t { Literal, Param, Rest };
        Kind Type;
        std::string Text;  // the literal, or the parameter's name
    };
    struct Route {
        std::string Method;
        std::vector<Segment> Segments;
        Handler Run;
        std::string Pattern;
    };

    // Fills params when the route's pattern matches the segments.
    static bool Matches(const Route& route, const std::vector<std::string>& segments,
                        Request::Fields& params);
    // True when a is more specific than b (compared segment by segment).
    static bool MoreSpecific(const Route& a, const Route& b);

    std::vector<Route> routes;
};

}  // namespace velunora::server::http
