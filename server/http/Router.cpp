/*
 * Keeps a list of routes and picks the one that answers a request. Add() parses a pattern into
 * typed segments; Dispatch() and PatternOf() try the routes with Matches() and let MoreSpecific()
 * choose among those that fit, the first added winning a tie. Dispatch() then runs the handler and
 * turns what it throws into an answer. Lookups scan the list without a lock, so routes have to be
 * added before requests are served.
 */
#include "server/http/Router.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "server/http/HttpError.h"

namespace velunora::server::http {

Router& Router::Add(std::string method, std::string_view pattern, Handler handler) {
    if (pattern.empty() || pattern.front() != '/') {
        throw std::invalid_argument("route pattern must start with '/': " + std::string(pattern));
    }
    Route route{std::move(method), {}, std::move(handler), std::string(pattern)};
    // The pattern "/" leaves an empty rest, so the loop adds one empty literal, which matches a
    // path whose single segment is empty.
    std::string_view rest = pattern.substr(1);
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view text = rest.substr(0, slash);
        // Checked when a further segment turns up: "/a/{p...}/b" throws on reaching "b", and so
        // does a slash after the closing brace.
        if (!route.Segments.empty() && route.Segments.back().Type == Segment::Kind::Rest) {
            throw std::invalid_argument("\"{name...}\" must be the last segment: " + std::string(pattern));
        }
        if (text.starts_with('{')) {
            if (!text.ends_with('}') || text.size() < 3) {
                throw std::invalid_argument("bad parameter in route pattern: " + std::string(pattern));
            }
            std::string_view name = text.substr(1, text.size() - 2);
            Segment::Kind kind = Segment::Kind::Param;
            if (name.ends_with("...")) {
                name.remove_suffix(3);
                kind = Segment::Kind::Rest;
            }
            // "{...}" passes the length test above and is caught here, its name being empty once
            // the dots are gone.
            if (name.empty())
                throw std::invalid_argument("bad parameter in route pattern: " + std::string(pattern));
            route.Segments.push_back({kind, std::string(name)});
        } else {
            route.Segments.push_back({Segment::Kind::Literal, std::string(text)});
        }
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    routes.push_back(std::move(route));
    return *this;
}

// When the result is false, params may hold a partial match, so callers use it after true alone.
bool Router::Matches(const Route& route, const std::vector<std::string>& segments, Request::Fields& params) {
    params.clear();
    for (std::size_t i = 0; i < route.Segments.size(); ++i) {
        const Segment& s = route.Segments[i];
        if (s.Type == Segment::Kind::Rest) {
            if (i >= segments.size()) return false;
            std::string joined;
            for (std::size_t j = i; j < segments.size(); ++j) {
                if (j > i) joined += '/';
                joined += segments[j];
            }
            // "/files/" against "/files/{p...}" gives the segments "files" and "", hence an empty
            // join and no match.
            if (joined.empty()) return false;
            params.emplace_back(s.Text, std::move(joined));
            return true;
        }
        if (i >= segments.size()) return false;
        if (s.Type == Segment::Kind::Literal) {
            if (segments[i] != s.Text) return false;
        } else {
            if (segments[i].empty()) return false;
            params.emplace_back(s.Text, segments[i]);
        }
    }
    // A path longer than the pattern fails here: "/a/b" against "/a" passes the loop with one
    // segment left over.
    return route.Segments.size() == segments.size();
}

// Relies on the order of Segment::Kind, Literal before Param before Rest. The first differing kind
// decides, so "/a/{x}" beats "/{x}/b" for the path "/a/b". Routes with the same kinds throughout
// give false both ways.
bool Router::MoreSpecific(const Route& a, const Route& b) {
    std::size_t n = std::min(a.Segments.size(), b.Segments.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a.Segments[i].Type != b.Segments[i].Type) return a.Segments[i].Type < b.Segments[i].Type;
    }
    return a.Segments.size() > b.Segments.size();
}

std::string Router::PatternOf(std::string_view method, std::string_view path) const {
    std::vector<std::string> segments;
    std::string_view rest = path.starts_with('/') ? path.substr(1) : path;
    while (true) {
        std::size_t slash = rest.find('/');
        segments.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    const Route* best = nullptr;
    for (const Route& route : routes) {
        Request::Fields params;
        bool sameMethod = route.Method == method || (method == "HEAD" && route.Method == "GET");
        if (!sameMethod || !Matches(route, segments, params)) continue;
        if (!best || MoreSpecific(route, *best)) best = &route;
    }
    return best ? best->Pattern : "";
}

Response Router::Dispatch(Request& request) const {
    const Route* best = nullptr;
    Request::Fields bestParams;
    std::vector<std::string> allowed;
    bool pathMatched = false;
    auto consider = [&](const std::string& method) {
        for (const Route& route : routes) {
            Request::Fields params;
            if (!Matches(route, request.Segments(), params)) continue;
            pathMatched = true;
            if (route.Method != method) {
                if (std::find(allowed.begin(), allowed.end(), route.Method) == allowed.end())
                    allowed.push_back(route.Method);
                continue;
            }
            if (!best || MoreSpecific(route, *best)) {
                best = &route;
                bestParams = std::move(params);
            }
        }
    };
    consider(request.Method());
    // GET routes are tried for HEAD after the HEAD routes have failed, so here even a less
    // specific HEAD route wins.
    if (!best && request.Method() == "HEAD") consider("GET");
    if (!best) {
        if (!pathMatched) return Response::Error(404, "not found");
        std::string allow;
        for (const std::string& m : allowed) {
            if (!allow.empty()) allow += ", ";
            allow += m;
            // GET routes also answer HEAD: with GET and DELETE registered in that order, a POST is
            // told "GET, HEAD, DELETE".
            if (m == "GET" && std::find(allowed.begin(), allowed.end(), "HEAD") == allowed.end())
                allow += ", HEAD";
        }
        return Response::Error(405, "method not allowed").SetHeader("Allow", allow);
    }

    request.SetParams(std::move(bestParams));
    try {
        return best->Run(request);
    } catch (const HttpError& e) {
        return Response::Error(e);
    } catch (const std::exception& e) {
        // Falls through to the 500 below, whose fixed text keeps the exception's message in the
        // log and out of the answer.
        engine::Log::Warning("http: " + request.Method() + " " + request.RawPath() + " failed: " + e.what());
    } catch (...) {
        engine::Log::Warning("http: " + request.Method() + " " + request.RawPath() + " failed");
    }
    return Response::Error(500, "internal error");
}

}  // namespace velunora::server::http
