/*
 * Speaks HTTP over a blocking loopback socket, with every received byte passing through one
 * buffer, pending. Fill is the only method that reads the socket and appends to that buffer; the
 * reading methods loop on it until they have what they need or the deadline passes. Read removes
 * just the bytes of one response, so a following response stays buffered for the next call, while
 * ReadUntil and ReadOnce empty the buffer. WaitFor and WaitForClose leave it in place.
 */
#include "tests/support/RawHttpClient.h"

#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "server/http/Ascii.h"

namespace velunora::testing {

namespace bhttp = boost::beast::http;

// Returns the first field with that name, ignoring case; later duplicates can be seen only in
// Headers.
std::optional<std::string> RawHttpClient::Reply::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (server::http::EqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

RawHttpClient::RawHttpClient(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Taken before close, which may change errno.
        std::string reason = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("connect to port " + std::to_string(port) + ": " + reason);
    }
}

RawHttpClient::~RawHttpClient() {
    if (fd >= 0) ::close(fd);
}

void RawHttpClient::Send(std::string_view bytes) {
    // send may accept only part of the data, so what was taken is cut off and the rest is sent
    // again.
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error and thus an exception;
        // otherwise SIGPIPE could end the whole test program.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Makes at most one receive call. True means "go on" and not "bytes arrived": an interrupted call
// also returns true, so callers check pending again.
bool RawHttpClient::Fill(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Has to come before poll, which would take a negative time-out as waiting for ever. Less than
    // one millisecond left rounds down to zero and counts as expired.
    if (left.count() <= 0) throw std::runtime_error("timed out waiting for the server");
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready == 0) throw std::runtime_error("timed out waiting for the server");
    if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    if (ready < 0) return true;
    char buffer[16 * 1024];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) return true;
    // A reset counts as a close, so callers see the same result whichever way the server ended the
    // connection.
    if (n < 0 && errno == ECONNRESET) return false;
    if (n < 0) throw std::runtime_error(std::string("recv: ") + std::strerror(errno));
    if (n == 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string RawHttpClient::ReadOnce(std::chrono::milliseconds timeout) {
    // Bytes left over from an earlier call are returned without touching the socket.
    if (pending.empty()) Fill(std::chrono::steady_clock::now() + timeout);
    return std::exchange(pending, {});
}

RawHttpClient::Reply RawHttpClient::Read(bool headOnly, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bhttp::response_parser<bhttp::string_body> parser;
    // Lets one put go on from the header into the body instead of stopping after the header.
    parser.eager(true);
    // The answer to a HEAD may carry a Content-Length with no body after it; without skip the
    // parser would wait for those bytes.
    parser.skip(headOnly);
    // NOTE: not boost::none: Boost 1.74 compares a Content-Length against an empty limit as "too big".
    parser.body_limit(std::uint64_t{1} << 40);
    while (true) {
        if (!pending.empty()) {
            boost::beast::error_code ec;
            std::size_t used = parser.put(boost::asio::buffer(pending), ec);
            // Drops only what the parser consumed; the rest is an incomplete piece or the start of
            // the next response.
            pending.erase(0, used);
            // need_more only says that the buffered piece is incomplete, so it leads to another
            // Fill.
            if (ec && ec != bhttp::error::need_more)
                throw std::runtime_error("bad response: " + ec.message());
            if (parser.is_done()) break;
            // The parser made progress without asking for more, so what is still buffered is
            // offered again before waiting on the socket.
            if (used > 0 && !ec) continue;
        }
        if (!Fill(deadline)) {
            boost::beast::error_code ec;
            // A body without a length ends when the connection closes, so a close can complete the
            // response; anywhere else it is an error.
            parser.put_eof(ec);
            if (ec || !parser.is_done()) throw std::runtime_error("the server closed the connection");
            break;
        }
    }
    auto& message = parser.get();
    Reply reply;
    reply.Status = message.result_int();
    for (const auto& field : message)
        reply.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.Body = message.body();
    reply.KeepAlive = message.keep_alive();
    return reply;
}

RawHttpClient::Reply RawHttpClient::Exchange(std::string_view bytes, bool headOnly) {
    Send(bytes);
    return Read(headOnly);
}

RawHttpClient::Reply RawHttpClient::Get(std::string_view path, std::string_view extraHeaders) {
    // Each extra header must bring its own CRLF, because only the blank line that ends the head is
    // added after them.
    std::string request =
        "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extraHeaders) + "\r\n";
    return Exchange(request);
}

std::string RawHttpClient::ReadUntil(std::string_view marker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending.find(marker) == std::string::npos) {
        if (!Fill(deadline)) throw std::runtime_error("the server closed the connection");
    }
    // Returns bytes that arrived after the marker too, so they are no longer there for a later
    // Read.
    return std::exchange(pending, {});
}

bool RawHttpClient::WaitFor(std::string_view marker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pending.find(marker) == std::string::npos) {
        if (!Fill(deadline)) return false;
    }
    return true;
}

bool RawHttpClient::WaitForClose(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        // Bytes buffered before the call don't count as new data; only growth beyond this size
        // means that the server sent more.
        std::size_t before = pending.size();
        while (pending.size() == before) {
            if (!Fill(deadline)) return pending.size() == before;
        }
        return false;
    } catch (const std::runtime_error&) {
        // Fill reports a time-out by throwing, which here just means that the connection stayed
        // open.
        return false;
    }
}

}  // namespace velunora::testing
