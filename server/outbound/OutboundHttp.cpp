/*
 * Sends one POST over a fresh connection and returns the status and body of the answer.
 * PostOutbound resolves the host, connects, does the TLS handshake if the URL asks for it, and
 * leaves sending and reading to Exchange. Each of these network steps is an asynchronous operation
 * that Step runs to its end on an io_context local to the call, turning an error into an
 * OutboundError. Calls share no state.
 */
#include "server/outbound/OutboundHttp.h"

#include <charconv>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace velunora::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A body above this size makes the read fail, which reaches the caller as an OutboundError that is
// not a time-out.
constexpr std::uint64_t MaxReplyBytes = 1024 * 1024;

// Runs one asynchronous step on the private io_context to its end: the blocking call with a deadline
// that Beast only offers for asynchronous operations.
template <typename Start>
void Step(asio::io_context& io, const char* what, Start start) {
    beast::error_code ec;
    start([&ec](beast::error_code e, auto&&...) { ec = e; });
    // run() leaves the context stopped once its work is done. Without restart() the next run()
    // would return at once, and a step that had not happened yet would pass for a success because
    // ec is still clear.
    io.restart();
    io.run();
    if (!ec) return;
    bool timedOut = ec == beast::error::timeout;
    throw OutboundError(std::string(what) + ": " + (timedOut ? std::string("timed out") : ec.message()),
                        timedOut);
}

// Serves both the plain and the TLS stream. The deadline can only be set on the TCP layer, so that
// layer is passed separately as lowest; for plain http both arguments are the same object.
template <typename Stream>
OutboundReply Exchange(asio::io_context& io, Stream& stream, beast::tcp_stream& lowest,
                       http::request<http::string_body>& request,
                       std::chrono::steady_clock::time_point deadline) {
    // The deadline is a fixed point in time, so sending and reading share what connecting has left
    // over instead of each getting the full time-out.
    lowest.expires_at(deadline);
    Step(io, "sending", [&](auto handler) { http::async_write(stream, request, handler); });
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(MaxReplyBytes);
    lowest.expires_at(deadline);
    Step(io, "reading the answer", [&](auto handler) { http::async_read(stream, buffer, parser, handler); });
    return {parser.get().result_int(), parser.get().body()};
}

}  // namespace

OutboundUrl OutboundUrl::Parse(std::string_view url) {
    OutboundUrl out;
    if (url.starts_with("https://")) {
        out.Tls = true;
        out.Port = 443;
        url.remove_prefix(8);
    } else if (url.starts_with("http://")) {
        url.remove_prefix(7);
    } else {
        throw std::invalid_argument("the URL must start with http:// or https://");
    }
    std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    out.Path = slash == std::string_view::npos ? "" : std::string(url.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        throw std::invalid_argument("the URL must not carry credentials; use a key file");
    if (out.Path.find_first_of("?# ") != std::string::npos)
        throw std::invalid_argument("the URL must be a plain path without query or fragment");
    // A colon inside the brackets of an IPv6 host is not a port separator. In "[A:B]:8080" the
    // last colon (5) lies after the bracket (4), so 8080 is the port; in "[A:B]" it lies before
    // (2), so the default port stays.
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.find(']');
    if (colon != std::string_view::npos &&
        (!authority.starts_with('[') || (bracket != std::string_view::npos && colon > bracket))) {
        std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        // Parsed into a wider type so that 70000 is refused by the range check instead of wrapping
        // in 16 bits. The end check refuses trailing characters, as in "80x", and an empty port
        // fails in from_chars.
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            throw std::invalid_argument("the URL has a bad port");
        out.Port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    if (authority.empty()) throw std::invalid_argument("the URL has no host");
    out.Host = std::string(authority);
    // "/v1//" becomes "/v1" and "/" becomes empty, so a target that begins with "/" can be
    // appended directly.
    while (out.Path.ends_with('/'))
        out.Path.pop_back();
    return out;
}

// Only r.Target goes into the request line; url.Path is not added here, so the caller must already
// have put it into the target.
OutboundReply PostOutbound(const OutboundUrl& url, const OutboundRequest& r) {
    auto deadline = std::chrono::steady_clock::now() + r.Timeout;
    asio::io_context io;

    http::request<http::string_body> request{http::verb::post, r.Target, 11};
    request.set(http::field::host, url.Host);
    request.set(http::field::content_type, r.ContentType);
    request.set(http::field::accept, "application/json");
    request.set(http::field::connection, "close");
    // set() replaces a field of the same name, so the caller's headers win over the defaults
    // above.
    for (const auto& [name, value] : r.Headers)
        request.set(name, value);
    request.body() = r.Body;
    request.prepare_payload();

    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    Step(io, "resolving the host", [&](auto handler) {
        resolver.async_resolve(
            url.Host, std::to_string(url.Port),
            [&endpoints, handler](beast::error_code ec, tcp::resolver::results_type found) mutable {
                endpoints = std::move(found);
                handler(ec);
            });
    });

    if (!url.Tls) {
        beast::tcp_stream stream(io);
        stream.expires_at(deadline);
        Step(io, "connecting", [&](auto handler) { stream.async_connect(endpoints, handler); });
        return Exchange(io, stream, stream, request, deadline);
    }

    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_options(asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                    asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3);
    if (r.CaFile.empty())
        tls.set_default_verify_paths();
    else
        tls.load_verify_file(r.CaFile.string());
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    // Checking the chain alone would accept a valid certificate issued for some other host; this
    // ties it to the name that was asked for.
    stream.set_verify_callback(asio::ssl::host_name_verification(url.Host));
    // Must come before the handshake, because the name travels in its first message and a server
    // with several hosts picks its certificate by it.
    if (!SSL_set_tlsext_host_name(stream.native_handle(), url.Host.c_str()))
        throw OutboundError("cannot name the host for TLS", false);
    beast::get_lowest_layer(stream).expires_at(deadline);
    Step(io, "connecting",
         [&](auto handler) { beast::get_lowest_layer(stream).async_connect(endpoints, handler); });
    beast::get_lowest_layer(stream).expires_at(deadline);
    Step(io, "TLS handshake",
         [&](auto handler) { stream.async_handshake(asio::ssl::stream_base::client, handler); });
    return Exchange(io, stream, beast::get_lowest_layer(stream), request, deadline);
}

}  // namespace velunora::server
