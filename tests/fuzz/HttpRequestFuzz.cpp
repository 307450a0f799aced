// The server's reading of a request: the HTTP parser with the server's limits, then the request as route
// handlers see it (target, query, headers, bearer token, JSON body) and the router's choice of handler.
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/http/HttpError.h"
#include "server/http/Request.h"
#include "server/http/Response.h"
#include "server/http/Router.h"

namespace {

using velunora::server::http::HttpError;
using velunora::server::http::Request;
using velunora::server::http::Response;
using velunora::server::http::Router;

// The table is built on the first call and reused for later inputs. Its patterns cover a
// single-segment parameter, a tail parameter that takes the rest of the path, and fixed paths.
const Router& Routes() {
    static const Router router = [] {
        Router r;
        auto echo = [](const Request& q) { return Response::Text(200, q.Param("id"), "text/plain"); };
        r.Get("/characters/{id}/file", echo);
        r.Post("/chat/stream", [](const Request& q) {
            auto body = q.Json();
            return Response::Text(200, body.dump(), "application/json");
        });
        r.Get("/files/{path...}",
              [](const Request& q) { return Response::Text(200, q.Param("path"), "text/plain"); });
        // This pattern has no id, so echo asks for a parameter the route never captured.
        r.Put("/learner/profile", echo);
        return r;
    }();
    return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(1024 * 1024);
    // Without eager parsing, put would stop after the header and leave the body unread.
    parser.eager(true);
    boost::beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(data, size), ec);
    // Marks the end of input, so a body that ends early becomes an error while one delimited by
    // the end of the connection completes.
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    (void)used;
    if (ec || !parser.is_header_done()) return 0;

    auto& message = parser.get();
    // Fields are appended one by one, so repeated headers and their order survive.
    Request::Fields headers;
    for (const auto& field : message)
        headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    // Only HttpError counts as an ordinary refusal. Another exception type leaves the function,
    // and libFuzzer reports it as a crash.
    try {
        // The target is passed as a view into the parser's message, and the parser outlives the
        // request.
        Request request(std::string(message.method_string()),
                        std::string_view(message.target().data(), message.target().size()),
                        std::move(headers), message.body(), "127.0.0.1");
        (void)request.BearerToken();
        (void)request.Query("limit");
        Response answer = Routes().Dispatch(request);
        (void)answer.Status();
    } catch (const HttpError&) {
    }
    return 0;
}
